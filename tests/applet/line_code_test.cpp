// A program line runs from the tokens made of it the first time it runs; every outcome (the
// code, the error and its line, the result register, the stack and the variables) must be what
// evaluating its text gives, the first time and every time after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applet/applet_fixture.h"
#include "shell/saver_shell.h"

namespace vexa::testing {
namespace {

struct Observed {
    std::vector<int> codes;
    int error = 0;
    int errorline = 0;
    DWORD resulttype = 0;
    INT_PTR resultvalue = 0;  // a text literal's address is compared as its text
    std::string resulttext;
    LONG depth = 0;
    LONG x = 0;
    LONG y = 0;
};

class LineCodeTest : public AppletTest {
protected:
    // Starts `prelude` + `line` (+ "end()"), runs the prelude's steps, then the line `times`
    // times: from its made tokens, or (`from_text`) from a copy of its cleaned text in a buffer
    // of the test's, which is always read afresh.
    Observed Observe(const std::string &prelude, const std::string &line, int times, bool from_text) {
        Observed o;
        const std::string text = prelude + line + "\nend()\n";
        EXPECT_TRUE(Start(text));
        LONG index = 0;
        for (char c : prelude) index += c == '\n';
        for (int steps = 0; steps < 100000 && applet.line < index && applet.error == 0; ++steps)
            APPLETProcessLine(&applet, window);
        EXPECT_EQ(applet.error, 0) << prelude;
        EXPECT_EQ(applet.line, index) << prelude;
        const std::string cleaned = applet.cleanlines + applet.cleanoffsets[index];
        std::vector<char> buffer;
        for (int i = 0; i < times; ++i) {
            applet.line = index;
            if (from_text) {
                buffer.assign(cleaned.begin(), cleaned.end());
                buffer.push_back(0);
                o.codes.push_back(APPLETInterpretLine(&applet, window, buffer.data()));
            } else {
                o.codes.push_back(APPLETProcessLine(&applet, window));
            }
        }
        o.error = applet.error;
        o.errorline = applet.errorline;
        o.resulttype = returnvalue.type;
        if (returnvalue.type == VALUE_STRING)
            o.resulttext = reinterpret_cast<const char *>(returnvalue.value);
        else
            o.resultvalue = returnvalue.value;
        o.depth = applet.stackdepth;
        VALUE v{};
        if (Variable("x", &v)) o.x = APPLETGetIntFromValue(&v);
        if (Variable("y", &v)) o.y = APPLETGetIntFromValue(&v);
        return o;
    }
};

struct Case {
    const char *prelude;
    const char *line;
};

// Fills the value stack with "do" marks until `n` values are on it, leaving a line to run.
std::string StackFilledTo(int n) {
    return "declareint(@x)\ndeclareint(@y)\n:f\ndo()\ninc(@y)\nif(islessthan(@y," + std::to_string(n) + "),:f)\n";
}

TEST_F(LineCodeTest, MadeLinesRunAsTheirText) {
    const std::string vars = "declareint(@x,5)\ndeclareint(@y,-3)\ndeclarestring($s,\"ab\")\n:l\n";
    const std::string added = vars + "add(20,22)\n";
    const std::string deep = "@x=add(inc(@x),add(1,2,3,4),5)";
    const std::string holds = StackFilledTo(8184), atmarker = StackFilledTo(8186), atargument = StackFilledTo(8188);
    const Case cases[] = {
        {vars.c_str(), "@x=add(@x,1)"},
        {vars.c_str(), "@x=add(mul(@x,3),sub(@y,-4))"},
        {vars.c_str(), "if(islessthan(@y,@x),:l)"},
        {vars.c_str(), "if(islessthan(@x,@y),:l)"},
        {added.c_str(), "@x="},  // stores what the line before left
        {vars.c_str(), "@x=@y"},
        {vars.c_str(), "@x=-"},
        {vars.c_str(), "@x=2147483648"},
        {vars.c_str(), "@x=-99999999999"},
        {vars.c_str(), "@x=12abc"},
        {vars.c_str(), "@x=add(2147483647,1)"},
        {vars.c_str(), "@x=strlen($s)"},
        {vars.c_str(), "strlen(\"abc\")"},
        {vars.c_str(), "\"abc\""},
        {vars.c_str(), "@x=\"abc\""},
        {vars.c_str(), "@x=$s"},
        {vars.c_str(), "inc(@x)inc(@x)"},
        {vars.c_str(), "add(1,2))"},
        {vars.c_str(), "add(1 2)"},
        {vars.c_str(), "add(1,)"},
        {vars.c_str(), "add(@q,1)"},
        {vars.c_str(), "@q=1"},
        {vars.c_str(), "div(@x,0)"},
        {vars.c_str(), "goto(:none)"},
        {vars.c_str(), "add(1,inc(@x),3)"},
        {vars.c_str(), "ADD(inc(@x),Inc(@x))"},
        // Lines the text alone stops: they keep running from it.
        {vars.c_str(), "add(inc(@x),2"},
        {vars.c_str(), "nosuch(inc(@x))"},
        {vars.c_str(), "add(inc(@x),,1)"},
        {vars.c_str(), "strlen(\"abc)"},
        {vars.c_str(), "@x"},
        // The stack holds the line, fills at a marker, or fills at an argument.
        {holds.c_str(), deep.c_str()},
        {atmarker.c_str(), deep.c_str()},
        {atargument.c_str(), deep.c_str()},
    };
    for (const Case &c : cases) {
        for (int times : {1, 3}) {
            SCOPED_TRACE(std::string(c.line) + " x" + std::to_string(times));
            const Observed made = Observe(c.prelude, c.line, times, false);
            const Observed text = Observe(c.prelude, c.line, times, true);
            EXPECT_EQ(made.codes, text.codes);
            EXPECT_EQ(made.error, text.error);
            EXPECT_EQ(made.errorline, text.errorline);
            EXPECT_EQ(made.resulttype, text.resulttype);
            EXPECT_EQ(made.resultvalue, text.resultvalue);
            EXPECT_EQ(made.resulttext, text.resulttext);
            EXPECT_EQ(made.depth, text.depth);
            EXPECT_EQ(made.x, text.x);
            EXPECT_EQ(made.y, text.y);
        }
    }
}

// A made line keeps the text it was made from: two scripts one after another in the same record
// run their own lines, and a line whose expression starts elsewhere is read from its text.
TEST_F(LineCodeTest, MadeTokensBelongToTheirScript) {
    EXPECT_EQ(Eval("add(5,2)"), 7);
    EXPECT_EQ(Eval("sub(5,2)"), 3);
    const Outcome o = Run("declareint(@x)\n:top\n@x=add(@x,3)\nif(islessthan(@x,30),:top)\n");
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(Int("x"), 30);
    EXPECT_EQ(o.steps, 2 + 3 * 10);
}

// A line is quiet (the show may run the next one without looking at the queue) only when it
// calls nothing that could draw, post, play, read the screen or wait.
TEST_F(LineCodeTest, OnlyLinesOfScriptOwnCommandsAreQuiet) {
    const struct {
        const char *line;
        int quiet;
    } cases[] = {
        {"", 1},
        {":m", 1},
        {"@x=7", 1},
        {"@x=add(@x,1)", 1},
        {"if(islessthan(3,@x),:l)", 1},
        {"strcat($s,strlen($s))", 1},
        {"@x=add(random(5),1)", 0},
        {"sleep(1)", 0},
        {"fillrect(0,0,1,1)", 0},
        {"@x=add(getpixel(0,0),1)", 0},
        {"setpixel(0,0,1)", 0},
        {"playsound(1)", 0},
        {"@x=getscreenwidth()", 0},
        {"nosuch(1)", 0},  // run from the text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Start(std::string("declareint(@x)\ndeclarestring($s)\n:l\n") + c.line + "\n"));
        for (int i = 0; i < 4; ++i) APPLETProcessLine(&applet, window);
        EXPECT_EQ(applet.line, 4);
        EXPECT_EQ(applet.quietline, c.quiet);
    }
}

// After a quiet line the show runs the next one without locking the program again: the lines
// run, jump and end exactly as they do one by one.
TEST_F(LineCodeTest, LinesAfterQuietOnesRunAsAnyOther) {
    const std::string loop = "declareint(@x)\n:top\n@x=add(@x,3)\nif(islessthan(@x,30),:top)\n@x=mul(@x,2)\n";
    ASSERT_TRUE(Start(loop));
    int steps = 0, result = 0;
    for (bool quiet = false; result == 0 && steps < 1000; ++steps) {
        result = quiet ? APPLETProcessLineAfterQuiet(&applet, window) : APPLETProcessLine(&applet, window);
        quiet = applet.quietline != 0;
    }
    EXPECT_EQ(result, -1) << "ended after its last line";
    EXPECT_EQ(applet.error, 0);
    EXPECT_EQ(Int("x"), 60);
    EXPECT_EQ(steps, 1 + 3 * 10 + 1 + 1);
}

// The script being run, released by a key the window is handed while "sleep" looks for input
// (as the saver window releases the show's script when it goes away).
APPLET *releasedbykey = nullptr;
LRESULT CALLBACK ReleasingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && releasedbykey) {
        APPLETFreeApplet(releasedbykey);
        releasedbykey = nullptr;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A command that lets messages run may see its script released under it; what is left of the
// line then reads nothing of the released script, whether the line runs from its tokens or
// from its text.
TEST_F(LineCodeTest, AScriptReleasedUnderACommandIsReadNoMore) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReleasingProc;
    wc.lpszClassName = "VexaReleasingWindow";
    RegisterClassA(&wc);
    HWND releasing = CreateWindowExA(0, "VexaReleasingWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    const HWND main = hMainWindow;
    hMainWindow = releasing;
    for (const char *line : {"sleep(200)", "@x=add(sleep(200),1)", "nosuch(sleep(200),1)"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(Start(std::string("declareint(@x)\n") + line + "\n"));
        applet.hwnd = releasing;
        ASSERT_EQ(APPLETProcessLine(&applet, releasing), 0);
        releasedbykey = &applet;
        PostMessageA(releasing, WM_KEYDOWN, 'X', 0);
        APPLETProcessLine(&applet, releasing);
        EXPECT_EQ(releasedbykey, nullptr) << "the key released the script";
        EXPECT_EQ(applet.cleanlines, nullptr);
        loaded = false;
        releasedbykey = nullptr;
    }
    hMainWindow = main;
    DestroyWindow(releasing);
}

}  // namespace
}  // namespace vexa::testing
