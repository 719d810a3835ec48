// Scripts that draw: the interpreter on the headless platform with a larger window, a picture
// list for the script, pixels read back from the window and golden pictures of it.
#pragma once

#include "support/golden_image.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "applet/applet_fixture.h"
#include "image/dib.h"
#include "platform/png_writer.h"
#include "saverfile/applet_objects.h"

namespace vexa::testing {

class ScriptDrawingTest : public AppletTest {
protected:
    static constexpr int kWide = 400;
    static constexpr int kDeep = 300;

    void SetUp() override {
        AppletTest::SetUp();
        savedbits = devicebits;
        devicebits = GetDisplayBits();  // the depth of this test's display, whatever ran before
        UseWindow();
    }
    void TearDown() override {
        Release();
        if (pictures) GlobalFree(pictures);
        pictures = 0;
        for (HGLOBAL dib : dibs) GlobalFree(dib);
        dibs.clear();
        devicebits = savedbits;
        AppletTest::TearDown();
    }

    // A fresh window of kWide x kDeep at the screen's origin (after the platform restarts).
    void UseWindow() {
        if (window) DestroyWindow(window);
        window = CreateWindowExA(0, "VexaTestWindow", "drawing", WS_POPUP | WS_VISIBLE, 0, 0, kWide, kDeep, 0, 0, 0,
                                 nullptr);
        Clear(RGB(0, 0, 0));
    }

    // Restarts the platform with a display of `bits` (8: a palette display) and a new window.
    void UseDisplay(int bits) {
        Release();
        pictures = 0;  // global memory goes with the platform
        picturecount = 0;
        dibs.clear();
        platform::Shutdown();
        platform::Options options;
        options.bits = bits;
        window = 0;
        PlatformTest::Start(options);
        devicebits = GetDisplayBits();
        UseWindow();
    }

    void Clear(COLORREF colour) {
        HDC dc = GetDC(window);
        RECT r{0, 0, kWide, kDeep};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(window, dc);
    }

    // Adds picture `number`: a w x h DIB of `bits` (24 or 8) filled with `colour`.
    HGLOBAL AddPicture(LONG number, LONG w, LONG h, COLORREF colour, UINT bits = 24) {
        BYTE palette[SYSPALETTEBYTES] = {};
        palette[3] = GetRValue(colour), palette[4] = GetGValue(colour), palette[5] = GetBValue(colour);
        HGLOBAL dib = CreateDib(w, h, palette, bits);
        BITMAPINFOHEADER *p = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) PutDibPixel(p, x, y, bits <= 8 ? 1 : static_cast<LONG>(colour));
        GlobalUnlock(dib);
        APPLETOBJECT record{};
        record.number = number;
        record.hdata = dib;
        AddAppletObject(&pictures, &picturecount, &record);
        dibs.push_back(dib);
        return dib;
    }

    // Runs a script with the picture list and saver colour; stops at the first non-zero step.
    Outcome Draw(const std::string &text, COLORREF saver = 0) {
        Release();
        program = GlobalAlloc(GHND, text.size() + 1);
        char *p = static_cast<char *>(GlobalLock(program));
        memcpy(p, text.data(), text.size());
        GlobalUnlock(program);
        BLOCK block{};
        block.hdata = program;
        Outcome out;
        out.started = APPLETInitApplet(&applet, window, &block, saver, 0, pictures, picturecount, 0, 0);
        loaded = out.started != 0;
        while (loaded && out.steps < 100000) {
            ++out.steps;
            out.result = APPLETProcessLine(&applet, window);
            if (out.result) break;
        }
        out.error = applet.error;
        out.errorline = applet.errorline;
        return out;
    }

    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }

    // The window's pixels as 0x00RRGGBB rows.
    std::vector<std::uint32_t> Pixels(int x = 0, int y = 0, int w = kWide, int h = kDeep) {
        std::vector<std::uint32_t> out;
        HDC dc = GetDC(window);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const COLORREF c = GetPixel(dc, x + i, y + j);
                out.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
            }
        ReleaseDC(window, dc);
        return out;
    }

    // Pixels of an area that are not `background`.
    int Painted(int x, int y, int w, int h, COLORREF background = 0) {
        int n = 0;
        HDC dc = GetDC(window);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) n += GetPixel(dc, x + i, y + j) != background;
        ReleaseDC(window, dc);
        return n;
    }

    // Compares the window with tests/applet/drawing/golden/NAME.png (see support/golden_image.h).
    ::testing::AssertionResult MatchesGolden(const std::string &name, int tolerance, int allowed_bad) {
        const std::vector<std::uint32_t> pixels = Pixels();
        return vexa::testing::MatchesGolden(std::string(VEXA_SOURCE_DIR) + "/tests/applet/drawing/golden/" + name +
                                                ".png",
                                            "drawing-" + name, pixels.data(), kWide, kDeep, tolerance, allowed_bad);
    }

    int savedbits = 24;
    HGLOBAL pictures = 0;
    LONG picturecount = 0;
    std::vector<HGLOBAL> dibs;
};

}  // namespace vexa::testing
