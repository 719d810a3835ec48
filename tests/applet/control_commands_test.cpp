/*
 * Runs short scripts through the interpreter and checks the result, the error code and the stack
 * depth they leave behind. Expressions go through Eval, which stores them in the integer variable
 * r; whole scripts go through Run, which stops at the first step that returns non-zero. Both start
 * a fresh applet, so variables do not carry over from one script to the next. The global
 * returnvalue does outlive the run, and the tests read it to see what a command produced even when
 * it failed.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "applet/applet_fixture.h"
#include "shell/saver_shell.h"

namespace vexa::testing {
namespace {

struct ExprCase {
    const char *expression;
    // With error 0 this is what lands in @r; otherwise it is what the failed command leaves in
    // returnvalue.
    LONG value;
    int error;
};

TEST_F(AppletTest, ArithmeticAndTests) {
    // Written as a subtraction because 2147483648 does not fit a 32-bit int; the minus sign would
    // apply only after the literal had been read.
    const LONG minimum = -2147483647 - 1;
    const ExprCase cases[] = {
        {"add(1,2)", 3, 0},
        {"add(2147483647,1)", minimum, 0},
        {"sub(3,10)", -7, 0},
        {"mul(65536,65536)", 0, 0},
        {"mul(-3,4)", -12, 0},
        {"div(7,-2)", -3, 0},
        {"mod(7,-2)", 1, 0},
        {"mod(-7,2)", -1, 0},
        {"div(5,0)", 5, 12},
        {"mod(5,0)", 0, 12},
        {"div(-2147483648,-1)", minimum, 0},
        {"mod(-2147483648,-1)", 0, 0},
        {"shiftright(-8,1)", -4, 0},
        {"shiftleft(1,33)", 2, 0},
        {"shiftleft(1,31)", minimum, 0},
        {"bitand(12,10)", 8, 0},
        {"bitor(12,10)", 14, 0},
        {"bitxor(12,10)", 6, 0},
        {"isequal(3,3)", 1, 0},
        {"isnotequal(3,3)", 0, 0},
        {"isgreaterthan(-1,0)", 0, 0},
        {"islessthan(-1,0)", 1, 0},
        {"isgreaterthanorequalto(2,2)", 1, 0},
        {"islessthanorequalto(3,2)", 0, 0},
        {"and(2,-1)", 1, 0},
        {"and(2,0)", 0, 0},
        {"or(0,0)", 0, 0},
        {"or(0,5)", 1, 0},
        {"max(-4,3)", 3, 0},
        {"min(-4,3)", -4, 0},
        {"pow(2,10)", 1024, 0},
        {"pow(2,-1)", 0, 0},
        {"pow(-8,1)", -8, 0},
        {"pow(2,40)", 2147483647, 0},
        {"pow(-2,41)", minimum, 0},
        {"pow(0,-1)", 2147483647, 0},
        {"abs(-5)", 5, 0},
        {"abs(-2147483648)", minimum, 0},
        {"not(0)", 1, 0},
        {"not(7)", 0, 0},
        {"random(1)", 0, 0},
        {"random(0)", 0, 0},
        {"add(1)", 0, 11},
        {"add(1,2,3)", 0, 11},
        {"abs()", 0, 11},
        {"add(1,2,3,4,5,6,7,8,9,10,11,12)", 0, 11},
        {"add(\"a\",2)", 2, 4},
        {"add(@nope,2)", 2, 9},
        {"add(:x,2)", 2, 4},
        {"add(add(1,2),add(3,4))", 10, 0},
    };
    for (const ExprCase &c : cases) {
        int error = -99;
        // An error stops the script before the assignment, so r keeps the 0 it was declared with.
        // For div(5,0) the code is 12, r reads 0 and returnvalue holds 5.
        EXPECT_EQ(Eval(c.expression, &error), c.error == 0 ? c.value : 0) << c.expression;
        EXPECT_EQ(error, c.error) << c.expression;
        if (c.error) {
            EXPECT_EQ(APPLETGetIntFromValue(&returnvalue), c.value) << c.expression;
        }
    }
}

TEST_F(AppletTest, RandomStaysInRange) {
    // A negative limit gives the same range as its positive twin, 0 to 5.
    for (int n : {6, -6}) {
        bool seen[6] = {};
        for (int i = 0; i < 200; ++i) {
            const LONG v = Eval("random(" + std::to_string(n) + ")");
            // These two must be ASSERTs: v indexes seen below, and a value outside 0 to 5 would
            // write past the array.
            ASSERT_GE(v, 0);
            ASSERT_LT(v, 6);
            seen[v] = true;
        }
        // SetUp seeds the generator with a fixed number, so whether 200 draws reach all six values
        // does not change by chance between runs.
        for (bool s : seen) EXPECT_TRUE(s);
    }
}

TEST_F(AppletTest, IntegerVariables) {
    Outcome o = Run("declareint(@x,5)\ninc(@x)\ninc(@x,10)\ndec(@x,3)\n");
    EXPECT_EQ(o.error, 0);
    // 5 + 1 + 10 - 3 = 13; inc without a second argument steps by 1.
    EXPECT_EQ(Int("x"), 13);
    EXPECT_EQ(APPLETGetIntFromValue(&returnvalue), 13);
    // inc of an undeclared variable: no error, the result is the step.
    EXPECT_EQ(Eval("inc(@none,4)"), 4);
    int error = 0;
    // The prefix decides the code: &a is the wrong kind of argument (4), while @a is accepted as a
    // name but finds an array record (10).
    Eval("inc(&a)", &error, "declarearray(&a,3)\n");
    EXPECT_EQ(error, 4);
    Eval("inc(@a)", &error, "declarearray(&a,3)\n");
    EXPECT_EQ(error, 10);
    Eval("inc(@s)", &error, "declarestring($s)\n");
    EXPECT_EQ(error, 10);
    Eval("declareint(5)", &error);
    EXPECT_EQ(error, 4);
    // Eval has already declared @r by the time this runs, so it is a duplicate declaration.
    Eval("declareint(@r)", &error);
    EXPECT_EQ(error, 3);
    // A variable read after any error is not found.
    o = Run("declareint(@x,1)\nadd(1)\n");
    VALUE v;
    EXPECT_EQ(APPLETFindVariable(&applet, &v, APPLETMakeVariableName("x")), 0);
    // The failed add left code 11; the lookup itself replaces it with 9.
    EXPECT_EQ(applet.error, 9);
}

TEST_F(AppletTest, Arrays) {
    const struct {
        const char *script;
        int error;
        // Read from returnvalue after the script. Declaring gives the length actually used, held
        // between 1 and 32767: -5 becomes 1 and 40000 becomes 32767.
        LONG result;
    } cases[] = {
        {"declarearray(&a,0)\n", 0, 1},
        {"declarearray(&a,-5)\n", 0, 1},
        {"declarearray(&a,40000)\n", 0, 32767},
        {"declarearray(&a,3)\nsetarrayvalue(&a,2,77)\ngetarrayvalue(&a,2)\n", 0, 77},
        {"declarearray(&a,3)\ngetarrayvalue(&a,3)\n", 4, 0},
        {"declarearray(&a,3)\ngetarrayvalue(&a,-1)\n", 4, 0},
        {"declarearray(&a,3)\nsetarrayvalue(&a,3,1)\n", 4, 1},
        {"getarrayvalue(&a,0)\n", 9, 0},
        {"declareint(@a)\ngetarrayvalue(&a,0)\n", 4, 0},
        {"declarearray(@a,3)\n", 4, 3},
        {"declarearray(&a,3)\ndeclarearray(&a,3)\n", 3, 3},
        {"declarearray(&a)\n", 11, 0},
    };
    for (const auto &c : cases) {
        const Outcome o = Run(c.script);
        EXPECT_EQ(o.error, c.error) << c.script;
        EXPECT_EQ(APPLETGetIntFromValue(&returnvalue), c.result) << c.script;
    }
    Run("declarearray(&a,40000)\n");
    VALUE v{};
    ASSERT_TRUE(Variable("a", &v));
    // The length sits in the upper 16 bits of the type, which 32767 still fits: 0x7FFF0000 +
    // 0x8100 = 0x7FFF8100.
    EXPECT_EQ(v.type, 0x8100u + (32767u << 16));
    // Two arrays of different length never assign to each other.
    Outcome o = Run("declarearray(&a,3)\ndeclarearray(&b,4)\n@a=@b\n");
    EXPECT_EQ(o.error, 10);
    // Same length: still refused, the records would share one buffer.
    o = Run("declarearray(&a,3)\ndeclarearray(&b,3)\n@a=@b\n");
    EXPECT_EQ(o.error, 10);
}

TEST_F(AppletTest, SubroutinesAndLoops) {
    // Without end() the main part would run on into :sub, count a third time and then return with
    // nothing on the stack.
    Outcome o = Run("declareint(@n)\ngosub(:sub)\ngosub(:sub)\nend()\n:sub\ninc(@n)\nreturn()\n");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, -1);
    EXPECT_EQ(Int("n"), 2);
    EXPECT_EQ(applet.stackdepth, 0);

    // Nested loops: 3 x 4 passes.
    o =
        Run("declareint(@i)\ndeclareint(@j)\ndeclareint(@n)\ndo()\n@j=0\ndo()\ninc(@n)\ninc(@j)\n"
            "while(islessthan(@j,4))\ninc(@i)\nwhile(islessthan(@i,3))\n");
    EXPECT_EQ(o.error, 0);
    // This depends on @j=0 inside the outer loop. Without it the later outer passes would run the
    // inner body once each, giving 4 + 1 + 1 = 6.
    EXPECT_EQ(Int("n"), 12);
    EXPECT_EQ(applet.stackdepth, 0);

    // A condition of 0 on the first pass still runs the body once.
    o = Run("declareint(@n)\ndo()\ninc(@n)\nwhile(0)\n");
    EXPECT_EQ(Int("n"), 1);

    // Loops and calls share one stack, so a closing command can meet the wrong entry: return() on
    // top of a do() gives 7, while() on top of a gosub() gives 15, and either on an empty stack
    // gives 1.
    const struct {
        const char *script;
        int error;
    } misuse[] = {
        {"while(1)\n", 1},
        {"return()\n", 1},
        {"do()\nreturn()\n", 7},
        {":s\ngosub(:t)\n:t\nwhile(1)\n", 15},
        {":x\ngosub(:y)\n:y\nreturn(1)\n", 11},
        {"do()\nreturn(1)\n", 7},
        {"do(1)\n", 11},
        {"end(1)\n", 11},
        {"goto(5)\n", 14},
        {"gosub(:none)\n", 14},
        {"getsystemtime(1)\n", 11},
    };
    for (const auto &c : misuse) EXPECT_EQ(Run(c.script).error, c.error) << c.script;

    // Recursion until the stack is full: the call's own marker no longer fits.
    o = Run(":r\ngosub(:r)\n");
    // Code 1 covers a full stack as well as an empty one, so the depth is needed to tell them
    // apart.
    EXPECT_EQ(o.error, 1);
    EXPECT_EQ(applet.stackdepth, 8191);
}

TEST_F(AppletTest, ClockAndBeep) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    std::tm calendar{};
    calendar.tm_year = st.wYear - 1900;
    calendar.tm_mon = st.wMonth - 1;
    calendar.tm_mday = st.wDay;
    calendar.tm_hour = st.wHour;
    calendar.tm_min = st.wMinute;
    calendar.tm_sec = st.wSecond;
    // GetSystemTime reports UTC, so the fields are converted with timegm; mktime would shift them
    // by the local time zone.
    const long long expected = static_cast<long long>(timegm(&calendar));
    const LONG t = Eval("getsystemtime()");
    // The clock is read twice, and a second may tick over in between.
    EXPECT_NEAR(static_cast<double>(t), static_cast<double>(expected), 2.0);
    EXPECT_EQ(Eval("beep()"), 1);
    EXPECT_EQ(Eval("beep(64)"), 1);
    int error = 0;
    Eval("beep(1,2)", &error);
    EXPECT_EQ(error, 11);
}

TEST_F(AppletTest, SleepWaitsInSlicesAndEndsOnInput) {
    DWORD before = GetTickCount();
    Outcome o = Run("sleep(250)\n");
    EXPECT_EQ(o.error, 0);
    DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 250u);
    // The upper limit is loose because the wait may overrun on a busy machine; only the lower
    // limit is exact.
    EXPECT_LT(waited, 400u);

    before = GetTickCount();
    Run("sleep(-5)\n");
    // A negative time does not wait at all.
    EXPECT_LT(GetTickCount() - before, 50u);

    // A key press ends the wait early, without an error, and tells the show loop.
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    // The key is queued before the script starts, because sleep holds this thread until it
    // returns.
    before = GetTickCount();
    o = Run("sleep(60000)\n");
    EXPECT_EQ(o.error, 0);
    EXPECT_LT(GetTickCount() - before, 1000u);
    MSG msg;
    // The filter admits ENDSAVER alone, so other messages still queued for the window cannot
    // satisfy the check.
    EXPECT_TRUE(PeekMessageA(&msg, window, ENDSAVER, ENDSAVER, PM_REMOVE));
}

}  // namespace
}  // namespace vexa::testing
