// Texts are code page 1252 in the saver file and UTF-8 in every file and output of the tools:
// every byte from 0x80 to 0xFF goes through build, info and extract and comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_files.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using vexa::test::RunTool;

// The characters of bytes 0x80 to 0x9F; the five the code page leaves out keep the C1 control
// of the same value, so that every byte survives.
const char32_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Encodes one code point in one, two or three bytes: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82
// AC. There is no four-byte form, so the argument must stay at or below 0xFFFF, as every character
// used here does.
std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) return std::string(1, (char)c);
    if (c < 0x800) return s + (char)(0xC0 | c >> 6) + (char)(0x80 | (c & 0x3F));
    return s + (char)(0xE0 | c >> 12) + (char)(0x80 | (c >> 6 & 0x3F)) + (char)(0x80 | (c & 0x3F));
}

std::string Slurp(const fs::path &p) { return vexa::test::ReadFile(p); }

class Cp1252Text : public ::testing::Test {
protected:
    void SetUp() override {
        // Both tests of one process get the same folder name, so whatever is left there is removed
        // before the folder is made again.
        dir = fs::temp_directory_path() / ("vexa-cp1252-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &name) { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(Cp1252Text, EveryHighByteRoundTrips) {
    std::string bytes, utf8;
    // An int counter is needed, since an 8-bit one could never pass 0xFF and end the loop. From
    // 0xA0 on the code page's byte equals its code point, so the table is consulted only for 0x80
    // to 0x9F.
    for (int b = 0x80; b <= 0xFF; b++) {
        bytes += (char)b;
        utf8 += Utf8(b < 0xA0 ? kHigh[b - 0x80] : (char32_t)b);
    }
    // The temporary stream is closed at the end of the statement, so the page is fully on disk
    // before the tool reads it.
    std::ofstream(dir / "page.txt", std::ios::binary) << utf8;
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"" << Utf8(0x20AC) << " and " << Utf8(0xE9)
                                  << "\"\n[[item]]\ntype = \"text\"\nfile = \"page.txt\"\n";
    vexa::test::ToolResult built = RunTool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
    ASSERT_EQ(built.status, 0) << built.out;
    // All 128 bytes must stand together and in order, so one wrongly converted character is enough
    // to make the search fail.
    EXPECT_NE(Slurp(dir / "a.scr").find(bytes), std::string::npos) << "the saver file holds the code page's bytes";

    vexa::test::ToolResult info = RunTool("info --json " + P("a.scr"));
    EXPECT_NE(info.out.find("\"title\": \"" + Utf8(0x20AC) + " and " + Utf8(0xE9) + "\""), std::string::npos)
        << info.out;
    ASSERT_EQ(RunTool("extract " + P("a.scr") + " " + P("out")).status, 0);
    // Comparing inside EXPECT_TRUE keeps the two long strings out of a failure's output.
    EXPECT_TRUE(Slurp(dir / "out" / "text-01.txt") == utf8) << "the page comes back as the same UTF-8";
}

TEST_F(Cp1252Text, ACharacterTheCodePageLacksIsNamed) {
    // The first two texts are valid UTF-8 for characters outside the code page, the other three
    // are malformed. Positions in the messages count from 1: in "ab" followed by 0xC3, the cut-off
    // sequence starts at byte 3.
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"\xE2\x9C\x93", "'\xE2\x9C\x93' (U+2713) has no place in code page 1252"},
        {"\xF0\x9F\x98\x80", "(U+1F600) has no place"},
        {"ab\xC3", "byte 0xC3 at byte 3 is not UTF-8"},
        {"\xC0\xAF", "byte 0xC0 at byte 1 is not UTF-8"},      // an overlong '/'
        {"\xED\xA0\x80", "byte 0xED at byte 1 is not UTF-8"},  // a surrogate
    };
    for (const Case &c : cases) {
        // The text is written as a C string, which ends at its first zero byte, so a case with a
        // NUL inside would be cut short.
        std::ofstream(dir / "page.txt", std::ios::binary) << c.text;
        std::ofstream(dir / "m.toml") << "[saver]\n[[item]]\ntype = \"text\"\nfile = \"page.txt\"\n";
        vexa::test::ToolResult r = RunTool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.out.find("m.toml:2: error: text: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
