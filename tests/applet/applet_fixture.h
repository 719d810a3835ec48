// Runs small script texts through the interpreter on the headless platform and reads back
// the outcome: the result of the last step, the error, the error line and the variables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "applet/applet.h"
#include "show/random.h"
#include "support/platform_fixture.h"

namespace vexa::testing {

struct Outcome {
    int started = 0;
    int result = 0;  // of the last step
    int error = 0;
    int errorline = -1;
    int steps = 0;
};

class AppletTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = MakeWindow();
        SeedRandom(12345);
    }
    void TearDown() override {
        Release();
        PlatformTest::TearDown();
    }

    void Release() {
        if (loaded) APPLETFreeApplet(&applet);
        loaded = false;
        if (program) GlobalFree(program);
        program = 0;
    }

    // Starts the script text (stored with its zero byte, as the block store holds it).
    int Start(const std::string &text, LONG stacksize = 0) {
        Release();
        program = GlobalAlloc(GHND, text.size() + 1);
        char *p = static_cast<char *>(GlobalLock(program));
        memcpy(p, text.data(), text.size());
        GlobalUnlock(program);
        BLOCK block{};
        block.hdata = program;
        const int ok = APPLETInitApplet(&applet, window, &block, 0, stacksize, 0, 0, 0, 0);
        loaded = ok != 0;
        return ok;
    }

    // Runs the script until a step returns non-zero or `maxsteps` steps have run.
    Outcome Run(const std::string &text, int maxsteps = 100000, LONG stacksize = 0) {
        Outcome out;
        out.started = Start(text, stacksize);
        if (!out.started) {
            out.error = applet.error;
            out.errorline = applet.errorline;
            return out;
        }
        while (out.steps < maxsteps) {
            ++out.steps;
            out.result = APPLETProcessLine(&applet, window);
            if (out.result) break;
        }
        out.error = applet.error;
        out.errorline = applet.errorline;
        return out;
    }

    // The record of a variable, read straight from the table (searches fail after an error).
    bool Variable(const char *name, VALUE *out) {
        const DWORD key = APPLETMakeVariableName(name);
        VALUE *records = static_cast<VALUE *>(GlobalLock(applet.hvariables));
        if (!records) return false;
        bool found = false;
        for (LONG i = 0; i < applet.variablecount && !found; ++i)
            if (records[i].name == key) {
                *out = records[i];
                found = true;
            }
        GlobalUnlock(applet.hvariables);
        return found;
    }

    LONG Int(const char *name) {
        VALUE v{};
        EXPECT_TRUE(Variable(name, &v)) << name;
        return APPLETGetIntFromValue(&v);
    }

    // A text variable's stored bytes (up to its zero byte).
    std::string Stored(const char *name) {
        VALUE v{};
        EXPECT_TRUE(Variable(name, &v)) << name;
        const char *buffer = reinterpret_cast<const char *>(v.value);
        return buffer ? std::string(buffer) : std::string();
    }
    // A text variable's text (up to its end mark).
    std::string Text(const char *name) {
        const std::string s = Stored(name);
        return s.substr(0, s.find('\1'));
    }

    // The value of one expression, stored by "@r=" into an integer variable; the script's
    // final error goes to `error`.
    LONG Eval(const std::string &expression, int *error = nullptr, const std::string &prelude = "") {
        const Outcome o = Run(prelude + "declareint(@r)\n@r=" + expression + "\n");
        if (error) *error = o.error;
        return Int("r");
    }

    HWND window = 0;
    HGLOBAL program = 0;
    APPLET applet{};
    bool loaded = false;
};

}  // namespace vexa::testing
