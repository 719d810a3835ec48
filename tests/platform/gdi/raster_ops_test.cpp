// BitBlt and PatBlt: every raster operation the system uses as a table of pixel cases, the
// monochrome/colour conversions, overlapping copies and clipping.
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/gdi/gdi_fixture.h"
#include "platform/screen.h"

namespace vexa::testing {
namespace {

struct RopCase {
    const char *name;
    DWORD rop;
    COLORREF src, dst, brush, expected;
};

class RasterOps : public GdiTest {};

TEST_F(RasterOps, EveryOperationOnColourPixels) {
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, RGB(0x12, 0x34, 0x56), RGB(0xF0, 0x0F, 0xAA), 0, RGB(0x12, 0x34, 0x56)},
        {"SRCAND", SRCAND, RGB(0xF0, 0x3C, 0xFF), RGB(0x0F, 0xFF, 0x55), 0, RGB(0x00, 0x3C, 0x55)},
        {"SRCPAINT", SRCPAINT, RGB(0xF0, 0x3C, 0x00), RGB(0x0F, 0x03, 0x55), 0, RGB(0xFF, 0x3F, 0x55)},
        {"SRCINVERT", SRCINVERT, RGB(0xFF, 0x0F, 0x00), RGB(0x0F, 0xFF, 0x55), 0, RGB(0xF0, 0xF0, 0x55)},
        {"NOTSRCCOPY", NOTSRCCOPY, RGB(0x12, 0x34, 0x56), RGB(1, 2, 3), 0, RGB(0xED, 0xCB, 0xA9)},
        {"DSTINVERT", DSTINVERT, RGB(9, 9, 9), RGB(0x12, 0x34, 0x56), 0, RGB(0xED, 0xCB, 0xA9)},
        {"BLACKNESS", BLACKNESS, RGB(9, 9, 9), RGB(0x12, 0x34, 0x56), 0, RGB(0, 0, 0)},
        {"WHITENESS", WHITENESS, RGB(9, 9, 9), RGB(0x12, 0x34, 0x56), 0, RGB(255, 255, 255)},
        {"PATCOPY", PATCOPY, RGB(9, 9, 9), RGB(0x12, 0x34, 0x56), RGB(0x80, 0x40, 0x20), RGB(0x80, 0x40, 0x20)},
        {"PATINVERT", PATINVERT, RGB(9, 9, 9), RGB(0xFF, 0x00, 0x0F), RGB(0x0F, 0x0F, 0x0F), RGB(0xF0, 0x0F, 0x00)},
        {"MERGECOPY", MERGECOPY, RGB(0xF0, 0xFF, 0), RGB(1, 2, 3), RGB(0x3C, 0x0F, 0xFF), RGB(0x30, 0x0F, 0)},
        {"SRCERASE", SRCERASE, RGB(0xFF, 0xF0, 0), RGB(0x0F, 0x3C, 0xFF), 0, RGB(0xF0, 0xC0, 0)},
    };
    for (const RopCase &c : cases) {
        HDC src = ColourDc(4, 2, c.src), dst = ColourDc(4, 2, c.dst);
        HBRUSH brush = CreateSolidBrush(c.brush);
        HGDIOBJ old = SelectObject(dst, brush);
        EXPECT_TRUE(BitBlt(dst, 1, 0, 2, 2, src, 0, 0, c.rop)) << c.name;
        SelectObject(dst, old);
        DeleteObject(brush);
        EXPECT_EQ(GetPixel(dst, 1, 1), c.expected) << c.name << " got " << std::hex << GetPixel(dst, 1, 1);
        EXPECT_EQ(GetPixel(dst, 0, 0), c.dst) << c.name << " must not touch pixels outside";
        EXPECT_EQ(GetPixel(dst, 3, 0), c.dst) << c.name;
    }
}

TEST_F(RasterOps, MonochromeSourceTakesTheDestinationsTextAndBackgroundColours) {
    HDC mono = MonoDc(2, 1);
    SetPixel(mono, 1, 0, RGB(255, 255, 255));  // bit 1
    HDC dst = ColourDc(2, 1, RGB(7, 7, 7));
    SetTextColor(dst, RGB(10, 20, 30));
    SetBkColor(dst, RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(dst, 0, 0, 2, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(10, 20, 30)) << "0 bits become the text colour";
    EXPECT_EQ(GetPixel(dst, 1, 0), RGB(200, 100, 50)) << "1 bits become the background colour";
}

TEST_F(RasterOps, ColourSourceOnMonochromeComparesWithTheSourcesBackground) {
    HDC src = ColourDc(3, 1, RGB(0, 0, 0));
    SetPixel(src, 0, 0, RGB(1, 2, 3));
    SetPixel(src, 1, 0, RGB(255, 255, 255));
    SetPixel(src, 2, 0, RGB(0, 0, 0));
    SetBkColor(src, RGB(1, 2, 3));
    HDC mono = MonoDc(3, 1);
    ASSERT_TRUE(BitBlt(mono, 0, 0, 3, 1, src, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255)) << "the background colour gives 1 (white)";
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0)) << "white is not the background colour: 0";
    EXPECT_EQ(GetPixel(mono, 2, 0), RGB(0, 0, 0));
}

// The transparent drawing of pictures: a mask, its inverse, SRCAND and SRCPAINT.
TEST_F(RasterOps, MaskedDrawingKeepsTheBackgroundWhereTransparent) {
    HDC picture = ColourDc(2, 1, RGB(50, 60, 70));
    HDC mask = MonoDc(2, 1), inverse = MonoDc(2, 1);
    SetPixel(mask, 0, 0, RGB(255, 255, 255));  // pixel 0 opaque, pixel 1 transparent
    ASSERT_TRUE(BitBlt(inverse, 0, 0, 2, 1, mask, 0, 0, NOTSRCCOPY));
    ASSERT_TRUE(BitBlt(picture, 0, 0, 2, 1, mask, 0, 0, SRCAND));
    EXPECT_EQ(GetPixel(picture, 1, 0), RGB(0, 0, 0));
    HDC screen = ColourDc(2, 1, RGB(200, 10, 10));
    ASSERT_TRUE(BitBlt(screen, 0, 0, 2, 1, inverse, 0, 0, SRCAND));
    ASSERT_TRUE(BitBlt(screen, 0, 0, 2, 1, picture, 0, 0, SRCPAINT));
    EXPECT_EQ(GetPixel(screen, 0, 0), RGB(50, 60, 70));
    EXPECT_EQ(GetPixel(screen, 1, 0), RGB(200, 10, 10));
}

TEST_F(RasterOps, MonochromeToMonochromeAndMonoRops) {
    HDC a = MonoDc(2, 1), b = MonoDc(2, 1);
    SetPixel(a, 0, 0, RGB(255, 255, 255));
    SetPixel(b, 0, 0, RGB(255, 255, 255));
    SetPixel(b, 1, 0, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(b, 0, 0, 2, 1, a, 0, 0, SRCINVERT));
    EXPECT_EQ(GetPixel(b, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(b, 1, 0), RGB(255, 255, 255));
}

// Screen-to-screen copies with every direction of overlap equal a copy through a buffer.
TEST_F(RasterOps, OverlappingCopiesOnOneSurface) {
    const int W = 16, H = 12;
    const int shifts[][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {3, 2}, {-2, -3}, {2, -1}};
    for (DWORD rop : {DWORD(SRCCOPY), DWORD(SRCINVERT)}) {
        for (auto &s : shifts) {
            HDC dc = ColourDc(W, H);
            HDC ref = ColourDc(W, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    SetPixel(dc, x, y, RGB(x * 13, y * 17, x * y));
                    SetPixel(ref, x, y, RGB(x * 13, y * 17, x * y));
                }
            HDC copy = ColourDc(W, H);
            BitBlt(copy, 0, 0, W, H, ref, 0, 0, SRCCOPY);
            ASSERT_TRUE(BitBlt(dc, 2 + s[0], 2 + s[1], 8, 6, dc, 2, 2, rop));
            ASSERT_TRUE(BitBlt(ref, 2 + s[0], 2 + s[1], 8, 6, copy, 2, 2, rop));
            EXPECT_EQ(Pixels(dc, W, H), Pixels(ref, W, H)) << "shift " << s[0] << "," << s[1] << " rop " << std::hex << rop;
        }
    }
}

// Copies and fills large enough to be split into bands of rows done side by side give what one
// pass gives: a move on one surface by every kind of offset (rows up and down, columns either
// way, both) and a solid fill.
TEST_F(RasterOps, LargeCopiesInBandsEqualOnePass) {
    const int W = 2200, H = 1600;  // over three million pixels: drawn in bands
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> start(static_cast<std::size_t>(W) * H);
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    HBITMAP bitmap = 0;
    HDC dc = ColourDc(W, H, RGB(0, 0, 0), &bitmap);
    auto load = [&](HBITMAP b, const std::vector<std::uint32_t> &pixels) {
        ASSERT_EQ(SetDIBits(dc, b, 0, H, pixels.data(), &info, DIB_RGB_COLORS), H);
    };
    auto read = [&](HBITMAP b) {
        std::vector<std::uint32_t> out(start.size());
        EXPECT_EQ(GetDIBits(dc, b, 0, H, out.data(), &info, DIB_RGB_COLORS), H);
        return out;
    };
    // Destination corner and source corner of a W - 40 by H - 40 copy.
    const int moves[][4] = {{20, 20, 20, 21},  {20, 21, 20, 20},  {20, 20, 20, 26},  {20, 26, 20, 20},
                            {20, 20, 26, 20},  {26, 20, 20, 20},  {20, 20, 23, 25},  {23, 25, 20, 20},
                            {20, 0, 20, 40},   {20, 40, 20, 0},   {20, 20, 20, 20},  {0, 20, 40, 20}};
    const int cw = W - 40, ch = H - 40;
    for (const auto &m : moves) {
        SCOPED_TRACE(::testing::Message() << "to " << m[0] << "," << m[1] << " from " << m[2] << "," << m[3]);
        load(bitmap, start);
        ASSERT_TRUE(BitBlt(dc, m[0], m[1], cw, ch, dc, m[2], m[3], SRCCOPY));
        std::vector<std::uint32_t> expected = start;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                expected[static_cast<std::size_t>(m[1] + y) * W + m[0] + x] =
                    start[static_cast<std::size_t>(m[3] + y) * W + m[2] + x];
        EXPECT_TRUE(read(bitmap) == expected);
    }
    // A large solid fill, in bands as well.
    load(bitmap, start);
    const RECT area{3, 5, W - 7, H - 2};
    ASSERT_TRUE(FillRect(dc, &area, static_cast<HBRUSH>(Keep(CreateSolidBrush(RGB(1, 2, 3))))));
    std::vector<std::uint32_t> filled = start;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) filled[static_cast<std::size_t>(y) * W + x] = 0x010203;
    EXPECT_TRUE(read(bitmap) == filled);

}

// The same onto the screen: a whole-screen copy that differs in two rows writes and marks only
// their changed columns.
TEST_F(RasterOps, ALargeCopyOntoTheScreenMarksOnlyWhatItChanged) {
    const int W = 2200, H = 1600;  // over three million pixels: drawn in bands
    StartPlatform(W, H, 32);
    platform::Screen &screen = platform::TheScreen();
    HDC picture = ColourDc(W, H);
    for (int y = 0; y < H; y += 3) SetPixel(picture, (y * 7) % W, y, RGB(y & 0xFF, 9, 200));
    HDC on_screen = GetDC(0);
    ASSERT_TRUE(BitBlt(on_screen, 0, 0, W, H, picture, 0, 0, SRCCOPY));
    const std::vector<std::uint32_t> first(screen.Pixels(), screen.Pixels() + static_cast<std::size_t>(W) * H);
    screen.TakeDirty();
    SetPixel(picture, 5, 1500, RGB(1, 2, 3));  // in another band than row 777
    for (int x = 100; x < 300; ++x) SetPixel(picture, x, 777, RGB(4, 5, 6));
    ASSERT_TRUE(BitBlt(on_screen, 0, 0, W, H, picture, 0, 0, SRCCOPY));
    platform::Screen::Area area;
    ASSERT_TRUE(screen.TakeDirty(&area));
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.right, 300);
    EXPECT_EQ(area.top, 777);
    EXPECT_EQ(area.bottom, 1501);
    std::vector<std::uint32_t> expected = first;
    expected[static_cast<std::size_t>(1500) * W + 5] = 0x010203;
    for (int x = 100; x < 300; ++x) expected[static_cast<std::size_t>(777) * W + x] = 0x040506;
    EXPECT_TRUE(std::vector<std::uint32_t>(screen.Pixels(), screen.Pixels() + expected.size()) == expected);
    ReleaseDC(0, on_screen);
}

TEST_F(RasterOps, ClippingOfDestinationAndSource) {
    HDC src = ColourDc(4, 4, RGB(255, 0, 0));
    HDC dst = ColourDc(8, 8, RGB(0, 0, 0));
    // Source area partly outside the source bitmap: only the part inside is copied.
    ASSERT_TRUE(BitBlt(dst, 0, 0, 8, 8, src, 2, 2, SRCCOPY));
    EXPECT_EQ(Picture(dst, 0, 0, 4, 3), "RR..\nRR..\n....\n");
    // The destination's clip rectangle.
    HDC dst2 = ColourDc(8, 8, RGB(0, 0, 0));
    EXPECT_EQ(IntersectClipRect(dst2, 1, 1, 3, 2), SIMPLEREGION);
    ASSERT_TRUE(BitBlt(dst2, 0, 0, 4, 4, src, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dst2, 0, 0), CLR_INVALID) << "GetPixel outside the clip";
    SelectClipRgn(dst2, 0);
    EXPECT_EQ(Picture(dst2, 0, 0, 4, 3), "....\n.RR.\n....\n");
    // Off every surface: nothing happens, and the call still succeeds.
    EXPECT_TRUE(BitBlt(dst, -100, -100, 4, 4, src, 0, 0, SRCCOPY));
}

TEST_F(RasterOps, PatBltAndHatchedBrushes) {
    HDC dst = ColourDc(8, 8, RGB(0, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dst, hatch);
    SetBkMode(dst, TRANSPARENT);
    ASSERT_TRUE(PatBlt(dst, 0, 0, 8, 1, PATCOPY));
    SelectObject(dst, old);
    DeleteObject(hatch);
    EXPECT_EQ(Picture(dst, 0, 0, 8, 1), "....R...\n");
    EXPECT_FALSE(PatBlt(dst, 0, 0, 1, 1, SRCCOPY)) << "PatBlt takes no source";
    EXPECT_TRUE(PatBlt(dst, 4, 4, -2, -2, WHITENESS));
    EXPECT_EQ(Picture(dst, 1, 1, 4, 4), "....\n.WW.\n.WW.\n....\n");
}

// SRCCOPY between colour surfaces has a path of its own; the same operation under another
// code (0x00CC0000, the same function) takes the general one. Both clip alike, to the
// destination's clip and to the source's area, at every offset and extreme.
TEST_F(RasterOps, TheShortCopyClipsAsTheGeneralOne) {
    struct Case {
        int x, y, cx, cy, x1, y1, org_x, org_y;
        bool clip;
    } cases[] = {
        {0, 0, 8, 8, 0, 0, 0, 0, false},          {2, 1, 5, 6, 1, 2, 0, 0, false},
        {-3, -2, 8, 8, 0, 0, 0, 0, false},        {3, 3, 8, 8, -2, -1, 0, 0, false},
        {0, 0, 8, 8, 3, 4, -2, 1, true},          {1, 1, 0, 5, 0, 0, 0, 0, false},
        {1, 1, 5, -1, 0, 0, 0, 0, false},         {INT32_MAX - 2, 0, 8, 8, 0, 0, 0, 0, false},
        {0, 0, INT32_MAX, INT32_MAX, 0, 0, 0, 0, true}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0, false},
        {0, 0, 8, 8, INT32_MIN, INT32_MAX, 0, 0, false}, {2, 2, 4, 4, 0, 0, INT32_MAX, INT32_MIN, false},
        // Single pixels, which take a path of their own: inside, at and past every edge of the
        // clip and of the source, and at the extremes.
        {3, 3, 1, 1, 2, 2, 0, 0, false},          {0, 0, 1, 1, 5, 4, 0, 0, false},
        {0, 0, 1, 1, 6, 0, 0, 0, false},          {0, 0, 1, 1, 0, -1, 0, 0, false},
        {-1, 0, 1, 1, 0, 0, 0, 0, false},         {7, 7, 1, 1, 1, 1, 0, 0, false},
        {1, 2, 1, 1, 3, 3, 0, 0, true},           {0, 2, 1, 1, 3, 3, 0, 0, true},
        {6, 5, 1, 1, 3, 3, 0, 0, true},           {7, 6, 1, 1, 3, 3, -2, 1, true},
        {INT32_MAX, 0, 1, 1, 0, 0, 0, 0, false},  {0, 0, 1, 1, INT32_MIN, 0, 0, 0, false},
        {2, 2, 1, 1, 0, 0, INT32_MAX, INT32_MIN, false}, {INT32_MIN, INT32_MIN, 1, 1, INT32_MAX, INT32_MAX, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.cx << "x" << c.cy << " from " << c.x1 << ","
                                          << c.y1 << " origin " << c.org_x << "," << c.org_y);
        std::vector<std::uint32_t> results[2];
        for (int general = 0; general < 2; ++general) {
            HDC src = ColourDc(6, 5, RGB(0, 0, 0));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) SetPixel(src, x, y, RGB(x * 40, y * 50, 200));
            HDC dst = ColourDc(8, 8, RGB(255, 255, 255));
            SetWindowOrgEx(dst, c.org_x, c.org_y, nullptr);
            if (c.clip) IntersectClipRect(dst, c.org_x + 1, c.org_y + 2, c.org_x + 7, c.org_y + 6);
            // Resolved before the copy, as a DC in use is: single pixels take their own path
            // only on a DC whose target is kept.
            GetPixel(dst, 0, 0);
            EXPECT_TRUE(BitBlt(dst, c.x, c.y, c.cx, c.cy, src, c.x1, c.y1, general ? 0x00CC0000u : SRCCOPY));
            SetWindowOrgEx(dst, 0, 0, nullptr);
            SelectClipRgn(dst, 0);
            results[general] = Pixels(dst, 8, 8);
        }
        EXPECT_TRUE(results[0] == results[1]);
    }
}

// A copy onto the screen marks what it changed and nothing else: the same cells drawn again
// leave nothing to present.
TEST_F(RasterOps, ACopyOntoTheScreenMarksOnlyTheRowsItChanged) {
    HDC cell = ColourDc(8, 8, RGB(10, 20, 30));
    SetPixel(cell, 3, 5, RGB(200, 0, 0));
    HDC screen = GetDC(0);
    platform::Screen &s = platform::TheScreen();
    s.TakeDirty();
    ASSERT_TRUE(BitBlt(screen, 100, 40, 8, 8, cell, 0, 0, SRCCOPY));
    platform::Screen::Area area;
    ASSERT_TRUE(s.TakeDirty(&area));
    EXPECT_EQ(area.left, 100);
    EXPECT_EQ(area.top, 40);
    EXPECT_EQ(area.right, 108);
    EXPECT_EQ(area.bottom, 48);
    ASSERT_TRUE(BitBlt(screen, 100, 40, 8, 8, cell, 0, 0, SRCCOPY));
    EXPECT_FALSE(s.Dirty()) << "the same pixels again";
    SetPixel(cell, 3, 5, RGB(0, 200, 0));
    ASSERT_TRUE(BitBlt(screen, 100, 40, 8, 8, cell, 0, 0, SRCCOPY));
    ASSERT_TRUE(s.TakeDirty(&area));
    EXPECT_EQ(area.top, 45);
    EXPECT_EQ(area.bottom, 46);
    EXPECT_EQ(GetPixel(screen, 103, 45), RGB(0, 200, 0));
    ReleaseDC(0, screen);
}

// A wide copy writes and marks only the columns from the first to the last pixel that changed,
// wherever they fall in the runs the rows are compared in.
TEST_F(RasterOps, AWideCopyOntoTheScreenMarksOnlyTheColumnsItChanged) {
    const struct {
        std::vector<int> columns;  // changed on row 2
        int left, right;
    } cases[] = {{{5}, 5, 6}, {{0}, 0, 1}, {{299}, 299, 300}, {{63, 64}, 63, 65}, {{64, 127}, 64, 128}, {{0, 299}, 0, 300}};
    HDC picture = ColourDc(300, 4, RGB(10, 20, 30));
    HDC screen = GetDC(0);
    platform::Screen &s = platform::TheScreen();
    ASSERT_TRUE(BitBlt(screen, 7, 3, 300, 4, picture, 0, 0, SRCCOPY));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        s.TakeDirty();
        for (int x : c.columns) SetPixel(picture, x, 2, RGB(x & 0xFF, 200, 1));
        ASSERT_TRUE(BitBlt(screen, 7, 3, 300, 4, picture, 0, 0, SRCCOPY));
        platform::Screen::Area area;
        ASSERT_TRUE(s.TakeDirty(&area));
        EXPECT_EQ(area.left, 7 + c.left);
        EXPECT_EQ(area.right, 7 + c.right);
        EXPECT_EQ(area.top, 5);
        EXPECT_EQ(area.bottom, 6);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(GetPixel(screen, 7 + x, 3 + y), GetPixel(picture, x, y)) << x << "," << y;
        for (int x : c.columns) SetPixel(picture, x, 2, RGB(10, 20, 30));
        ASSERT_TRUE(BitBlt(screen, 7, 3, 300, 4, picture, 0, 0, SRCCOPY));
    }
    ReleaseDC(0, screen);
}

// Single pixels onto the screen through a DC with a window origin, as Sandstorm draws: each
// lands where the general path puts it, every changed pixel is handed out to present, and a
// pixel copied again unchanged leaves nothing to present.
TEST_F(RasterOps, SinglePixelsOntoTheScreenAreMarkedToPresent) {
    HDC picture = ColourDc(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) SetPixel(picture, x, y, RGB(x * 6, y * 8, 99));
    HDC screen = GetDC(0);
    platform::Screen &s = platform::TheScreen();
    SetWindowOrgEx(screen, -301, -203, nullptr);
    GetPixel(screen, 0, 0);
    s.TakeDirty();
    const POINT points[] = {{0, 0}, {39, 29}, {17, 3}, {18, 3}, {5, 28}, {38, 1}};
    for (const POINT &p : points) ASSERT_TRUE(BitBlt(screen, p.x, p.y, 1, 1, picture, p.x, p.y, SRCCOPY));
    ASSERT_EQ(SetPixel(screen, 20, 20, RGB(1, 2, 3)), RGB(1, 2, 3));
    platform::Screen::Area box;
    std::vector<platform::Screen::Area> rects;
    ASSERT_TRUE(s.TakeDirty(&box, &rects));
    auto handed_out = [&](int x, int y) {
        for (const platform::Screen::Area &r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    for (const POINT &p : points) {
        EXPECT_EQ(GetPixel(screen, p.x, p.y), GetPixel(picture, p.x, p.y)) << p.x << "," << p.y;
        EXPECT_TRUE(handed_out(301 + p.x, 203 + p.y)) << p.x << "," << p.y;
    }
    EXPECT_TRUE(handed_out(321, 223));
    for (const POINT &p : points) ASSERT_TRUE(BitBlt(screen, p.x, p.y, 1, 1, picture, p.x, p.y, SRCCOPY));
    EXPECT_FALSE(s.Dirty()) << "the same pixels again";
    ReleaseDC(0, screen);
}

// SetPixel on a DC whose target is kept, beside GetPixel: inside, at and past the clip's edges,
// with window origins and extreme coordinates; colours with a flag byte.
TEST_F(RasterOps, SetPixelOnAKeptTargetClipsAndReturnsTheColourSet) {
    struct Case {
        int x, y, org_x, org_y;
        bool clip;
        COLORREF colour;
    } cases[] = {
        {0, 0, 0, 0, false, RGB(1, 2, 3)},          {7, 7, 0, 0, false, RGB(4, 5, 6)},
        {8, 0, 0, 0, false, RGB(7, 8, 9)},          {0, -1, 0, 0, false, RGB(7, 8, 9)},
        {1, 2, 0, 0, true, RGB(10, 11, 12)},        {0, 2, 0, 0, true, RGB(10, 11, 12)},
        {6, 5, 0, 0, true, RGB(10, 11, 12)},        {7, 6, -2, 1, true, RGB(13, 14, 15)},
        {5, 5, 3, 3, false, 0x02102030},            {INT32_MAX, 0, 0, 0, false, RGB(1, 1, 1)},
        {INT32_MIN, INT32_MIN, 0, 0, false, RGB(1, 1, 1)}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false, RGB(2, 2, 2)},
        {INT32_MIN + 3, 2, INT32_MIN, 0, false, RGB(3, 3, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " origin " << c.org_x << "," << c.org_y);
        HDC dc = ColourDc(8, 8, RGB(255, 255, 255));
        SetWindowOrgEx(dc, c.org_x, c.org_y, nullptr);
        if (c.clip) IntersectClipRect(dc, c.org_x + 1, c.org_y + 2, c.org_x + 7, c.org_y + 6);
        const COLORREF before = GetPixel(dc, c.x, c.y);  // CLR_INVALID outside the clip
        const COLORREF set = SetPixel(dc, c.x, c.y, c.colour);
        EXPECT_EQ(set, before == CLR_INVALID ? CLR_INVALID : (c.colour & 0xFFFFFF));
        if (before != CLR_INVALID) {
            EXPECT_EQ(GetPixel(dc, c.x, c.y), c.colour & 0xFFFFFF);
        }
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SelectClipRgn(dc, 0);
        int changed = 0;
        for (std::uint32_t p : Pixels(dc, 8, 8)) changed += p != 0xFFFFFF;
        EXPECT_EQ(changed, before == CLR_INVALID ? 0 : 1);
    }
}

TEST_F(RasterOps, BadHandlesFail) {
    HDC dst = ColourDc(2, 2);
    EXPECT_FALSE(BitBlt(dst, 0, 0, 2, 2, 0x12345, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(0, 0, 0, 2, 2, dst, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dst, 0, 0, 2, 2, 0, 0, 0, BLACKNESS)) << "no source needed";
}

}  // namespace
}  // namespace vexa::testing
