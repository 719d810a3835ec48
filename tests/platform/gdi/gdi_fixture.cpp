/*
 * Starts the platform with a chosen screen size and depth, and builds memory DCs whose pixels
 * tests read back as numbers or text. The DCs and bitmaps made here are recorded for teardown,
 * which deletes the DCs first because a bitmap cannot be deleted while it is selected. A test that
 * wants another screen calls StartPlatform before it makes any DC.
 */
#include "platform/gdi/gdi_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/png_writer.h"

namespace vexa::testing {

void GdiTest::StartPlatform(int width, int height, int bits) {
    // SetUp has already started a platform when a test asks for other dimensions, so the running
    // one goes first.
    platform::Shutdown();
    platform::Options options;
    options.screen_width = width;
    options.screen_height = height;
    options.bits = bits;
    std::string error;
    ASSERT_TRUE(platform::Initialize(options, &error)) << error;
}

HDC GdiTest::ColourDc(int w, int h, COLORREF fill, HBITMAP *bitmap) {
    HDC screen = GetDC(0);
    // Compatibility is taken from the screen DC because a new memory DC holds a monochrome bitmap
    // and would give another one.
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(0, screen);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, b);
    Keep(b);
    dcs_.push_back(dc);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The caller may use the handle but must not delete it, since teardown will.
    if (bitmap) *bitmap = b;
    return dc;
}

HDC GdiTest::MonoDc(int w, int h, HBITMAP *bitmap) {
    HBITMAP b = CreateBitmap(w, h, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, b);
    Keep(b);
    dcs_.push_back(dc);
    if (bitmap) *bitmap = b;
    return dc;
}

std::vector<std::uint32_t> GdiTest::Pixels(HDC dc, int w, int h) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A COLORREF keeps red in its low byte, so the channels are swapped: RGB(1, 2, 3) is
            // 0x030201 and comes out as 0x010203.
            COLORREF c = GetPixel(dc, x, y);
            out.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    return out;
}

std::string GdiTest::Picture(HDC dc, int x, int y, int w, int h) {
    static const std::map<COLORREF, char> legend = {
        {RGB(0, 0, 0), '.'}, {RGB(255, 255, 255), 'W'}, {RGB(255, 0, 0), 'R'}, {RGB(0, 255, 0), 'G'},
        {RGB(0, 0, 255), 'B'}, {RGB(128, 128, 128), 'g'}, {RGB(192, 192, 192), 'l'}, {RGB(223, 223, 223), 'L'}};
    std::string out;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Colours must match the legend exactly. Others, including the CLR_INVALID of a pixel
            // outside the clip, become '?'.
            auto it = legend.find(GetPixel(dc, x + i, y + j));
            out += it == legend.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

::testing::AssertionResult MatchesGolden(const std::string &name, const std::vector<std::uint32_t> &pixels, int w,
                                         int h, int tolerance, int allowed_bad) {
    return MatchesGolden(std::string(VEXA_SOURCE_DIR) + "/tests/platform/gdi/golden/" + name + ".png", name,
                         pixels.data(), w, h, tolerance, allowed_bad);
}

}  // namespace vexa::testing
