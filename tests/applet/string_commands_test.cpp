/*
 * Runs short scripts through the shared applet fixture and checks the text commands by the text
 * they leave, the integer in returnvalue and the error code. A text ends at the byte \1, its end
 * mark, and its buffer may hold more bytes behind it: Text() gives the part before the mark,
 * Stored() the whole buffer. Several expected values depend on that hidden tail, because some
 * commands limit positions by the stored size and not by the visible length.
 */
#include <gtest/gtest.h>

#include <string>

#include "applet/applet_fixture.h"

namespace vexa::testing {
namespace {

// An expression and the integer it must yield, evaluated behind a prelude that declares the
// variables it uses.
struct ExprLike {
    const char *expression;
    LONG value;
};

struct TextCase {
    const char *script;  // leaves its text in s
    std::string text;
    LONG result;  // of the last command
};

TEST_F(AppletTest, TextWriters) {
    // strsub takes its two positions in either order, and -1 as the second means the end. It cuts
    // at most the stored size less two: strcpy stores "abcdef", the mark and ")", 8 bytes, so 6
    // are cut, while strfromint stores "12345" and the mark, 6 bytes, so only 4 are. strfromchar
    // keeps the low byte, so 321 - 256 = 65 gives "A".
    const TextCase cases[] = {
        {"declarestring($s)\nstrcat($s,\"ab\")\nstrcat($s,\"cd\")\n", "abcd", 1},
        {"declarestring($s)\nstrcpy($s,\"Hello\")\nstrupr($s)\n", "HELLO", 1},
        {"declarestring($s,\"Ab1\\200Z\")\nstrlwr($s)\n", "ab1\xc8z", 1},
        {"declarestring($s)\nstrfromint($s,-42)\n", "-42", 3},
        {"declarestring($s)\nstrfromchar($s,65)\n", "A", 1},
        {"declarestring($s)\nstrfromchar($s,321)\n", "A", 1},
        {"declarestring($s,\"x\")\nstrfromchar($s,0)\n", "", -1},
        {"declarestring($s)\nstrcpy($s,\"abcdef\")\nstrsub($s,$s,1,3)\n", "bc", 2},
        {"declarestring($s)\nstrcpy($s,\"abcdef\")\nstrsub($s,$s,3,1)\n", "bc", 2},
        {"declarestring($s)\nstrcpy($s,\"abcdef\")\nstrsub($s,$s,4,-1)\n", "ef", 2},
        {"declarestring($s)\nstrcpy($s,\"abcdef\")\nstrsub($s,$s,0,100)\n", "abcdef", 6},
        {"declarestring($s)\nstrfromint($s,12345)\nstrsub($s,$s,0,100)\n", "1234", 4},
        // A literal source reaches into the rest of its line: "abcdef", its end mark and ",0,100)"
        // are 14 stored bytes, so 12 are cut.
        {"declarestring($s)\nstrsub($s,\"abcdef\",0,100)\n", "abcdef", 12},
        {"declarestring($s)\nstrsub($s,$s,0,100)\n", "", 0},  // a source of no bytes
        {"declarestring($s,\"abc\")\nstrcpy($s,$s)\n", "abc", 1},
        {"declarestring($s,\"abc\")\nstrcat($s,$s)\n", "abcabc", 1},
        {"declarestring($s)\ndeclarestring($t,\"xyz\")\nstrcpy($s,$t)\n", "xyz", 1},
    };
    for (const TextCase &c : cases) {
        // Each run starts without the variables of the one before; otherwise declaring s again
        // would fail with code 3.
        const Outcome o = Run(c.script);
        EXPECT_EQ(o.error, 0) << c.script;
        EXPECT_EQ(Text("s"), c.text) << c.script;
        EXPECT_EQ(APPLETGetIntFromValue(&returnvalue), c.result) << c.script;
    }
    // What each writer leaves behind the text's end mark.
    Run("declarestring($s)\n");
    EXPECT_EQ(Stored("s"), "");
    Run("declarestring($s)\nstrcpy($s,\"abc\")\n");
    // The ")" of the command line is copied along with the text and its mark. strfromint, below,
    // stores nothing behind the mark.
    EXPECT_EQ(Stored("s"), "abc\1)");
    Run("declarestring($s)\nstrfromint($s,7)\n");
    EXPECT_EQ(Stored("s"), "7\1");
}

TEST_F(AppletTest, TextReaders) {
    // strcmp yields 1 for equal, unlike the C function, and compares only as far as the shorter
    // text, so an empty one equals anything. strgetchar limits its index to the range from 0 to
    // the stored size less two: $t holds 5 bytes, so index 10 becomes 3 and reads the mark, 1; $n
    // holds 4, so it becomes 2 and reads '3'.
    const ExprLike cases[] = {
        {"strlen(\"hello\")", 5},          {"strlen($e)", 0},  // no end mark
        {"strcmp(\"abc\",\"abcdef\")", 1}, {"strcmp(\"abc\",\"abd\")", 0},
        {"strcmpi(\"ABC\",\"abc\")", 1},   {"strcmp(\"ABC\",\"abc\")", 0},
        {"strcmp($e,\"anything\")", 1},    {"strgetchar(\"abc\",1)", 98},
        {"strgetchar($t,10)", 1},          {"strgetchar($t,-3)", 'a'},
        {"strgetchar($e,0)", 0},           {"strgetchar($n,10)", '3'},
        {"strgetchar(\"\\200\",0)", 200},
    };
    const std::string prelude =
        "declarestring($e)\ndeclarestring($t)\nstrcpy($t,\"abc\")\ndeclarestring($n)\nstrfromint($n,123)\n";
    for (const auto &c : cases) {
        // Starts at a value no passing case leaves, so the check for 0 proves that Eval reported
        // an error code.
        int error = -1;
        EXPECT_EQ(Eval(c.expression, &error, prelude), c.value) << c.expression;
        EXPECT_EQ(error, 0) << c.expression;
    }
}

TEST_F(AppletTest, TextTime) {
    Outcome o = Run("declarestring($s)\nstrgettime($s)\n");
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(APPLETGetIntFromValue(&returnvalue), 24);
    const std::string t = Text("s");
    // An ASSERT, since the fixed positions read below need all 24 characters. The layout is that
    // of C's ctime without its line feed: weekday, month, day, time, and the year from position
    // 20.
    ASSERT_EQ(t.size(), 24u);
    EXPECT_EQ(Stored("s").size(), 25u);
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(t.substr(20), std::to_string(now.wYear));
    EXPECT_EQ(t[3], ' ');
    EXPECT_EQ(t[13], ':');
    EXPECT_EQ(t[16], ':');
    EXPECT_EQ(t.find('\n'), std::string::npos);
}

TEST_F(AppletTest, TextErrors) {
    // Code 3 is a name declared twice, 4 an unsuitable argument or name, 9 an unknown variable, 10
    // a variable of another kind and 11 a wrong number of arguments.
    const struct {
        const char *script;
        int error;
    } cases[] = {
        {"declarestring($s,5)\n", 4},
        {"declarestring($s,$none)\n", 9},
        {"declarestring(@s)\n", 4},
        {"declarestring($)\n", 4},
        {"declarestring($s)\ndeclarestring($s)\n", 3},
        {"declarestring($s,\"a\",\"b\")\n", 11},
        {"strcpy($none,\"x\")\n", 0},  // an undeclared destination is skipped
        {"declareint(@s)\nstrcpy($s,\"x\")\n", 10},
        {"declarearray(&s,2)\nstrcpy($s,\"x\")\n", 10},
        {"declarestring($s)\nstrcpy($s)\n", 11},
        {"declarestring($s)\nstrsub($s,\"abc\",1)\n", 11},
        {"strlen(5)\n", 4},
        // A "$" reference to an integer or an array is not a text.
        {"declareint(@i,1234)\nstrlen($i)\n", 4},
        {"declarearray(&a,2)\nstrlen($a)\n", 4},
        {"declareint(@i)\nadd(@_OWN,1)\n", 4},
    };
    for (const auto &c : cases) EXPECT_EQ(Run(c.script).error, c.error) << c.script;
}

TEST_F(AppletTest, MemoryBudgetEndsScriptWithCode2) {
    const size_t saved = appletmemorybudget;
    appletmemorybudget = 64 * 1024;
    // Doubling a text: each pass needs the old and the new buffer at once.
    Outcome o = Run("declarestring($s,\"0123456789abcdef\")\n:top\nstrcat($s,$s)\ngoto(:top)\n");
    // The budget is a global, so it is restored before the first check, where a failed ASSERT
    // could leave the test early.
    appletmemorybudget = saved;
    EXPECT_EQ(o.error, 2);
    EXPECT_EQ(o.result, 2);
    EXPECT_LE(applet.memoryused, 64u * 1024u);
    VALUE v{};
    ASSERT_TRUE(Variable("s", &v));
    EXPECT_EQ(v.value, 0);  // left without a buffer

    appletmemorybudget = 1000;
    // One large request must fail just as gradual growth does.
    o = Run("declarearray(&a,1000)\n");
    appletmemorybudget = saved;
    EXPECT_EQ(o.error, 2);
}

}  // namespace
}  // namespace vexa::testing
