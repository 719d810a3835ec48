// Saving screen areas and drawing DIBs, opaque and with a transparent colour, over a
// patterned screen.
#include "image/drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/dib.h"
#include "support/platform_fixture.h"

namespace {

using vexa::testing::PlatformTest;

// For x and y below 20 no two pixels share a colour: red rises in steps of 13 up to 247, and
// green, though it wraps after y = 15 (16 * 17 = 272 gives 16), still takes 20 different values. A
// picture drawn one pixel off therefore cannot pass for the right one.
COLORREF Pattern(int x, int y) { return RGB(x * 13 % 256, y * 17 % 256, (x ^ y) & 1 ? 40 : 220); }

class DrawingTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        dc = GetDC(0);
        Paint();
    }
    void Paint() {
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) SetPixel(dc, x, y, Pattern(x, y));
    }
    // The DC goes back while the platform is still up, so before the base class tears it down.
    void TearDown() override {
        ReleaseDC(0, dc);
        PlatformTest::TearDown();
    }
    // Expects the 20 x 20 patterned area to show `picture(x, y)` inside the picture's
    // rectangle at (left, top) of w x h, where it does not return CLR_INVALID, else the pattern.
    template <class F>
    void ExpectScreen(int left, int top, int w, int h, F picture, const char *what) {
        // Walks the whole area, not just the picture, so drawing outside the rectangle fails too.
        // Nothing beyond these 20 x 20 pixels is read. A mismatch in ASSERT_EQ leaves only this
        // function; the calling test carries on.
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                COLORREF expected = Pattern(x, y);
                if (x >= left && x < left + w && y >= top && y < top + h) {
                    // The callback gets coordinates counted from the picture's own top left
                    // corner: with the picture at (3, 5), screen pixel (4, 7) asks for picture(1,
                    // 2).
                    COLORREF p = picture(x - left, y - top);
                    if (p != CLR_INVALID) expected = p;
                }
                ASSERT_EQ(GetPixel(dc, x, y), expected) << what << " at " << x << "," << y;
            }
    }
    HDC dc = 0;
};

TEST_F(DrawingTest, OnlyTheTransparentColourShowsTheScreenThrough) {
    const COLORREF key = RGB(0, 255, 0);
    // Every third diagonal has the key colour. The other pixels have red 200 against the key's 0,
    // so none matches it by accident: (1, 2) lets the screen through, (1, 0) is RGB(200, 10, 0).
    auto colour = [&](LONG x, LONG y) -> COLORREF { return (x + y) % 3 == 0 ? key : RGB(200, 10 * x, 10 * y); };
    HGLOBAL h = CreateDib(8, 6, nullptr, 24);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    for (LONG y = 0; y < 6; y++)
        for (LONG x = 0; x < 8; x++) PutDibPixel(dib, x, y, (LONG)colour(x, y));
    ASSERT_EQ(ShowTransparentDib(dc, 0, dib, 3, 5, key), 1);
    ExpectScreen(
        3, 5, 8, 6, [&](int x, int y) { return colour(x, y) == key ? CLR_INVALID : colour(x, y); }, "24-bit");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DrawingTest, PalettedPicturesAreTransparentByTheFirstMatchingEntry) {
    BYTE palette[768] = {};
    for (int i = 0; i < 16; i++) {
        palette[3 * i] = (BYTE)(i * 16);
        palette[3 * i + 1] = 50;
        palette[3 * i + 2] = (BYTE)(255 - i);
    }
    // Entries 5 and 9 share the key colour: only index 5 is transparent.
    const COLORREF key = RGB(1, 2, 3);
    palette[15] = 1, palette[16] = 2, palette[17] = 3;
    palette[27] = 1, palette[28] = 2, palette[29] = 3;
    for (UINT bits : {4u, 8u}) {
        HGLOBAL h = CreateDib(7, 7, palette, bits);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
        // x + 2 * y reaches 18 and wraps at 16, so all 16 entries are used. Pixel (3, 1) has index
        // 5 and must show the screen; (3, 3) has index 9 and must be drawn, in the key colour
        // itself. The odd width makes a 4-bit row end in the middle of a byte.
        for (LONG y = 0; y < 7; y++)
            for (LONG x = 0; x < 7; x++) PutDibPixel(dib, x, y, (x + 2 * y) % 16);
        auto entry = [&](int i) { return RGB(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]); };
        ASSERT_EQ(ShowTransparentDib(dc, 0, dib, 2, 1, key), 1);
        ExpectScreen(
            2, 1, 7, 7,
            [&](int x, int y) {
                int i = (x + 2 * y) % 16;
                return i == 5 ? CLR_INVALID : entry(i);
            },
            "paletted");
        // A colour the table lacks: the whole picture is drawn.
        ASSERT_EQ(ShowTransparentDib(dc, 0, dib, 2, 1, RGB(9, 9, 9)), 1);
        // This picture went over the previous one without a repaint. That works because an opaque
        // draw covers all 49 pixels, including those that showed the screen before.
        ExpectScreen(
            2, 1, 7, 7, [&](int x, int y) { return entry((x + 2 * y) % 16); }, "no key");
        GlobalUnlock(h);
        GlobalFree(h);
        Paint();  // fresh pattern for the next depth
    }
}

TEST_F(DrawingTest, ShowTransparentDibRefusesWhatItCannotDraw) {
    HGLOBAL h = CreateDib(4, 4, nullptr, 24);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    EXPECT_EQ(ShowTransparentDib(0, 0, dib, 0, 0, 0), 0);
    // The DC is a real one from here on, so the depth alone is the reason for the second refusal.
    dib->biBitCount = 2;
    EXPECT_EQ(ShowTransparentDib(dc, 0, dib, 0, 0, 0), 0);
    // With an empty rectangle the callback is never called, and all 400 pixels must still hold the
    // pattern.
    ExpectScreen(
        0, 0, 0, 0, [](int, int) { return CLR_INVALID; }, "untouched");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DrawingTest, DrawBitmapDrawsThroughTheTableWithTheRasterOperation) {
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 1);
    HGLOBAL h = CreateDib(5, 3, palette, 4);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    // The 15 pixels take the indices 0 to 14, once each, so every pixel goes through a table entry
    // of its own.
    for (LONG y = 0; y < 3; y++)
        for (LONG x = 0; x < 5; x++) PutDibPixel(dib, x, y, x + 5 * y);
    GlobalUnlock(h);
    auto entry = [&](int i) { return RGB(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]); };
    DrawBitmap(dc, 4, 6, h, SRCCOPY);
    ExpectScreen(
        4, 6, 5, 3, [&](int x, int y) { return entry(x + 5 * y); }, "SRCCOPY");
    // NOTSRCCOPY writes the inverse of the source and ignores what is on the screen, so the first
    // draw need not be painted over. Black, for example, becomes 0xFFFFFF.
    DrawBitmap(dc, 4, 6, h, NOTSRCCOPY);
    ExpectScreen(
        4, 6, 5, 3, [&](int x, int y) { return entry(x + 5 * y) ^ 0xFFFFFF; }, "NOTSRCCOPY");
    DrawBitmap(dc, 0, 0, 0, SRCCOPY);
    auto *bad = (BITMAPINFOHEADER *)GlobalLock(h);
    // At 4 bits a row of 5000 pixels takes 2500 bytes, while the object was made for rows of 5
    // pixels.
    bad->biWidth = 5000;  // more than its object holds
    GlobalUnlock(h);
    DrawBitmap(dc, 0, 0, h, SRCCOPY);
    // The null handle and the overlong width were both aimed at (0, 0), where the pattern must
    // still stand; the inverted picture is left from the last draw that succeeded.
    ExpectScreen(
        4, 6, 5, 3, [&](int x, int y) { return entry(x + 5 * y) ^ 0xFFFFFF; }, "refused");
    GlobalFree(h);
}

TEST_F(DrawingTest, SavedScreenAreaIsClippedToTheDevice) {
    // The part left and above the screen is cut off: 15 x 10 becomes 10 x 8, and bitmap pixel (0,
    // 0) is screen pixel (0, 0), not the corner asked for.
    RECT corner{-5, -2, 10, 8};
    HBITMAP saved = CopyScreenToBitmap(dc, &corner);
    ASSERT_NE(saved, 0u);
    BITMAP info{};
    ASSERT_NE(GetObjectA(saved, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, 10);
    EXPECT_EQ(info.bmHeight, 8);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, saved);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 10; x++) ASSERT_EQ(GetPixel(memory, x, y), Pattern(x, y)) << x << "," << y;
    // GDI does not delete a bitmap that is selected into a DC, so the old one goes back in first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(saved);

    // On the 640 x 480 screen only 10 columns and 10 rows of this 70 x 30 area exist.
    RECT edge{630, 470, 700, 500};
    saved = CopyScreenToBitmap(dc, &edge);
    ASSERT_NE(saved, 0u);
    ASSERT_NE(GetObjectA(saved, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, 10);
    EXPECT_EQ(info.bmHeight, 10);
    DeleteObject(saved);

    // One has no width, the other starts right of the last column; both leave nothing to save.
    RECT empty{5, 5, 5, 9}, off{700, 0, 720, 10};
    EXPECT_EQ(CopyScreenToBitmap(dc, &empty), 0u);
    EXPECT_EQ(CopyScreenToBitmap(dc, &off), 0u);
}

}  // namespace

namespace {

class PaletteDisplayTest : public vexa::testing::PlatformTest {
protected:
    // Starts the platform itself instead of calling the base SetUp, because the 8-bit depth has to
    // be in the options at the start.
    void SetUp() override {
        vexa::platform::Options options;
        options.bits = 8;
        Start(options);
    }
};

TEST_F(PaletteDisplayTest, DrawBitmapShowsTheFixedPaletteColoursOnAPaletteDisplay) {
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 6);
    HGLOBAL h = CreateDib(16, 16, palette, 8);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    // Each index from 0 to 255 appears once, at (index % 16, index / 16), so entry 146 is read
    // back at (2, 9).
    for (LONG y = 0; y < 16; y++)
        for (LONG x = 0; x < 16; x++) PutDibPixel(dib, x, y, y * 16 + x);
    GlobalUnlock(h);
    HDC dc = GetDC(0);
    DrawBitmap(dc, 0, 0, h, SRCCOPY);
    for (int i : {0, 1, 4, 32, 146, 204, 255})
        EXPECT_EQ(GetPixel(dc, i % 16, i / 16), RGB(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2])) << i;
    ReleaseDC(0, dc);
    GlobalFree(h);
}

}  // namespace
