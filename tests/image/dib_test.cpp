// DIB layout, pixel primitives, fixed palettes, display depth and palette selection.
#include "image/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/platform_fixture.h"

namespace {

using vexa::testing::PlatformTest;

// Base of the tests that call CreateDib, GlobalAlloc or GetDC. AdjustDIBits, GetDefaultPalette and
// the globals are tested with plain TEST, without the platform fixture.
class DibTest : public PlatformTest {};

// The palette is 768 bytes, three per entry in the order red, green, blue. CreateDib takes this
// form and stores it as four-byte blue, green, red, 0 entries.
std::vector<BYTE> Kind6() {
    std::vector<BYTE> p(768);
    GetDefaultPalette(p.data(), nullptr, 6);
    return p;
}

// Depths are rounded up to the next stored one, so the cases sit on both sides of each step: 4
// stays 4 and 5 becomes 8, 24 stays 24 and 25 becomes 32. Zero does not count as the smallest
// depth; it gives 32.
TEST(AdjustDIBits, DepthsMapToTheFourStoredOnesAndThirtyTwo) {
    struct Case {
        UINT in, out;
    } cases[] = {{0, 32}, {1, 1},   {2, 4},   {3, 4},   {4, 4},   {5, 8},    {8, 8},
                 {9, 24}, {16, 24}, {24, 24}, {25, 32}, {32, 32}, {1000, 32}};
    for (const Case &c : cases) EXPECT_EQ(AdjustDIBits(c.in), c.out) << "bits " << c.in;
}

TEST_F(DibTest, NewEightBitDibHasFullTableAndPaddedRows) {
    std::vector<BYTE> palette = Kind6();
    HGLOBAL h = CreateDib(3, 2, palette.data(), 8);
    ASSERT_NE(h, 0u);
    // Header, then 256 table entries of 4 bytes, then the pixels. A row of 3 one-byte pixels is
    // padded to 4 bytes, so two rows take 8 and the object 40 + 1024 + 8 = 1072.
    EXPECT_EQ(GlobalSize(h), 40u + 256 * 4 + 8);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    EXPECT_EQ(dib->biSize, 40u);
    EXPECT_EQ(dib->biWidth, 3);
    EXPECT_EQ(dib->biHeight, 2);
    EXPECT_EQ(dib->biPlanes, 1);
    EXPECT_EQ(dib->biBitCount, 8);
    EXPECT_EQ(dib->biCompression, 0u);
    EXPECT_EQ(dib->biSizeImage, 8u);
    EXPECT_EQ(dib->biClrUsed, 256u);
    EXPECT_EQ(dib->biClrImportant, 256u);
    const RGBQUAD *table = (const RGBQUAD *)((BYTE *)dib + 40);
    // Entry 1 of kind 6 is (0, 0, 85): stored blue, green, red, 0.
    EXPECT_EQ(table[1].rgbBlue, 85);
    EXPECT_EQ(table[1].rgbGreen, 0);
    EXPECT_EQ(table[1].rgbRed, 0);
    EXPECT_EQ(table[32].rgbRed, 36);
    for (int i = 0; i < 8; i++) EXPECT_EQ(DibPixels(dib)[i], 0);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DibTest, NewDeepDibHasNoTable) {
    // The 16 bits asked for are rounded up to 24, which is the depth the header must then show.
    HGLOBAL h = CreateDib(3, 2, nullptr, 16);
    ASSERT_NE(h, 0u);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    EXPECT_EQ(dib->biBitCount, 24);
    EXPECT_EQ(dib->biClrUsed, 0u);
    EXPECT_EQ(dib->biSizeImage, 24u);  // rows of 9 bytes padded to 12
    EXPECT_EQ(GlobalSize(h), 40u + 24);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DibTest, CreateDibRefusesSizesNoDibCanHave) {
    EXPECT_EQ(CreateDib(0, 5, nullptr, 24), 0u);
    EXPECT_EQ(CreateDib(5, -1, nullptr, 24), 0u);
    // Both sides fit a LONG, but the pixels would take 100000 * 100000 * 3 = 30,000,000,000 bytes,
    // more than the 32-bit biSizeImage can hold.
    EXPECT_EQ(CreateDib(100000, 100000, nullptr, 24), 0u);
}

TEST_F(DibTest, PixelsRoundTripAtEveryDepth) {
    struct Case {
        UINT bits;
        LONG value;
        // A value too wide for the depth keeps its low bits only: 0x1C in 4 bits reads back as
        // 0xC, 0x1FF in 8 bits as 0xFF, 7 in 1 bit as 1.
        LONG readback;
    } cases[] = {{1, 1, 1},
                 {1, 7, 1},
                 {4, 0xB, 0xB},
                 {4, 0x1C, 0xC},
                 {8, 200, 200},
                 {8, 0x1FF, 0xFF},
                 {24, 0x00336699, 0x00336699}};
    for (const Case &c : cases) {
        HGLOBAL h = CreateDib(13, 3, nullptr, c.bits);
        ASSERT_NE(h, 0u);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
        // At 1 bit per pixel, 7 and 8 lie on either side of a byte boundary. At 4 bits, 0 and 1
        // share a byte, and 12, the last pixel of the odd width, has its byte's high half.
        for (LONG x : {0, 1, 7, 8, 12}) {
            PutDibPixel(dib, x, 1, c.value);
            EXPECT_EQ(GetDibPixel(dib, x, 1), c.readback) << "bits " << c.bits << " x " << x;
            // Neighbours stay untouched.
            if (x + 1 < 13 && x != 7) {
                EXPECT_EQ(GetDibPixel(dib, x + 1, 1), 0) << "bits " << c.bits << " x " << x;
            }
            // Clearing also has to work, and it leaves the row empty, so the neighbour check of
            // the next x starts from zeros.
            PutDibPixel(dib, x, 1, 0);
            EXPECT_EQ(GetDibPixel(dib, x, 1), 0);
        }
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

TEST_F(DibTest, PixelLayoutIsTopDownOverBottomUpRows) {
    HGLOBAL h = CreateDib(9, 2, nullptr, 1);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    BYTE *rows = DibPixels(dib);  // stride 4; stored row 0 is the bottom row
    PutDibPixel(dib, 0, 0, 1);    // top-left: stored row 1, most significant bit
    PutDibPixel(dib, 8, 1, 1);    // bottom row, ninth pixel: second byte, top bit
    EXPECT_EQ(rows[4], 0x80);
    EXPECT_EQ(rows[1], 0x80);
    EXPECT_EQ(rows[0], 0);
    GlobalUnlock(h);
    GlobalFree(h);

    h = CreateDib(2, 2, nullptr, 4);
    dib = (BITMAPINFOHEADER *)GlobalLock(h);
    // The high half of the byte is the left pixel. One byte of pixels is padded to 4, so the top
    // row starts at byte 4.
    DibPixels(dib)[4] = 0x5A;  // stored row 1 = top row
    EXPECT_EQ(GetDibPixel(dib, 0, 0), 5);
    EXPECT_EQ(GetDibPixel(dib, 1, 0), 0xA);
    GlobalUnlock(h);
    GlobalFree(h);

    h = CreateDib(2, 2, nullptr, 24);
    dib = (BITMAPINFOHEADER *)GlobalLock(h);
    // Pixel values carry red in the low byte, but the stored order is blue, green, red. The second
    // pixel starts at byte 3, which puts its red at byte 5.
    PutDibPixel(dib, 1, 1, 0xFF);  // pure red, bottom row (stored row 0), second pixel
    EXPECT_EQ(DibPixels(dib)[3], 0);
    EXPECT_EQ(DibPixels(dib)[4], 0);
    EXPECT_EQ(DibPixels(dib)[5], 255);
    DibPixels(dib)[8] = 1;  // stored row 1 begins at byte 8: top-left blue
    EXPECT_EQ(GetDibPixel(dib, 0, 0), 0x010000);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DibTest, OutsideAndNoPixelValuesReadMinusOneAndWriteNothing) {
    HGLOBAL h = CreateDib(4, 3, nullptr, 8);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    PutDibPixel(dib, 2, 2, 9);
    // -1 is the "no pixel" value that GetDibPixel returns outside the picture. Writing it back
    // must leave the 9 in place.
    PutDibPixel(dib, 2, 2, -1);
    EXPECT_EQ(GetDibPixel(dib, 2, 2), 9);
    struct {
        LONG x, y;
    } outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}};
    for (auto p : outside) {
        EXPECT_EQ(GetDibPixel(dib, p.x, p.y), -1) << p.x << "," << p.y;
        PutDibPixel(dib, p.x, p.y, 7);
    }
    // The 9 went to the bottom row, which is stored first, hence byte 2. Scanning every byte also
    // catches a write that strays into another row: (-1, 0) without a range check would be byte 7,
    // the end of the middle row.
    for (DWORD i = 0; i < dib->biSizeImage; i++) EXPECT_EQ(DibPixels(dib)[i], i == 2 ? 9 : 0) << i;
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DibTest, ThirtyTwoBitPixelsAreNotReadOrWritten) {
    HGLOBAL h = CreateDib(2, 2, nullptr, 32);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    // The answer is the same -1 as for a position outside the picture, although a 32-bit DIB can
    // be created.
    EXPECT_EQ(GetDibPixel(dib, 0, 0), -1);
    PutDibPixel(dib, 0, 0, 0x123456);
    for (int i = 0; i < 16; i++) EXPECT_EQ(DibPixels(dib)[i], 0);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DibTest, StrangersDibsWithUnknownDepthOrShortObjectsAreRefused) {
    // A header claiming depth 2 or 16, a negative height, or more pixels than its object holds.
    struct Case {
        WORD bits;
        LONG height;
        // Two cases have sound headers but too few bytes. At 8 bits, two rows of 2 pixels padded
        // to 4 need 8 bytes after the table, and only 4 are there. At 24 bits, 100 rows of 8 bytes
        // need 800, and the whole object has 200.
        SIZE_T size;
    } cases[] = {{2, 2, 4096}, {16, 2, 4096}, {8, -2, 4096}, {8, 2, 40 + 1024 + 4}, {24, 100, 200}};
    for (const Case &c : cases) {
        HGLOBAL h = GlobalAlloc(GHND, c.size);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
        dib->biSize = 40;
        dib->biWidth = 2;
        dib->biHeight = c.height;
        dib->biPlanes = 1;
        dib->biBitCount = c.bits;
        GlobalUnlock(h);
        // A marker value: after a refusal the caller's variable must still hold it.
        LONG w = -5;
        BYTE palette[768];
        EXPECT_EQ(GetBitmapDimensions(h, &w, nullptr, nullptr, palette), 0) << c.bits << " " << c.size;
        EXPECT_EQ(w, -5);
        EXPECT_EQ(LockDib(h), nullptr);
        // GetDibPixel and GetDibPalette get only the header pointer, so they are tried just where
        // the header itself shows the fault. In the 24-bit short object, the top row would start
        // at 40 + 99 * 8 = 832, far past its 200 bytes.
        if (c.bits == 2 || c.bits == 16 || c.height < 0) {
            dib = (BITMAPINFOHEADER *)GlobalLock(h);
            EXPECT_EQ(GetDibPixel(dib, 0, 0), -1);
            EXPECT_EQ(GetDibPalette(dib, palette), 0);
            GlobalUnlock(h);
        }
        GlobalFree(h);
    }
    EXPECT_EQ(GetBitmapDimensions(0, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(DibTest, DimensionsAndPaletteOfADib) {
    std::vector<BYTE> palette = Kind6();
    HGLOBAL h = CreateDib(7, 5, palette.data(), 4);
    LONG w = 0, ht = 0, bits = 0;
    // Filled with a non-zero value, so that the zeros expected after the 16 entries must have been
    // written by the call.
    std::vector<BYTE> got(768, 0xEE);
    ASSERT_EQ(GetBitmapDimensions(h, &w, &ht, &bits, got.data()), 1);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(ht, 5);
    EXPECT_EQ(bits, 4);
    EXPECT_EQ(std::memcmp(got.data(), palette.data(), 48), 0);
    for (int i = 48; i < 768; i++) ASSERT_EQ(got[i], 0) << i;  // cleared beyond the 16 entries
    // Every output is optional; with none given, the call still tells whether the handle holds a
    // usable DIB.
    EXPECT_EQ(GetBitmapDimensions(h, nullptr, nullptr, nullptr, nullptr), 1);
    GlobalFree(h);

    h = CreateDib(2, 2, nullptr, 24);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(h);
    std::fill(got.begin(), got.end(), 0xEE);
    // A 24-bit DIB has no table, so the count is 0, yet the buffer is cleared from first byte to
    // last.
    EXPECT_EQ(GetDibPalette(dib, got.data()), 0);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[767], 0);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GetDefaultPalette, KindsGiveTheirCountsDepthsAndEntries) {
    struct Entry {
        int index;
        BYTE r, g, b;
    };
    struct Case {
        int kind;
        int colours;
        // Bits needed to number the colours, not a DIB depth: kind 2 gives 5 for its 32 colours,
        // which AdjustDIBits would turn into 8.
        LONG bits;
        // A few telling entries per kind. In kind 6 the index holds three bits of red, three of
        // green and two of blue: 146 is 100 100 10, so levels 4, 4 and 2 give (144, 144, 170).
        // Entry 204 of kind -1 fits the same layout: levels 6, 3 and 0 give (216, 108, 0). Some
        // entries lie just past the count and must be black.
        std::vector<Entry> entries;
    } cases[] = {
        {0, 2, 1, {{0, 0, 0, 0}, {1, 255, 255, 255}, {2, 0, 0, 0}}},
        {1, 16, 4, {{1, 128, 0, 0}, {8, 192, 192, 192}, {11, 255, 255, 0}, {15, 255, 255, 255}}},
        {2, 32, 5, {{1, 0, 0, 255}, {8, 85, 0, 0}, {31, 255, 255, 255}, {32, 0, 0, 0}}},
        {3, 64, 6, {{1, 0, 0, 85}, {4, 0, 85, 0}, {16, 85, 0, 0}, {63, 255, 255, 255}}},
        {4, 128, 7, {{4, 0, 36, 0}, {28, 0, 255, 0}, {32, 85, 0, 0}, {127, 255, 255, 255}}},
        {5, 216, 8, {{0, 0, 0, 0}, {100, 0, 0, 0}, {215, 0, 0, 0}}},
        {6, 256, 8, {{1, 0, 0, 85}, {4, 0, 36, 0}, {32, 36, 0, 0}, {146, 144, 144, 170}, {255, 255, 255, 255}}},
        {7, 256, 8, {{255, 0, 0, 0}}},
        {8, 256, 8, {{0, 0, 0, 0}, {128, 128, 128, 128}, {255, 255, 255, 255}}},
        {12, 256, 8, {{1, 0, 0, 85}, {32, 36, 0, 0}, {255, 255, 255, 255}}},
        {-1, 256, 8, {{204, 216, 108, 0}}},
    };
    for (const Case &c : cases) {
        std::vector<BYTE> p(768, 0xEE);
        LONG bits = 0;
        EXPECT_EQ(GetDefaultPalette(p.data(), &bits, c.kind), c.colours) << "kind " << c.kind;
        EXPECT_EQ(bits, c.bits) << "kind " << c.kind;
        for (const Entry &e : c.entries) {
            EXPECT_EQ(p[3 * e.index], e.r) << "kind " << c.kind << " entry " << e.index;
            EXPECT_EQ(p[3 * e.index + 1], e.g) << "kind " << c.kind << " entry " << e.index;
            EXPECT_EQ(p[3 * e.index + 2], e.b) << "kind " << c.kind << " entry " << e.index;
        }
        for (int i = 3 * c.colours; i < 768; i++) ASSERT_EQ(p[i], 0) << "kind " << c.kind << " byte " << i;
        // With no buffers the call still returns the number of colours.
        EXPECT_EQ(GetDefaultPalette(nullptr, nullptr, c.kind), c.colours);
    }
}

TEST(Globals, MaskTableAndDepthBeforeStartUp) {
    // Element i is 0x80 shifted right by i: the leftmost of eight pixels is the top bit, as in the
    // one-bit layout test above.
    const BYTE expected[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(masktable, expected, 8), 0);
    EXPECT_EQ(devicebits, 24);
}

class DisplayBitsTest : public PlatformTest {
protected:
    // Left empty so that the platform is not started with default options; the test starts it
    // itself, once for each display depth.
    void SetUp() override {}
};

TEST_F(DisplayBitsTest, DeepDisplaysReportTwentyFour) {
    struct Case {
        int bits, reported;
    } cases[] = {{8, 8}, {16, 24}, {24, 24}, {32, 24}};
    for (const Case &c : cases) {
        vexa::platform::Options options;
        options.bits = c.bits;
        Start(options);
        // Unlike AdjustDIBits, which keeps 32, this reports 24 for a 32-bit display.
        EXPECT_EQ(GetDisplayBits(), c.reported) << "display bits " << c.bits;
        vexa::platform::Shutdown();
    }
    Start(vexa::platform::Options{});  // TearDown shuts down once more
}

TEST_F(DibTest, RealizedPaletteIsRaisedToFullSizeAndUndone) {
    std::vector<BYTE> palette(768, 0);
    // Greys from 1 to 216, none of them black, so entry 215 must read 216 and the zeros after it
    // can only be the filling.
    for (int i = 0; i < 216; i++) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (BYTE)(i + 1);
    HDC dc = GetDC(0);
    PALSTATE state;
    ASSERT_EQ(RealizeWindowPalette(dc, &state, palette.data(), 216), 1);
    ASSERT_NE(state.hpalette, 0u);
    ASSERT_NE(state.logpalette, nullptr);
    EXPECT_EQ(state.logpalette->palVersion, 0x300);
    EXPECT_EQ(state.logpalette->palNumEntries, 256);
    PALETTEENTRY entries[256];
    EXPECT_EQ(GetPaletteEntries(state.hpalette, 0, 256, entries), 256u);
    EXPECT_EQ(entries[215].peRed, 216);
    for (int i = 216; i < 256; i++) EXPECT_EQ(entries[i].peRed | entries[i].peGreen | entries[i].peBlue, 0) << i;
    // Undoing must also reset the fields of the state, which is then used again for the counts
    // below.
    UnrealizeWindowPalette(dc, &state);
    EXPECT_EQ(state.hpalette, 0u);
    EXPECT_EQ(state.holdpalette, 0u);
    EXPECT_EQ(state.logpalette, nullptr);

    struct Case {
        // Sizes asked for and sizes made: 2 to 16 colours get 16 entries, 17 to 256 get 256, while
        // 0 and 1 stay as they are. Even with 0 colours a logical palette is made, since its entry
        // count is read.
        int count, entries;
    } counts[] = {{0, 0}, {1, 1}, {2, 16}, {16, 16}, {17, 256}, {256, 256}};
    for (const Case &c : counts) {
        ASSERT_EQ(RealizeWindowPalette(dc, &state, palette.data(), c.count), 1);
        EXPECT_EQ(state.logpalette->palNumEntries, c.entries) << c.count;
        UnrealizeWindowPalette(dc, &state);
    }
    // A deep picture needs no palette: nothing is made.
    ASSERT_EQ(RealizeWindowPalette(dc, &state, palette.data(), 257), 1);
    EXPECT_EQ(state.hpalette, 0u);
    EXPECT_EQ(state.logpalette, nullptr);
    UnrealizeWindowPalette(dc, &state);
    // Neither this call nor the one before it has a palette to undo, and this one has no device
    // context either; both only have to return.
    UnrealizeWindowPalette(0, &state);
    ReleaseDC(0, dc);
}

}  // namespace
