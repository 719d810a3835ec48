// The guard's pure parts: keysyms to characters, the bounded entry, the back-off and the line reading.
#include "guard/guard_core.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa::guard {
namespace {

// Latin-1 keysyms equal their character code, while others are 0x1000000 plus the Unicode code
// point: 0x1002014 is U+2014, which code page 1252 keeps at 0x97. A result of 0 means the key
// gives no character, as for Shift, F1, U+0416 (not in the page) and the control code U+0081.
TEST(GuardKeys, CodePage1252CharactersOfKeysyms) {
    const struct {
        unsigned long keysym;
        unsigned code;
    } cases[] = {
        {XK_a, 'a'},       {XK_A, 'A'},           {XK_exclam, '!'},        {XK_asciitilde, '~'}, {XK_space, ' '},
        {XK_eacute, 0xE9}, {XK_ydiaeresis, 0xFF}, {XK_nobreakspace, 0xA0}, {XK_EuroSign, 0x80},  {0x10020AC, 0x80},
        {0x1002014, 0x97}, {0x1000161, 0x9A},     {0x10000E9, 0xE9},       {XK_BackSpace, 0x08}, {XK_Return, 0x0D},
        {XK_Escape, 0x1B}, {XK_KP_5, '5'},        {XK_KP_Add, '+'},        {XK_Shift_L, 0},      {XK_F1, 0},
        {0x1000416, 0},    {0x1000081, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(CharFromKeysym(c.keysym), c.code) << "keysym 0x" << std::hex << c.keysym;
}

// Going over the limit empties the entry instead of truncating it, so the first 256 bytes can
// never be submitted as if they were the whole password.
TEST(GuardEntry, HoldsAtMost256BytesAndRefusesMore) {
    PasswordEntry entry;
    for (int i = 0; i < 256; ++i) entry.Add(static_cast<char>('a' + i % 26));
    EXPECT_EQ(entry.Length(), 256u);
    EXPECT_FALSE(entry.TooLong());
    EXPECT_EQ(std::string(entry.Data(), 3), "abc");
    entry.Add('x');  // the 257th byte
    EXPECT_TRUE(entry.TooLong());
    EXPECT_EQ(entry.Length(), 0u);
    // The whole buffer is read, because a length of 0 alone would not show that the typed bytes
    // were erased.
    const char *storage = static_cast<const char *>(entry.Storage());
    for (std::size_t i = 0; i < entry.StorageSize(); ++i) ASSERT_EQ(storage[i], 0) << "byte " << i << " not wiped";
    // A megabyte more changes nothing; Backspace does not bring it under the limit.
    for (int i = 0; i < (1 << 20); ++i) entry.Add('y');
    // The refusal is sticky: only Clear lifts it here, after which the entry accepts bytes again.
    entry.Backspace();
    EXPECT_TRUE(entry.TooLong());
    EXPECT_EQ(entry.Length(), 0u);
    entry.Clear();
    EXPECT_FALSE(entry.TooLong());
    entry.Add('p');
    EXPECT_EQ(entry.Length(), 1u);
}

TEST(GuardEntry, BackspaceAndClear) {
    PasswordEntry entry;
    entry.Backspace();
    EXPECT_EQ(entry.Length(), 0u);
    for (char c : std::string("secret")) entry.Add(c);
    entry.Backspace();
    entry.Backspace();
    EXPECT_EQ(std::string(entry.Data(), entry.Length()), "secr");
    entry.Clear();
    EXPECT_EQ(entry.Length(), 0u);
    // These reads go past the length on purpose: index 3 held the 'r' of "secr", so Clear must
    // zero the bytes as well as reset the count.
    EXPECT_EQ(entry.Data()[0], 0);
    EXPECT_EQ(entry.Data()[3], 0);
}

// The wait is base * 2^(n-1), held to the cap: the fifth failure gives 16000, and the sixth would
// give 32000 but gets 30000. No failures, or a base of 0, means no wait.
TEST(GuardBackoff, DoublesFromOneSecondToTheCap) {
    std::vector<long> got;
    for (int n = 1; n <= 8; ++n) got.push_back(BackoffMs(n, 1000, 30000));
    EXPECT_EQ(got, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(BackoffMs(0, 1000, 30000), 0);
    EXPECT_EQ(BackoffMs(1000000, 1000, 30000), 30000);  // no overflow however many failures
    EXPECT_EQ(BackoffMs(3, 50, 30000), 200);
    EXPECT_EQ(BackoffMs(2, 0, 30000), 0);
}

// The limit of 8 excludes the newline, so "12345678" passes and "123456789" is dropped whole. An
// overlong line is discarded up to its newline, which lets the "verify" after the 5000 bytes
// through; an empty line is still delivered.
TEST(GuardLines, BoundedLinesAcrossFeeds) {
    LineReader reader(8);
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    reader.Feed("ver", 3, collect);
    reader.Feed("ify\nab", 6, collect);
    reader.Feed("\n", 1, collect);
    std::string overlong = std::string(5000, 'z') + "\nverify\n12345678\n123456789\n\n";
    reader.Feed(overlong.data(), overlong.size(), collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"verify", "ab", "verify", "12345678", ""}));
}

// Matching is exact apart from one trailing carriage return on a player's line. An answer must
// arrive without its newline, since "ok\n" counts as garbled.
TEST(GuardLines, RequestsAndAnswers) {
    EXPECT_EQ(ParsePlayerLine("verify"), PlayerRequest::Verify);
    EXPECT_EQ(ParsePlayerLine("verify\r"), PlayerRequest::Verify);
    for (const char *other : {"", "verify ", " verify", "verified yes", "VERIFY", "verify\r\r"})
        EXPECT_EQ(ParsePlayerLine(other), PlayerRequest::Ignored) << other;
    EXPECT_EQ(ParseCheckAnswer("ok"), CheckAnswer::Ok);
    EXPECT_EQ(ParseCheckAnswer("wrong"), CheckAnswer::Wrong);
    EXPECT_EQ(ParseCheckAnswer("missing"), CheckAnswer::Missing);
    EXPECT_EQ(ParseCheckAnswer("corrupt"), CheckAnswer::Corrupt);
    for (const char *other : {"", "ok ", "OK", "okay", "ok\n", "yes"})
        EXPECT_EQ(ParseCheckAnswer(other), CheckAnswer::Garbled) << other;
}

// Codes are written in decimal, so 0x41 becomes 65. ButtonLine prints its number unchanged;
// ProtocolButton does the mapping from X numbering, where 2 is the middle button and 3 the right.
TEST(GuardLines, LinesToThePlayer) {
    EXPECT_EQ(KeyLine(true, 0x41), "key down 65\n");
    EXPECT_EQ(KeyLine(false, 0x1B), "key up 27\n");
    EXPECT_EQ(MoveLine(-3, 599), "move -3 599\n");
    EXPECT_EQ(ButtonLine(true, 1), "button down 1\n");
    EXPECT_EQ(ProtocolButton(1), 0);
    EXPECT_EQ(ProtocolButton(3), 1);
    EXPECT_EQ(ProtocolButton(2), 2);
    EXPECT_EQ(ProtocolButton(4), -1);  // wheel
}

TEST(GuardOptions, Colours) {
    unsigned long rgb = 0;
    EXPECT_TRUE(ParseColour("102030", &rgb));
    EXPECT_EQ(rgb, 0x102030u);
    EXPECT_TRUE(ParseColour("#FFaa00", &rgb));
    EXPECT_EQ(rgb, 0xFFAA00u);
    // The last two are six characters long, so a length check alone would let them through; each
    // character has to be a hex digit.
    for (const char *bad : {"", "12345", "1234567", "GG0000", "-12345", "12 345"})
        EXPECT_FALSE(ParseColour(bad, &rgb)) << bad;
}

}  // namespace
}  // namespace vexa::guard
