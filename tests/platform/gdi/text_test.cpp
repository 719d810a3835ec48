// Text: the platform's height rules, metrics, extents and the current position, DrawTextA
// wrapping and measuring, code page 1252, and golden pictures.
#include <cmath>
#include <cstring>

#include "platform/gdi/gdi_fixture.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_state.h"

namespace vexa::testing {
namespace {

class Text : public GdiTest {
protected:
    // Smooth drawing is a switch outside the fixture, and the golden test ends with it on.
    // Resetting it here keeps it from reaching the next test, even after a failed assertion.
    void TearDown() override {
        platform::SetSmoothDrawing(false);
        GdiTest::TearDown();
    }
    HFONT Font(int height, const char *face = "Arial", int weight = FW_NORMAL, int escapement = 0) {
        return static_cast<HFONT>(Keep(CreateFontA(height, 0, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face)));
    }
    // A failed call is recorded but does not stop the test; the caller then gets zeroed metrics.
    static TEXTMETRICA Metrics(HDC dc) {
        TEXTMETRICA tm{};
        EXPECT_TRUE(GetTextMetricsA(dc, &tm));
        return tm;
    }
    // Measures the advance of the whole string, trailing spaces included. The tests build their
    // expected widths from it instead of fixed numbers, so they do not depend on one font's exact
    // widths.
    static int Width(HDC dc, const char *s) {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, s, int(std::strlen(s)), &size));
        return size.cx;
    }
};

// Checks both meanings of the font height through the metrics, where tmHeight minus
// tmInternalLeading is the em size.
TEST_F(Text, HeightRules) {
    HDC dc = ColourDc(10, 10);
    // A positive height is the cell: ascent plus descent.
    for (int h : {10, 16, 24, 40}) {
        SelectObject(dc, Font(h));
        TEXTMETRICA tm = Metrics(dc);
        // One pixel of slack allows for rounding the scaled ascent and descent. Their sum must
        // still match the height exactly.
        EXPECT_NEAR(tm.tmHeight, h, 1) << h;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        // For a cell of 16 the em is 16 * 0.8951 = 14.3, rounded to 14; for 40 it is 36.
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, std::lround(h * 0.8951), 1) << "em size of Liberation Sans";
    }
    // A negative height is the em size: the cell is larger.
    SelectObject(dc, Font(-20));
    TEXTMETRICA tm = Metrics(dc);
    // Here the em is what was asked for, so it must be exact, and the cell of about 20 / 0.8951 =
    // 22.3 is the rounded value.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_NEAR(tm.tmHeight, 23, 1);
    EXPECT_GT(tm.tmExternalLeading, 0);
    SelectObject(dc, Font(-20, "Arial", FW_BOLD));
    EXPECT_EQ(Metrics(dc).tmWeight, FW_BOLD);
}

TEST_F(Text, FaceNamesMapToMetricCompatibleFamilies) {
    struct Case {
        const char *face;
        BYTE pitch;
        const char *family;
    } cases[] = {{"Arial", 0, "Liberation Sans"},          {"ARIAL", 0, "Liberation Sans"},
                 {"Times New Roman", 0, "Liberation Serif"}, {"Courier New", 0, "Liberation Mono"},
                 {"MS Sans Serif", 0, "Liberation Sans"},    {"Wingdings Fancy", 0, "Liberation Sans"},
                 {"", FF_ROMAN, "Liberation Serif"},          {"Nothing", FIXED_PITCH, "Liberation Mono"}};
    // Known names match whatever their case. For unknown or empty ones the pitch and family byte
    // decides: FF_ROMAN gives the serif family, FIXED_PITCH the mono one and 0 the sans one.
    for (const Case &c : cases) EXPECT_EQ(platform::FamilyFor(c.face, c.pitch), c.family) << c.face;
    HDC dc = ColourDc(10, 10);
    SelectObject(dc, Font(-16, "Courier New"));
    EXPECT_EQ(Width(dc, "iiii"), Width(dc, "WWWW")) << "a fixed-pitch face";
    SelectObject(dc, Font(-16, "Arial"));
    EXPECT_LT(Width(dc, "iiii"), Width(dc, "WWWW"));
}

// Draws one string in three pieces and compares the distance moved with the extent of the whole.
// The sums agree exactly only if each advance is a whole number of pixels.
TEST_F(Text, UpdateCpMovesByTheExtent) {
    HDC dc = ColourDc(300, 40);
    SelectObject(dc, Font(-16));
    SetTextAlign(dc, TA_UPDATECP | TA_LEFT | TA_TOP);
    MoveToEx(dc, 5, 3, nullptr);
    // The zero coordinates are ignored under TA_UPDATECP; drawing starts at (5, 3).
    ASSERT_TRUE(TextOutA(dc, 0, 0, "A", 1));
    ASSERT_TRUE(TextOutA(dc, 0, 0, "12", 2));
    ASSERT_TRUE(TextOutA(dc, 0, 0, "bc", 2));
    POINT p;
    // MoveToEx hands back the position it replaces, which is how the test reads where the text
    // ended.
    MoveToEx(dc, 0, 0, &p);
    EXPECT_EQ(p.x, 5 + Width(dc, "A12bc")) << "pieces add up to the whole, glyph positions are whole pixels";
    EXPECT_EQ(p.y, 3);
    SIZE size;
    // An empty string has no width but still the height of a line.
    GetTextExtentPoint32A(dc, "", 0, &size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, Metrics(dc).tmHeight);
}

TEST_F(Text, TextColoursAndBackgroundModes) {
    HDC dc = ColourDc(60, 30, RGB(0, 0, 255));
    SelectObject(dc, Font(-20));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, 0, 0, "I", 1);
    int width = Width(dc, "I");
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0)) << "the cell is filled under OPAQUE";
    // The last pixel inside the cell and, next, one just beyond its right edge: the fill must
    // cover the extent and no more.
    EXPECT_EQ(GetPixel(dc, width - 1, Metrics(dc).tmHeight - 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, width + 1, 0), RGB(0, 0, 255));
    int lit = 0;
    // Each comparison adds 0 or 1. Only pixels in the exact text colour count, so blended edges
    // would not.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < width; ++x) lit += GetPixel(dc, x, y) == RGB(255, 255, 255);
    EXPECT_GT(lit, 10) << "the glyph in the text colour";
    // The same letter on a fresh DC: in transparent mode the corner of the cell keeps the blue it
    // was filled with.
    HDC clear = ColourDc(60, 30, RGB(0, 0, 255));
    SelectObject(clear, Font(-20));
    SetBkMode(clear, TRANSPARENT);
    TextOutA(clear, 0, 0, "I", 1);
    EXPECT_EQ(GetPixel(clear, 0, 0), RGB(0, 0, 255));
}

// Measures with DT_CALCRECT throughout, so nothing is drawn. The return value is the height, and
// the rectangle comes back fitted to the text.
TEST_F(Text, DrawTextWrapsAndMeasures) {
    HDC dc = ColourDc(400, 200);
    SelectObject(dc, Font(-16));
    TEXTMETRICA tm = Metrics(dc);
    const char *text = "the quick brown fox jumps over the lazy dog";
    RECT wide{0, 0, 1000, 10};
    int one = DrawTextA(dc, text, -1, &wide, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(one, tm.tmHeight);
    EXPECT_EQ(wide.right, Width(dc, text)) << "the rectangle shrinks to the text";
    // A word joins a line when it fits with the space after it; the line keeps that space.
    RECT narrow{10, 20, 10 + Width(dc, "the quick brown "), 30};
    int height = DrawTextA(dc, text, -1, &narrow, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(height, 3 * tm.tmHeight) << "the quick brown / fox jumps over the / lazy dog";
    EXPECT_EQ(narrow.bottom, 20 + height);
    EXPECT_EQ(narrow.right - narrow.left, Width(dc, "the quick brown "));
    // One pixel more than the words, which is too little for the space behind them, so brown moves
    // down and a fourth line is needed.
    RECT tight{10, 20, 10 + Width(dc, "the quick brown") + 1, 30};
    EXPECT_EQ(DrawTextA(dc, text, -1, &tight, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX), 4 * tm.tmHeight)
        << "the quick / brown fox jumps / over the lazy / dog: the space after brown does not fit";
    // The carriage return and line feed count as one break, giving three lines. The external
    // leading is added for each of them, the last one included.
    RECT lead{0, 0, 1000, 10};
    EXPECT_EQ(DrawTextA(dc, "a\nb\r\nc", -1, &lead, DT_CALCRECT | DT_EXTERNALLEADING),
              3 * (tm.tmHeight + tm.tmExternalLeading))
        << "explicit breaks; external leading between lines";
    RECT tiny{0, 0, 10, 10};
    EXPECT_EQ(DrawTextA(dc, "unbreakable", -1, &tiny, DT_CALCRECT | DT_WORDBREAK), tm.tmHeight);
    EXPECT_EQ(tiny.right, Width(dc, "unbreakable")) << "a word wider than the box widens it";
    // DT_SINGLELINE takes the newline as no break, so the height stays one line.
    RECT single{0, 0, 10, 10};
    EXPECT_EQ(DrawTextA(dc, "a\nb", -1, &single, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // One pixel short of the full text pushes the last letter to a second line.
    RECT indent{0, 0, Width(dc, "  wordy a") - 1, 10};
    EXPECT_EQ(DrawTextA(dc, "  wordy a", -1, &indent, DT_CALCRECT | DT_WORDBREAK), 2 * tm.tmHeight);
    EXPECT_EQ(indent.right, Width(dc, "  wordy ")) << "the paragraph's indent stays, so does the space at the break";
    RECT empty{0, 0, 10, 10};
    EXPECT_EQ(DrawTextA(dc, "", 0, &empty, DT_CALCRECT), 0);
}

TEST_F(Text, DrawTextAlignsAndClips) {
    HDC dc = ColourDc(200, 60);
    SelectObject(dc, Font(-16));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    // Finds the first and last column with a white pixel between the rows top and bottom, bottom
    // excluded. Both are -1 if there is none.
    auto lit_columns = [&](int top, int bottom) {
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = top; y < bottom; ++y)
                if (GetPixel(dc, x, y) == RGB(255, 255, 255)) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::pair{first, last};
    };
    RECT r{0, 0, 200, 60};
    int ret = DrawTextA(dc, "MM", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    auto [first, last] = lit_columns(0, 60);
    EXPECT_NEAR((first + last) / 2.0, 100, 3) << "centred";
    // With DT_VCENTER the return value is the distance from the top of the rectangle to the bottom
    // of the text: a height of 18 gives (60 - 18) / 2 + 18 = 39.
    EXPECT_EQ(ret, (60 - Metrics(dc).tmHeight) / 2 + Metrics(dc).tmHeight);
    HDC right = ColourDc(200, 60);
    SelectObject(right, Font(-16));
    SetTextColor(right, RGB(255, 255, 255));
    SetBkMode(right, TRANSPARENT);
    RECT box{0, 0, 150, 20};
    // The text is far wider than the box and no DT_NOCLIP is given, so it must be cut at the
    // edges.
    DrawTextA(right, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", -1, &box, DT_SINGLELINE | DT_RIGHT);
    for (int y = 0; y < 60; ++y) {
        EXPECT_NE(GetPixel(right, 170, y), RGB(255, 255, 255)) << "clipped to the rectangle";
        // Column 20 lies inside the box from left to right, so white is allowed there above row 20
        // and fails the test from that row on.
        EXPECT_NE(GetPixel(right, 20, y + 0) == RGB(255, 255, 255) && y >= 20, true);
    }
}

TEST_F(Text, CodePage1252) {
    // Four bytes become nine: the letter stays one byte, the euro and trademark signs take three
    // each and the accented e takes two.
    EXPECT_EQ(platform::Cp1252ToUtf8("a\x80\xe9\x99", 4), "a\xe2\x82\xac\xc3\xa9\xe2\x84\xa2");
    HDC dc = ColourDc(10, 10);
    SelectObject(dc, Font(-16));
    EXPECT_GT(Width(dc, "\xe9"), 0);
}

// Draws the same picture with smooth drawing off and on, on a new DC each time, and compares each
// with its own golden file.
TEST_F(Text, GoldenPictures) {
    for (bool smooth : {false, true}) {
        platform::SetSmoothDrawing(smooth);
        HDC dc = ColourDc(320, 150, RGB(0, 0, 96));
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        SelectObject(dc, Font(16, "Arial"));
        // The lengths in these calls are counted by hand, so a changed text needs a changed
        // number.
        TextOutA(dc, 4, 2, "Arial 16: The quick brown fox jumps.", 36);
        SelectObject(dc, Font(-18, "Times New Roman", FW_BOLD));
        TextOutA(dc, 4, 22, "Times bold -18: Hamburgevons", 28);
        SelectObject(dc, Font(14, "Courier New"));
        TextOutA(dc, 4, 46, "Courier 14: 0123456789", 22);
        SelectObject(dc, static_cast<HFONT>(Keep(CreateFontA(20, 0, 0, 0, 400, 1, 1, 0, 0, 0, 0, 0, 0, "Arial"))));
        // Opaque for this line alone, so that the picture also shows how far the cell of slanted,
        // underlined text is filled.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(128, 0, 0));
        TextOutA(dc, 4, 64, "Italic underlined \xe9t\xe9", 21);
        SetBkMode(dc, TRANSPARENT);
        // 300 tenths are 30 degrees. The text rises to the right from its starting point near the
        // lower edge.
        SelectObject(dc, Font(-14, "Arial", FW_NORMAL, 300));
        TextOutA(dc, 200, 140, "escapement 30", 13);
        SelectObject(dc, Font(-13, "MS Sans Serif"));
        RECT r{4, 90, 190, 150};
        DrawTextA(dc, "DrawTextA wraps this paragraph between words, centred.", -1, &r, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
        EXPECT_TRUE(MatchesGolden(smooth ? "text-smooth" : "text-aliased", Pixels(dc, 320, 150), 320, 150, 16, 80));
    }
}

}  // namespace
}  // namespace vexa::testing
