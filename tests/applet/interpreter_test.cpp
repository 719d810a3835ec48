#include <gtest/gtest.h>

#include <string>

#include "applet/applet_fixture.h"
#include "saverfile/applet_objects.h"

namespace vexa::testing {
namespace {

struct LineCase {
    const char *script;
    int result;  // of the last step
    int error;
    int errorline;
};

TEST_F(AppletTest, GrammarOutcomes) {
    const LineCase cases[] = {
        {"add(1,2)\n", -1, 0, -1},
        {"add( 1 , 2 )\nend()\n", -1, -1, 1},
        {"add(1 2)\n", 11, 11, 0},
        {"add(1,2))\n", -1, 0, -1},
        {"add(1,2\n", 5, 5, 0},
        {"add(,1)\n", 5, 5, 0},
        {"add(1,)\n", 11, 11, 0},
        {"nosuch(1)\n", 8, 8, 0},
        {"(1)\n", 8, 8, 0},
        {"add\n", 5, 5, 0},
        {"declareint(@x)\n@x\n", 5, 5, 1},
        {"strlen(\"abc)\n", 5, 5, 0},
        {"\n\n;comment\nnosuch()\n", 8, 8, 3},
        {"ADD(1,2)\nAdd(1,2)\n", -1, 0, -1},
        {"declareint(@x)\n@x=\"abc\"\n", 10, 10, 1},
        {"declareint(@x)\n@x=$x\n", 10, 10, 1},
        {"declareint(@x)\n@y=1\n", 9, 9, 1},
        {"declareint(@x)\n@x=@y\n", 9, 9, 1},
        {"", -1, 0, -1},
    };
    for (const LineCase &c : cases) {
        const Outcome o = Run(c.script);
        EXPECT_TRUE(o.started) << c.script;
        EXPECT_EQ(o.result, c.result) << c.script;
        EXPECT_EQ(o.error, c.error) << c.script;
        EXPECT_EQ(o.errorline, c.errorline) << c.script;
    }
}

TEST_F(AppletTest, AssignmentAndCase) {
    Run("declareint(@y,7)\ndeclareint(@x)\n@x=@y\n");
    EXPECT_EQ(Int("x"), 7);
    Run("declareint(@x)\n@x=max(3,9)\n");
    EXPECT_EQ(Int("x"), 9);
    // "@x=" with nothing after it stores what the previous expression left.
    Run("declareint(@x)\nadd(20,22)\n@x=\n");
    EXPECT_EQ(Int("x"), 42);
    // Only the first expression of a line runs.
    Run("declareint(@x)\ninc(@x)inc(@x)\n");
    EXPECT_EQ(Int("x"), 1);
    // Names are case-sensitive and keyed by four bytes.
    Outcome o = Run("declareint(@Count,1)\ndeclareint(@count,2)\n@counter=5\n");
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(Int("Count"), 1);
    EXPECT_EQ(Int("count"), 5);
    o = Run("declareint(@count)\ndeclareint(@counter)\n");
    EXPECT_EQ(o.error, 3);
}

TEST_F(AppletTest, NumberLiterals) {
    EXPECT_EQ(Eval("12abc"), 12);
    EXPECT_EQ(Eval("-"), 0);
    EXPECT_EQ(Eval("--5"), 0);
    EXPECT_EQ(Eval("-17"), -17);
    // Outside 32 bits the literal is clamped.
    EXPECT_EQ(Eval("99999999999"), 2147483647);
    EXPECT_EQ(Eval("-99999999999"), static_cast<LONG>(-2147483647 - 1));
    EXPECT_EQ(Eval("-2147483648"), static_cast<LONG>(-2147483647 - 1));
}

TEST_F(AppletTest, LongLineRunsAsTwo) {
    // 2048 bytes of a comment-free call prefix, then one byte: the cut byte runs alone.
    const std::string first = "add(1,2)" + std::string(2040, ' ');
    ASSERT_EQ(first.size(), 2048u);
    Outcome o = Run(first + "x\n");
    EXPECT_EQ(o.steps, 2);
    EXPECT_EQ(o.error, 5);  // "x" alone: a name without "("
    EXPECT_EQ(o.errorline, 1);
    EXPECT_EQ(applet.linecount, 2);
}

TEST_F(AppletTest, LabelsAndJumps) {
    Outcome o = Run(":loop\n:loop2\n");
    EXPECT_FALSE(o.started);
    EXPECT_EQ(o.error, 13);
    EXPECT_STREQ(APPLETError(&applet), "Label previously declared");

    o = Run(":\n");
    EXPECT_FALSE(o.started);
    EXPECT_EQ(o.error, 4);

    // A jump to a label runs the label line as an empty step.
    o = Run("declareint(@i)\ngoto(:skip)\ninc(@i,100)\n:skip\ninc(@i)\n");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.steps, 5);  // declare, goto, label, inc, run off the end
    EXPECT_EQ(Int("i"), 1);

    o = Run("goto(:none)\n");
    EXPECT_EQ(o.error, 14);
    o = Run("if(0,:none)\n");
    EXPECT_EQ(o.error, 0);
    o = Run("if(1,:none)\n");
    EXPECT_EQ(o.error, 14);
}

TEST_F(AppletTest, CountingLoop) {
    Outcome o = Run("declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i,1000),:top)\n");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(Int("i"), 1000);
    EXPECT_EQ(o.steps, 1 + 3 * 1000 + 1);
    EXPECT_EQ(applet.stackdepth, 0);  // every call leaves the stack as it found it
}

TEST_F(AppletTest, StackCapacity) {
    // Each "do" leaves one loop start. A stack of 8192 holds 8191 values, the arguments and
    // markers of the line being run included: after 8190 loop starts the goto pushes its
    // argument into the last place and its marker no longer fits.
    Outcome o = Run(":a\ndo()\ngoto(:a)\n");
    EXPECT_EQ(o.error, 1);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.errorline, 2);
    EXPECT_EQ(o.steps, 3 * 8190);
    EXPECT_EQ(applet.stackdepth, 8191);
    EXPECT_EQ(applet.stacksize, 8192);
    // Larger requests are honoured.
    o = Run("add(1,2)\n", 10, 10000);
    EXPECT_EQ(applet.stacksize, 10000);
}

TEST_F(AppletTest, DeepNestingInOneLine) {
    std::string expression;
    for (int i = 0; i < 250; ++i) expression += "add(1,";
    expression += "0";
    for (int i = 0; i < 250; ++i) expression += ")";
    EXPECT_EQ(Eval(expression), 250);
}

TEST_F(AppletTest, StartFailures) {
    BLOCK block{};
    EXPECT_EQ(APPLETInitApplet(&applet, window, &block, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(applet.error, 0);
    EXPECT_STREQ(APPLETError(&applet), "Ok");
    EXPECT_EQ(applet.hstack, 0u);
}

TEST_F(AppletTest, StartState) {
    ASSERT_TRUE(Start("add(1,2)\n", 100));
    EXPECT_EQ(applet.stacksize, 8192);
    EXPECT_EQ(applet.variablecount, 2);
    EXPECT_EQ(applet.line, 0);
    EXPECT_EQ(applet.errorline, -1);
    EXPECT_EQ(applet.textcolour, 0xFFFFFFu);
    EXPECT_EQ(applet.backmode, 2);
    EXPECT_NE(applet.hfont, 0u);
    EXPECT_NE(applet.hpen, 0u);
    EXPECT_EQ(applet.screenwide, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(AppletTest, PredefinedOwner) {
    char owner[300] = {0};
    char organisation[300] = {0};
    GetMachineName(owner, organisation);
    const std::string expected = owner[0] ? owner : "UNKNOWN USER";
    Outcome o = Run("declarestring($s)\nstrcpy($s,$_OWN)\n");
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(Text("s"), expected);
    o = Run("declarestring($s)\nstrcpy($s,$_own)\n");
    EXPECT_EQ(o.error, 9);
    o = Run("strcpy($_OWN,\"x\")\n");
    EXPECT_EQ(o.error, 10);
}

TEST_F(AppletTest, ErrorTexts) {
    const char *texts[] = {"Ok",
                           "Stack overflow",
                           "Error allocating memory",
                           "Variable previously declared",
                           "Inappropriate value",
                           "Syntax error",
                           "Terminated",
                           "Stack corrupted",
                           "No function by that name",
                           "Variable not declared",
                           "Invalid assignment",
                           "Incorrect number of arguments",
                           "Attempt to divide by zero",
                           "Label previously declared",
                           "Label not declared",
                           "While encountered before Do",
                           "Sound or picture not found"};
    for (int code = 0; code <= 16; ++code) {
        applet.error = code;
        EXPECT_STREQ(APPLETError(&applet), texts[code]);
    }
    for (int code : {-1, 17, 99}) {
        applet.error = code;
        EXPECT_STREQ(APPLETError(&applet), "Unknown error");
    }
    EXPECT_STREQ(errortext[17], "Too many animations running");
    applet.error = 0;
}

TEST_F(AppletTest, WindowGoneTerminates) {
    ASSERT_TRUE(Start("add(1,2)\n"));
    DestroyWindow(window);
    EXPECT_EQ(APPLETProcessLine(&applet, window), 6);
    EXPECT_EQ(applet.error, 6);
}

TEST_F(AppletTest, WindowGoneBetweenLinesTerminates) {
    ASSERT_TRUE(Start("declareint(@x)\n@x=add(1,2)\n"));
    ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    DestroyWindow(window);
    EXPECT_EQ(APPLETProcessLine(&applet, window), 6);
    EXPECT_EQ(applet.errorline, 1);
}

// Lines run again and again from their form cleaned at start, each call finding its command
// as it did the first time; nothing of it carries over to another script or another buffer.
TEST_F(AppletTest, RepeatedLinesAndCallsRunAsWritten) {
    Run("declarestring($s)\ndeclareint(@n)\n:top\nstrcat($s,\"a\\059\")\ninc(@n)\n"
        "if(islessthan(@n,3),:top)\n");
    EXPECT_EQ(Text("s"), "a;a;a;");
    // The same place in the next script holds another command.
    EXPECT_EQ(Eval("add(5,2)"), 7);
    EXPECT_EQ(Eval("sub(5,2)"), 3);
    EXPECT_EQ(Eval("SUB(5,2)"), 3);
    // A line handed over in a buffer of the caller's is read afresh every time.
    ASSERT_TRUE(Start("declareint(@x)\n"));
    ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    char line[32] = "@x=add(1,2)";
    EXPECT_EQ(APPLETInterpretLine(&applet, window, line), 0);
    EXPECT_EQ(Int("x"), 3);
    std::memcpy(line, "@x=sub(1,2)", 12);
    EXPECT_EQ(APPLETInterpretLine(&applet, window, line), 0);
    EXPECT_EQ(Int("x"), -1);
}

TEST_F(AppletTest, TextLiteralInTheResultOutlivesItsScript) {
    ASSERT_TRUE(Start("\"abc\"\n"));
    ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    ASSERT_EQ(returnvalue.type, static_cast<DWORD>(VALUE_STRING));
    Release();
    // The lines are gone; the result register names no released byte.
    EXPECT_EQ(APPLETGetStringLength(reinterpret_cast<const char *>(returnvalue.value)), 0);
}

TEST_F(AppletTest, KeywordTableIsWholeAndDeclared) {
    EXPECT_EQ(functioncount, 102);
    for (int i = 0; i < functioncount; ++i) {
        for (int j = 0; j < i; ++j) EXPECT_STRNE(function[j].keyword, function[i].keyword);
        int lo = 0, hi = 0;
        APPLETArgumentCounts(&function[i], &lo, &hi);
        EXPECT_LE(lo, hi) << function[i].keyword;
        EXPECT_NE(function[i].handler, nullptr);
    }
    EXPECT_NE(APPLETFindFunction("PRINT"), nullptr);  // matched ignoring case
    ASSERT_NE(APPLETFindFunction("StrSub"), nullptr);
    int lo = 0, hi = 0;
    APPLETArgumentCounts(APPLETFindFunction("declareint"), &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
}

// The value stack stays locked once from the start to the release, whatever way the steps
// end; pushes and pops outside a step use the same records, and what a step left stays.
TEST_F(AppletTest, TheStackIsLockedOnceForTheScriptsLife) {
    ASSERT_TRUE(Start("declareint(@x)\ndo()\n@x=add(@x,1)\nnosuch(1)\n"));
    const HGLOBAL stack = applet.hstack;
    EXPECT_EQ(GlobalFlags(stack) & 0xFF, 1u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
        EXPECT_EQ(GlobalFlags(stack) & 0xFF, 1u) << "step " << i;
    }
    const LONG depth = applet.stackdepth;
    EXPECT_GT(depth, 0) << "do() leaves its mark";
    const VALUE pushed = {VALUE_INT, 77, 0};
    ASSERT_EQ(APPLETPush(&applet, &pushed), 0);
    VALUE popped{};
    ASSERT_EQ(APPLETPop(&applet, &popped), 0);
    EXPECT_EQ(popped.value, 77);
    EXPECT_EQ(applet.stackdepth, depth);
    EXPECT_EQ(APPLETProcessLine(&applet, window), 8);
    EXPECT_EQ(GlobalFlags(stack) & 0xFF, 1u);
    APPLETFreeApplet(&applet);
    EXPECT_EQ(applet.stackrecords, nullptr);
    EXPECT_EQ(GlobalFlags(stack), 0x8000u) << "unlocked and freed (an invalid handle)";
}

TEST_F(AppletTest, TeardownReleasesEverything) {
    ASSERT_TRUE(Start("declarestring($s,\"abc\")\ndeclarearray(&a,10)\ndo()\n"));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    EXPECT_GT(applet.memoryused, 0u);
    APPLETFreeApplet(&applet);
    loaded = false;
    EXPECT_EQ(applet.memoryused, 0u);
    EXPECT_EQ(applet.hstack, 0u);
    EXPECT_EQ(applet.hvariables, 0u);
}

}  // namespace
}  // namespace vexa::testing
