// The platform on the headless backend for drawing tests, memory DCs with colour bitmaps,
// pixel access and golden PNG comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"
#include "support/golden_image.h"

namespace vexa::testing {

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { StartPlatform(640, 480, 32); }
    void TearDown() override {
        for (HDC dc : dcs_) DeleteDC(dc);
        for (HGDIOBJ o : objects_) DeleteObject(o);
        platform::Shutdown();
    }
    void StartPlatform(int width, int height, int bits);

    // A memory DC holding a colour bitmap of w x h filled with `fill` (0x00BBGGRR).
    HDC ColourDc(int w, int h, COLORREF fill = RGB(0, 0, 0), HBITMAP *bitmap = nullptr);
    // A memory DC holding a monochrome bitmap, all 0 (black).
    HDC MonoDc(int w, int h, HBITMAP *bitmap = nullptr);
    HGDIOBJ Keep(HGDIOBJ o) { return objects_.push_back(o), o; }

    // Pixels of a DC's area as 0x00RRGGBB rows (through GetPixel).
    static std::vector<std::uint32_t> Pixels(HDC dc, int w, int h);
    // A text picture of a region: one character per pixel, by a legend of colours.
    static std::string Picture(HDC dc, int x, int y, int w, int h);

    std::vector<HDC> dcs_;
    std::vector<HGDIOBJ> objects_;
};

// Compares pixels with tests/platform/gdi/golden/NAME.png (see support/golden_image.h).
::testing::AssertionResult MatchesGolden(const std::string &name, const std::vector<std::uint32_t> &pixels, int w,
                                         int h, int tolerance, int allowed_bad = 0);

}  // namespace vexa::testing
