/*
 * Checks the functions that prepare script text before it runs: splitting it into lines, cleaning
 * a line, and taking arguments, lengths and variable keys from it. They work on plain character
 * buffers, so no applet or window is needed. Cleaning turns a closing quote into the end mark \1,
 * which the length and copy functions then stop at.
 */
#include <gtest/gtest.h>

#include <string>

#include "applet/applet.h"

namespace {

// The cleaned line is never longer than the raw one, as even \n becomes two bytes from two
// characters, so the raw size plus a terminator is enough room.
std::string Clean(const std::string &raw) {
    std::string out(raw.size() + 1, '\0');
    EXPECT_EQ(APPLETCleanLine(out.data(), raw.c_str()), 1);
    return std::string(out.c_str());
}

TEST(AppletCleanLine, EscapesAndBlanks) {
    // Three digits after a backslash are a decimal byte value: \065 is "A" and \255 is 0xff. The
    // values 0 and 1 are dropped, as they would read as the terminator or the end mark, and so is
    // 300, which does not fit in a byte.
    struct Case {
        const char *raw;
        std::string clean;
    } cases[] = {
        {"print(\"\\065\")", "print(\"A\1)"},
        {"print(\"a\\000\\001\\300b\")", "print(\"ab\1)"},
        {"print(\"\\002\\255\")", std::string("print(\"\x02\xff\1)")},
        {"print(\"\\6x\")", "print(\"x\1)"},
        {"print(\"\\12x\")", "print(\"2x\1)"},  // a digit followed by one digit only
        {"print(\"a\\nb\\Nc\")", "print(\"a\r\nb\r\nc\1)"},
        {"print(\"a\\\\b\")", "print(\"a\\b\1)"},
        {"print(\"\\q\")", "print(\"q\1)"},
        {"print(\"a\\\"b\")", "print(\"a\1b\")"},  // a backslash does not protect a quote
        {"print(\"a;b\")", "print(\"a"},           // ";" starts a comment even inside quotes
        {"print(\"a\\059b\")", "print(\"a;b\1)"},
        {"  add ( 1 , 2 )\r", "add(1,2)"},
        {"add(1 2)", "add(12)"},
        {"print(\" a b \")", "print(\" a b \1)"},
        {"x\t\x01y\x80", "xy\x80"},
        {"; only a comment", ""},
        {"print(\"abc\\", "print(\"abc"},  // a backslash at the end of the line
        {"Print(1)", "Print(1)"},
    };
    for (const Case &c : cases) EXPECT_EQ(Clean(c.raw), c.clean) << "raw: " << c.raw;
}

TEST(AppletGetLine, SplitsAndCutsAt2048) {
    char line[APPLETLINELENGTH + 1];
    const std::string text = "one\r\ntwo\n\nthree\n";
    const char *p = text.c_str();
    std::string seen;
    int lines = 0;
    // The returned pointer is where the next line starts, and null means that no text is left.
    while ((p = APPLETGetLine(line, p)) != nullptr) {
        seen += std::string(line) + "|";
        ++lines;
    }
    EXPECT_EQ(lines, 4);  // no empty line after the last line feed
    EXPECT_EQ(seen, "one\r|two||three|");

    // An overlong line is split and not truncated: the "b" behind the 2048 characters comes back
    // as a line of its own.
    const std::string long_line = std::string(2048, 'a') + "b\nc";
    p = APPLETGetLine(line, long_line.c_str());
    EXPECT_EQ(std::string(line), std::string(2048, 'a'));
    p = APPLETGetLine(line, p);
    EXPECT_EQ(std::string(line), "b");
    p = APPLETGetLine(line, p);
    EXPECT_EQ(std::string(line), "c");
    EXPECT_EQ(APPLETGetLine(line, p), nullptr);
}

TEST(AppletTextFunctions, ArgumentsLengthsKeys) {
    char buffer[64];
    char source[] = "abc,def)";
    char *stop = APPLETGetArgument(buffer, source);
    EXPECT_STREQ(buffer, "abc");
    // The returned pointer stands on the delimiter itself, so the caller can tell a comma from the
    // closing bracket.
    EXPECT_EQ(*stop, ',');
    EXPECT_EQ(APPLETGetStringLength("abc\1def"), 3);
    EXPECT_EQ(APPLETGetStringLength("abcd"), 4);
    APPLETGetStringFromString(buffer, "xy\1z");
    EXPECT_STREQ(buffer, "xy");
    // Only the first four characters count, so both names share the key of "coun". The first
    // character is the lowest byte: "ab" gives 0x6261.
    EXPECT_EQ(APPLETMakeVariableName("count"), APPLETMakeVariableName("counter"));
    EXPECT_NE(APPLETMakeVariableName("Count"), APPLETMakeVariableName("count"));
    EXPECT_EQ(APPLETMakeVariableName("x"), static_cast<DWORD>('x'));
    EXPECT_EQ(APPLETMakeVariableName("ab"), static_cast<DWORD>('a' | ('b' << 8)));
    EXPECT_EQ(APPLETMakeVariableName(""), 0u);
}

}  // namespace
