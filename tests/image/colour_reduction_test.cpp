// Dithering and remapping to the fixed palette, against figures worked out by hand and a
// whole-picture model of the diffusion rules.
#include "image/colour_reduction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dib.h"
#include "support/platform_fixture.h"

namespace {

using vexa::testing::PlatformTest;

class ReductionTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        GetDefaultPalette(fixed, nullptr, 6);
    }
    // A picture of the given depth whose pixels come from `pixel(x, y)` (top-down).
    template <class F>
    HGLOBAL Picture(LONG w, LONG h, UINT bits, const BYTE *palette, F pixel) {
        HGLOBAL handle = CreateDib(w, h, palette, bits);
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(handle);
        for (LONG y = 0; y < h; y++)
            for (LONG x = 0; x < w; x++) PutDibPixel(dib, x, y, pixel(x, y));
        GlobalUnlock(handle);
        return handle;
    }
    static std::vector<LONG> Pixels(HGLOBAL handle) {
        auto *dib = (BITMAPINFOHEADER *)GlobalLock(handle);
        std::vector<LONG> out;
        for (LONG y = 0; y < dib->biHeight; y++)
            for (LONG x = 0; x < dib->biWidth; x++) out.push_back(GetDibPixel(dib, x, y));
        GlobalUnlock(handle);
        return out;
    }
    BYTE fixed[768];
};

TEST_F(ReductionTest, FindPaletteColourPrefersExactThenWeightedNearest) {
    struct Case {
        int r, g, b, index;
    } cases[] = {{10, 20, 30, 4}, {0, 0, 86, 1}, {255, 255, 255, 255}, {0, 0, 0, 0}, {144, 144, 170, 146}};
    for (const Case &c : cases)
        EXPECT_EQ(FindPaletteColour(c.r, c.g, c.b, fixed, 256), c.index) << c.r << "," << c.g << "," << c.b;
    // Only the first `count` entries are searched.
    EXPECT_EQ(FindPaletteColour(255, 255, 255, fixed, 4), 3);
    // Equal distances: the first candidate wins; green weighs 4, red 3.
    BYTE palette[768] = {};
    palette[0] = 10;  // entry 0 (10, 0, 0): distance from (20, 0, 0) is 3 * 100 = 300
    palette[3] = 30;  // entry 1 (30, 0, 0): also 300
    EXPECT_EQ(FindPaletteColour(20, 0, 0, palette, 2), 0);
    palette[6] = 20;
    palette[7] = 9;  // entry 2 (20, 9, 0): 4 * 81 = 324, not better
    EXPECT_EQ(FindPaletteColour(20, 0, 0, palette, 3), 0);
    palette[7] = 8;  // (20, 8, 0): 4 * 64 = 256, better
    EXPECT_EQ(FindPaletteColour(20, 0, 0, palette, 3), 2);
}

TEST_F(ReductionTest, DitherOfGreyFollowsTheWorkedFigures) {
    // (128, 128, 128) -> 146 = (144, 144, 170); the errors -16, -16, -42 give the right
    // pixel -7, -7, -19 (shifts round down). The right pixel sits on band edges so that
    // anything else shows: (103, 103, 146) - (7, 7, 19) = (96, 96, 127) -> 109, where -8 on
    // red would give band 64 and -18 (rounding toward zero) on blue band 2.
    HGLOBAL row = Picture(2, 1, 24, nullptr, [](LONG x, LONG) { return x == 0 ? 0x808080 : (LONG)RGB(103, 103, 146); });
    HGLOBAL one = DitherDib(row, fixed, 8, 0);
    ASSERT_NE(one, 0u);
    EXPECT_EQ(Pixels(one), (std::vector<LONG>{146, 109}));
    GlobalFree(one);
    GlobalFree(row);

    // Two rows, processed bottom row first (worked by hand from the diffusion rules).
    HGLOBAL grey = Picture(2, 2, 24, nullptr, [](LONG, LONG) { return 0x808080; });
    HGLOBAL two = DitherDib(grey, fixed, 8, 0);
    ASSERT_NE(two, 0u);
    EXPECT_EQ(Pixels(two), (std::vector<LONG>{109, 146, 146, 109}));
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(two);
    EXPECT_EQ(dib->biBitCount, 8);
    EXPECT_EQ(std::memcmp((BYTE *)dib + 40 + 146 * 4, "\xAA\x90\x90\x00", 4), 0);  // table of the target palette
    GlobalUnlock(two);
    GlobalFree(two);
    GlobalFree(grey);
}

// The diffusion rules over a whole picture, with full-size error planes.
std::vector<LONG> ModelDither(const std::vector<int> &rgb, LONG w, LONG h, const BYTE *palette) {
    std::vector<int> err(rgb.size() + 3 * (std::size_t)w, 0);
    std::vector<LONG> stored((std::size_t)w * h);
    for (LONG row = 0; row < h; row++) {  // stored order: row 0 is the bottom of the picture
        for (LONG x = 0; x < w; x++) {
            int v[3];
            for (int c = 0; c < 3; c++) {
                int s = rgb[((std::size_t)row * w + x) * 3 + c] + err[((std::size_t)row * w + x) * 3 + c];
                v[c] = s < 0 ? 0 : s > 255 ? 255 : s;
            }
            int index = (v[0] & 0xE0) | ((v[1] >> 3) & 0x1C) | (v[2] >> 6);
            stored[(std::size_t)row * w + x] = index;
            for (int c = 0; c < 3; c++) {
                int e = v[c] - palette[3 * index + c];
                auto at = [&](LONG r, LONG xx) -> int & { return err[((std::size_t)r * w + xx) * 3 + c]; };
                if (x + 1 < w) at(row, x + 1) += (7 * e) >> 4;
                if (row + 1 < h) {
                    if (x >= 1) at(row + 1, x - 1) += (3 * e) >> 4;
                    if (x + 1 < w) at(row + 1, x + 1) += e >> 4;
                    at(row + 1, x) += (5 * e) >> 4;
                }
            }
        }
    }
    std::vector<LONG> topdown;
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) topdown.push_back(stored[(std::size_t)(h - 1 - y) * w + x]);
    return topdown;
}

TEST_F(ReductionTest, DitherMatchesTheModelAtEveryDepth) {
    const LONG w = 37, h = 23;
    BYTE table[768];
    for (int i = 0; i < 768; i++) table[i] = (BYTE)(i * 97 + 13);
    DWORD seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    struct Case {
        UINT bits;
    } cases[] = {{4}, {8}, {24}};
    for (const Case &c : cases) {
        std::vector<LONG> values((std::size_t)w * h);
        for (LONG &v : values) v = (LONG)(c.bits == 24 ? next() : next() % (1u << c.bits));
        HGLOBAL picture = Picture(w, h, c.bits, table, [&](LONG x, LONG y) { return values[(std::size_t)y * w + x]; });
        // The model's input: the picture as red, green, blue in stored order.
        std::vector<int> rgb;
        for (LONG row = 0; row < h; row++)
            for (LONG x = 0; x < w; x++) {
                LONG v = values[(std::size_t)(h - 1 - row) * w + x];
                if (c.bits == 24) {
                    rgb.insert(rgb.end(), {(int)(v & 0xFF), (int)((v >> 8) & 0xFF), (int)((v >> 16) & 0xFF)});
                } else {
                    rgb.insert(rgb.end(), {table[3 * v], table[3 * v + 1], table[3 * v + 2]});
                }
            }
        std::vector<BYTE> before(GlobalSize(picture));
        std::memcpy(before.data(), GlobalLock(picture), before.size());
        GlobalUnlock(picture);
        HGLOBAL result = DitherDib(picture, fixed, 8, 0);
        ASSERT_NE(result, 0u) << c.bits;
        EXPECT_EQ(Pixels(result), ModelDither(rgb, w, h, fixed)) << "bits " << c.bits;
        EXPECT_EQ(std::memcmp(before.data(), GlobalLock(picture), before.size()), 0) << "source changed";
        GlobalUnlock(picture);
        GlobalFree(result);
        GlobalFree(picture);
    }
}

TEST_F(ReductionTest, ReductionsRefuseWhatTheyCannotReduce) {
    HGLOBAL mono = Picture(8, 2, 1, nullptr, [](LONG x, LONG) { return x & 1; });
    EXPECT_EQ(DitherDib(mono, fixed, 8, 0), 0u);
    HGLOBAL deep = Picture(4, 4, 24, nullptr, [](LONG, LONG) { return 0x123456; });
    EXPECT_EQ(DitherDib(deep, fixed, 4, 0), 0u);  // only 8-bit targets
    EXPECT_EQ(RemapDib(deep, fixed, 4, 0), 0u);
    EXPECT_EQ(DitherDib(0, fixed, 8, 0), 0u);
    EXPECT_EQ(RemapDib(0, fixed, 8, 0), 0u);
    // A header promising more rows than its object holds.
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(deep);
    dib->biHeight = 400;
    GlobalUnlock(deep);
    EXPECT_EQ(DitherDib(deep, fixed, 8, 0), 0u);
    EXPECT_EQ(RemapDib(deep, fixed, 8, 0), 0u);
    GlobalFree(deep);
    GlobalFree(mono);
}

TEST_F(ReductionTest, RemapQuantisesByBandsAndMapsTables) {
    // 24 bits: bit masks, no search.
    HGLOBAL deep = Picture(3, 1, 24, nullptr, [](LONG x, LONG) {
        return x == 0 ? (LONG)RGB(200, 100, 50) : x == 1 ? (LONG)RGB(10, 20, 30) : (LONG)RGB(255, 255, 255);
    });
    HGLOBAL result = RemapDib(deep, fixed, 8, 0);
    ASSERT_NE(result, 0u);
    EXPECT_EQ(Pixels(result), (std::vector<LONG>{204, 0, 255}));  // (10,20,30) is in the bands of entry 0
    GlobalFree(result);
    GlobalFree(deep);

    // 1 bit: set bits are 255, clear ones 0, whatever the picture's own two colours.
    BYTE reds[768] = {255, 0, 0, 200, 0, 0};
    HGLOBAL mono = Picture(10, 3, 1, reds, [](LONG x, LONG y) { return (x + y) % 3 == 0; });
    result = RemapDib(mono, fixed, 8, 0);
    ASSERT_NE(result, 0u);
    std::vector<LONG> got = Pixels(result);
    for (std::size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], ((i % 10) + i / 10) % 3 == 0 ? 255 : 0) << i;
    GlobalFree(result);
    GlobalFree(mono);

    // 4 bits: each table entry goes to its nearest fixed colour.
    BYTE table[768] = {10, 20, 30, 0, 0, 86, 255, 255, 255, 200, 100, 50};
    HGLOBAL four = Picture(4, 1, 4, table, [](LONG x, LONG) { return x; });
    result = RemapDib(four, fixed, 8, 0);
    ASSERT_NE(result, 0u);
    EXPECT_EQ(Pixels(result)[0], 4);
    EXPECT_EQ(Pixels(result)[1], 1);
    EXPECT_EQ(Pixels(result)[2], 255);
    EXPECT_EQ(Pixels(result)[3], FindPaletteColour(200, 100, 50, fixed, 256));
    GlobalFree(result);
    GlobalFree(four);

    // 8 bits with the fixed palette as its table: indices unchanged.
    HGLOBAL eight = Picture(16, 16, 8, fixed, [](LONG x, LONG y) { return y * 16 + x; });
    result = RemapDib(eight, fixed, 8, 0);
    ASSERT_NE(result, 0u);
    EXPECT_EQ(Pixels(result), Pixels(eight));
    GlobalFree(result);
    GlobalFree(eight);
}

}  // namespace
