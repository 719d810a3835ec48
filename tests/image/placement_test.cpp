// Placement by anchor and offsets, cropping and copying of DIBs.
#include "image/placement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dib.h"
#include "support/platform_fixture.h"

namespace {

using vexa::testing::PlatformTest;

class PlacementTest : public PlatformTest {
protected:
    // The caller owns the DIB in hdata and frees it after use. Its pixels are never set, as
    // placement depends only on the size.
    BLOCK Picture(LONG w, LONG h, LONG anchor, LONG xoffset, LONG yoffset) {
        BLOCK block{};
        block.type = TAG_IMAG;
        block.hdata = CreateDib(w, h, nullptr, 24);
        block.imag.anchor = anchor;
        block.imag.xoffset = xoffset;
        block.imag.yoffset = yoffset;
        return block;
    }
};

TEST_F(PlacementTest, PicturesGoByAnchorAndStayOnTheScreen) {
    // The screen is 640 x 480. Anchors 1 to 4 are the top left, top right, bottom left and bottom
    // right corners; other values, here 0, 9 and -1, centre the picture. The right and bottom
    // anchors keep 2 pixels free: 640 - 100 - 2 = 538. Offsets are added next, and the result is
    // then held on the screen: 538 + 10 = 548 comes back to 540. The lower limit of 0 applies
    // before the upper one, so a picture 700 wide ends at 640 - 700 = -60 and shows its right
    // part.
    struct Case {
        LONG w, h, anchor, xoffset, yoffset, x, y;
    } cases[] = {
        {100, 50, 4, 0, 0, 538, 428},   {100, 50, 0, 0, 0, 270, 215}, {100, 50, 9, 0, 0, 270, 215},
        {100, 50, -1, 5, -5, 275, 210}, {100, 50, 1, 10, 20, 10, 20}, {100, 50, 2, 0, 7, 538, 7},
        {100, 50, 3, 4, 0, 4, 428},     {100, 50, 1, -20, -1, 0, 0},  {100, 50, 1, 600, 0, 540, 0},
        {100, 50, 4, 10, 10, 540, 430}, {101, 51, 0, 0, 0, 270, 215}, {700, 50, 1, 0, 0, -60, 0},
    };
    for (const Case &c : cases) {
        BLOCK block = Picture(c.w, c.h, c.anchor, c.xoffset, c.yoffset);
        // -99 is no expected result, so an output that was not written shows up.
        LONG x = -99, y = -99;
        EXPECT_EQ(GetImageOrigin(&x, &y, &block), 1);
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h << " anchor " << c.anchor << " offsets " << c.xoffset << ","
                          << c.yoffset;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h << " anchor " << c.anchor << " offsets " << c.xoffset << ","
                          << c.yoffset;
        GlobalFree(block.hdata);
    }
}

TEST_F(PlacementTest, HalvesAreTakenSeparately) {
    // The screen width is fixed when the platform starts, so the session is ended and a new one
    // started with 641.
    vexa::platform::Shutdown();
    vexa::platform::Options options;
    options.screen_width = 641;
    Start(options);
    BLOCK block = Picture(101, 10, 0, 0, 0);
    LONG x, y;
    ASSERT_EQ(GetImageOrigin(&x, &y, &block), 1);
    EXPECT_EQ(x, 270);  // 320 - 50, not (641 - 101) / 2
    GlobalFree(block.hdata);
}

TEST_F(PlacementTest, OtherBlocksAndBadPicturesHaveNoOrigin) {
    BLOCK block = Picture(10, 10, 1, 5, 5);
    block.type = TAG_TEXT;
    // Anchor 1 with offsets of 5 would give (5, 5), and the outputs start at 7. Zeros therefore
    // prove that a refusal clears them.
    LONG x = 7, y = 7;
    EXPECT_EQ(GetImageOrigin(&x, &y, &block), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The type is valid again, so only the depth of 3, written into the header below, can cause
    // the second refusal.
    block.type = TAG_IMAG;
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(block.hdata);
    dib->biBitCount = 3;
    GlobalUnlock(block.hdata);
    x = y = 7;
    EXPECT_EQ(GetImageOrigin(&x, &y, &block), 0);
    EXPECT_EQ(x, 0);
    GlobalFree(block.hdata);
}

TEST_F(PlacementTest, TextPagesGoByAnchorMarginAndLayout) {
    // Right and bottom anchors take off the margin and 2 more pixels: 640 - 200 - 8 - 2 = 430.
    // Layouts 1 and 3 drop the left margin but keep the top one. A centred page ignores the margin
    // and halves screen and page separately: 320 - 100 + 3 = 223 for a width of 201. The last two
    // rows show the limits: -50 becomes 0, 600 becomes 480 - 100 = 380, and 438 + 50 becomes 440.
    struct Case {
        LONG anchor, layout, margin, xoffset, yoffset, w, h, x, y;
    } cases[] = {
        {1, 0, 8, 0, 0, 200, 100, 8, 8},       {1, 1, 8, 0, 0, 200, 100, 0, 8},
        {1, 3, 8, 0, 0, 200, 100, 0, 8},       {1, 2, 8, 0, 0, 200, 100, 8, 8},
        {2, 0, 8, 0, 0, 200, 100, 430, 8},     {3, 0, 8, 0, 0, 200, 100, 8, 370},
        {4, 0, 8, 0, 0, 200, 100, 430, 370},   {0, 0, 8, 3, 4, 201, 101, 223, 194},
        {1, 0, 0, -50, 600, 200, 100, 0, 380}, {4, 0, 0, 50, 0, 200, 100, 440, 378},
    };
    for (const Case &c : cases) {
        BLOCK block{};
        block.type = TAG_TEXT;
        block.text.anchor = c.anchor;
        block.text.layout = c.layout;
        block.text.margin = c.margin;
        block.text.xoffset = c.xoffset;
        block.text.yoffset = c.yoffset;
        STATUS status{};
        // The rectangle starts at (10, 20) rather than at 0 to show that only its size counts, not
        // its position.
        status.textrect = RECT{10, 20, 10 + c.w, 20 + c.h};
        LONG x = -99, y = -99;
        EXPECT_EQ(GetTextOrigin(&x, &y, &block, &status), 1);
        EXPECT_EQ(x, c.x) << "anchor " << c.anchor << " layout " << c.layout;
        EXPECT_EQ(y, c.y) << "anchor " << c.anchor << " layout " << c.layout;
    }
    BLOCK picture{};
    picture.type = TAG_IMAG;
    STATUS status{};
    LONG x = 1, y = 1;
    EXPECT_EQ(GetTextOrigin(&x, &y, &picture, &status), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(RectSize, WidthAndDepth) {
    // The right and bottom edges are exclusive, so 3 to 10 is 7 wide, with no 1 added.
    RECT r{3, 4, 10, 20};
    EXPECT_EQ(RectWidth(&r), 7);
    EXPECT_EQ(RectDepth(&r), 16);
}

class CropTest : public PlatformTest {};

TEST_F(CropTest, CropKeepsDepthAndPaletteAndLeavesOutsideZero) {
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 1);
    for (UINT bits : {1u, 4u, 8u, 24u}) {
        HGLOBAL source = CreateDib(5, 4, palette, bits);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(source);
        // Counting starts at 1 so that source pixel (0, 0) is non-zero at every depth and cannot
        // be taken for the zero fill outside the source. At 24 bits the largest value is 20 *
        // 0x010203, whose bytes 20, 40 and 60 do not carry into each other.
        auto value = [&](LONG x, LONG y) -> LONG {
            LONG v = y * 5 + x + 1;
            return bits == 1 ? v & 1 : bits == 4 ? v & 0xF : bits == 8 ? v : v * 0x010203;
        };
        for (LONG y = 0; y < 4; y++)
            for (LONG x = 0; x < 5; x++) PutDibPixel(dib, x, y, value(x, y));
        GlobalUnlock(source);
        RECT rect{2, 1, 7, 3};  // reaches two pixels past the right edge
        HGLOBAL crop = CropImage(source, &rect);
        ASSERT_NE(crop, 0u) << bits;
        LONG w, h, b;
        BYTE got[768];
        ASSERT_EQ(GetBitmapDimensions(crop, &w, &h, &b, got), 1);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(b, (LONG)bits);
        if (bits <= 8) {
            // The table has 2^bits entries of 3 bytes: 6, 48 or 768 bytes. A 24-bit picture has
            // none, so nothing is compared there.
            EXPECT_EQ(std::memcmp(got, palette, 3u << bits), 0);
        }
        auto *c = (BITMAPINFOHEADER *)GlobalLock(crop);
        // The crop keeps the size asked for. Its columns 0 to 2 come from source columns 2 to 4,
        // and columns 3 and 4 lie past the edge.
        for (LONG y = 0; y < 2; y++)
            for (LONG x = 0; x < 5; x++)
                EXPECT_EQ(GetDibPixel(c, x, y), x < 3 ? value(x + 2, y + 1) : 0) << bits << " at " << x << "," << y;
        GlobalUnlock(crop);
        GlobalFree(crop);

        // In this 2 x 2 crop only pixel (1, 1) falls on the source, at its (0, 0).
        RECT before{-1, -1, 1, 1};  // above and left of the source
        crop = CropImage(source, &before);
        c = (BITMAPINFOHEADER *)GlobalLock(crop);
        EXPECT_EQ(GetDibPixel(c, 0, 0), 0);
        EXPECT_EQ(GetDibPixel(c, 1, 1), value(0, 0));
        GlobalUnlock(crop);
        GlobalFree(crop);

        RECT empty{2, 2, 2, 3};
        EXPECT_EQ(CropImage(source, &empty), 0u);
        GlobalFree(source);
    }
    RECT rect{0, 0, 1, 1};
    EXPECT_EQ(CropImage(0, &rect), 0u);
}

TEST_F(CropTest, CopyIsByteForByte) {
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 6);
    for (UINT bits : {1u, 4u, 8u, 24u}) {
        HGLOBAL source = CreateDib(7, 3, palette, bits);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(source);
        // Fills the whole image size, so the padding that brings each row to a multiple of 4 bytes
        // is compared as well: at 24 bits a row has 21 bytes of pixels and 3 of padding.
        for (DWORD i = 0; i < dib->biSizeImage; i++) DibPixels(dib)[i] = (BYTE)(i * 37 + 1);
        HGLOBAL copy = CopyBitmapToHandle(dib);
        ASSERT_NE(copy, 0u);
        // Equal sizes are required first, since the comparison below reads that many bytes from
        // both objects: header, colour table and pixels.
        ASSERT_EQ(GlobalSize(copy), GlobalSize(source));
        EXPECT_EQ(std::memcmp(GlobalLock(copy), dib, GlobalSize(source)), 0) << bits;
        GlobalUnlock(copy);
        GlobalFree(copy);
        dib->biBitCount = 16;  // no such depth here: refused
        EXPECT_EQ(CopyBitmapToHandle(dib), 0u);
        GlobalUnlock(source);
        GlobalFree(source);
    }
}

}  // namespace
