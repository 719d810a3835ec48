// `vexa script check` against the run, over every command of the keyword table: for each
// command, a call with arguments of every kind its declaration accepts, then each argument in
// turn replaced by every kind of token, then one argument too many and one too few. The check
// must report the line exactly when the run fails on it, with the run's code.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "applet/applet.h"
#include "saverfile/applet_objects.h"
#include "saverfile/records.h"
#include "support/platform_fixture.h"
#include "tools/script_check.h"

namespace {

// Declared before the line under test (line 5) and jumped to after it.
const char *const kPrelude =
    "declareint(@i,1)\n"
    "declarestring($t,\"abc\")\n"
    "declarearray(&a,8)\n"
    "declareint(@k,2)\n";
const char *const kEpilogue = "\nend()\n:l\nend()\n";
const int kLine = 5;

// A token of each kind.
const char *const kTokens[] = {"1", "0", "\"x\"", "@i", "$t", "&a", ":l", "@nope", "$nope", "&nope", ":nope", "add(1,1)"};

// A token the declaration letter accepts (for "print" and "setfont" too).
std::string Good(char letter) {
    switch (letter & ~0x20) {
        case 'T':
            return "\"x\"";
        case 'N':
            return "@n";
        case 'S':
            return "$s";
        case 'R':
            return "&r";
        case 'W':
            return "@i";
        case 'D':
            return "$t";
        case 'A':
            return "&a";
        case 'L':
        case 'J':
            return ":l";
        default:
            return "1";
    }
}

class CheckAgreesWithRun : public vexa::testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = MakeWindow();
        // Picture 1 (a 2 x 2 picture of 24 bits) and sound 1 (a short wave).
        HGLOBAL dib = GlobalAlloc(GHND, 40 + 16);
        BYTE *p = (BYTE *)GlobalLock(dib);
        const LONG header[3] = {40, 2, 2};
        std::memcpy(p, header, sizeof(header));
        const WORD planes[2] = {1, 24};
        std::memcpy(p + 12, planes, sizeof(planes));
        GlobalUnlock(dib);
        APPLETOBJECT picture{KIND_PICT, 56, 1, dib, {}};
        AddAppletObject(&pictures, &picturecount, &picture);
        HGLOBAL wave = GlobalAlloc(GHND, 16 + 64);
        BYTE *w = (BYTE *)GlobalLock(wave);
        const WORD format[8] = {1, 1, 8000, 0, 8000, 0, 1, 8};
        std::memcpy(w, format, sizeof(format));
        GlobalUnlock(wave);
        APPLETOBJECT sound{KIND_WAVE, 80, 1, wave, {}};
        AddAppletObject(&sounds, &soundcount, &sound);
    }

    // The code the run ends the line under test with; 0 when it passes.
    int RunCode(const std::string &text) {
        HGLOBAL program = GlobalAlloc(GHND, text.size() + 1);
        std::memcpy(GlobalLock(program), text.data(), text.size());
        GlobalUnlock(program);
        BLOCK block{};
        block.hdata = program;
        APPLET applet{};
        int code = -100;
        if (APPLETInitApplet(&applet, window, &block, 0, 0, pictures, picturecount, sounds, soundcount)) {
            for (int steps = 0; steps < 20 && APPLETProcessLine(&applet, window) == 0;) ++steps;
            code = applet.error > 0 && applet.errorline == kLine - 1 ? applet.error : 0;
            APPLETFreeApplet(&applet);
        }
        GlobalFree(program);
        return code;
    }

    // The code the check reports for the line under test; 0 when it reports nothing there.
    static int CheckCode(const std::string &text, std::string *message) {
        for (const vexa::tools::ScriptProblem &p : vexa::tools::CheckScript(text)) {
            if (p.line != kLine) continue;
            *message = p.message;
            return std::atoi(p.message.c_str());
        }
        return 0;
    }

    HWND window = 0;
    HGLOBAL pictures = 0, sounds = 0;
    LONG picturecount = 0, soundcount = 0;
};

std::string Call(const char *keyword, const std::vector<std::string> &arguments) {
    std::string line = std::string(keyword) + "(";
    for (size_t i = 0; i < arguments.size(); ++i) line += (i ? "," : "") + arguments[i];
    return line + ")";
}

TEST_F(CheckAgreesWithRun, OnEveryCommand) {
    // Commands whose run depends on the value stack, which only the run knows.
    const std::set<std::string> stacked = {"return", "while", "restoregraphicstate", "restorescreenarea"};
    const std::map<std::string, int> values = {{"beziercurve", APPLETERR_VALUE},
                                               {"fillpolygon", APPLETERR_VALUE},
                                               {"framepolygon", APPLETERR_VALUE},
                                               {"drawpicture", APPLETERR_NOOBJECT},
                                               {"getpicturedimensions", APPLETERR_NOOBJECT},
                                               {"playsound", APPLETERR_NOOBJECT}};
    int compared = 0;
    for (int f = 0; f < functioncount; ++f) {
        const APPLETFUNCTION &entry = function[f];
        if (stacked.count(entry.keyword)) continue;
        int minimum = 0, maximum = 0;
        APPLETArgumentCounts(&entry, &minimum, &maximum);
        std::vector<std::string> good;
        for (int i = 0; i < minimum; ++i) good.push_back(Good(entry.arguments[i]));
        std::vector<std::vector<std::string>> variants = {good};
        for (int i = 0; i < minimum; ++i)
            for (const char *token : kTokens) {
                std::vector<std::string> v = good;
                v[static_cast<size_t>(i)] = token;
                variants.push_back(v);
            }
        std::vector<std::string> more = good;
        if (maximum < 64) {
            more.resize(static_cast<size_t>(maximum), "1");
            for (int i = minimum; i < maximum; ++i) more[static_cast<size_t>(i)] = Good(entry.arguments[i]);
            variants.push_back(more);
            more.push_back("1");
            variants.push_back(more);
        }
        if (minimum > 0) variants.push_back(std::vector<std::string>(good.begin(), good.end() - 1));
        for (const std::vector<std::string> &arguments : variants) {
            const std::string line = Call(entry.keyword, arguments);
            const std::string text = kPrelude + line + kEpilogue;
            std::string message;
            const int run = RunCode(text);
            const int check = CheckCode(text, &message);
            // What only the values decide: too few points for a curve or polygon, a number that
            // names no object; the check does not guess at those.
            const auto value = values.find(entry.keyword);
            if (check == 0 && value != values.end() && run == value->second) continue;
            EXPECT_EQ(check, run) << line << "\n  check: " << message;
            ++compared;
        }
    }
    EXPECT_GT(compared, 900);
}

// Lines that are no call of a command, and the assignment.
TEST_F(CheckAgreesWithRun, OnAssignmentsAndSyntax) {
    const char *const lines[] = {
        "@i=2", "@i=add(1,2)", "@i=@k", "@i=\"x\"", "@i=$t", "@i=&a", "@i=:l", "@i=@nope", "@nope=1", "@t=1",
        "@=1", "@i", "@i=add(1", "add(,1)", "add(1,)", "frobnicate(1)", "(1)", "beep", "add(\"x)", "add(add(1),1)",
        "add(1,2)x", "if(0,:nope)", "if(1,:nope)", "if(@nope,:nope)", "if(@i,:nope)", "if(@i,5)", "goto(1)",
        "inc(@nope)", "dec(@t)", "strcpy($nope,\"x\")", "strcpy($i,\"x\")", "strcpy($_OWN,\"x\")",
        "declareint(@i)", "declarestring($i)", "declareint(@_OWN)", "declareint(@)", "print($_OWN,$_ORG,@i,1)",
        "getpicturedimensions(1,@nope,@nope,@nope)", "getpicturedimensions(@nope,@i,@k,@k)",
        "setfont(\"Arial\",10,0,0,0,0,&a,:l)"};
    for (const char *line : lines) {
        const std::string text = kPrelude + std::string(line) + kEpilogue;
        std::string message;
        const int run = RunCode(text);
        const int check = CheckCode(text, &message);
        EXPECT_EQ(check, run) << line << "\n  check: " << message;
    }
}

}  // namespace
