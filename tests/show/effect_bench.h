// A small bench that drives one picture or text item tick by tick on the headless backend,
// through the show's own calls, standing in for the show loop: it answers the end-of-cycle
// message as the loop does, counts the wait down on request, and captures frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/win32.h"
#include "show/effects.h"
#include "show/phases.h"
#include "show/random.h"

namespace vexa::showtest {

// Screen pixels (0x00RRGGBB), rows top-down.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Frame &o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// The colour of picture pixel (x, y) in the bench's pictures: unique for every position up to
// 4095 by 1023, never the background colour. Red and green step by 7 and 11 (odd, so every
// position below 256 has its own value) to give a bright pattern.
inline COLORREF PatternColour(int x, int y) {
    return RGB((x * 7) & 0xFF, (y * 11) & 0xFF, 0x80 | ((x >> 8) & 0x0F) | (((y >> 8) & 0x03) << 4));
}
// The low 8 bits of x and y of a pattern pixel (0x00RRGGBB): 183 and 163 undo 7 and 11 mod 256.
inline int PatternX(std::uint32_t pixel) { return static_cast<int>((((pixel >> 16) & 0xFF) * 183) & 0xFF); }
inline int PatternY(std::uint32_t pixel) { return static_cast<int>((((pixel >> 8) & 0xFF) * 163) & 0xFF); }
// The same colour as the screen holds it (0x00RRGGBB).
inline std::uint32_t PatternPixel(int x, int y) {
    COLORREF c = PatternColour(x, y);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

constexpr COLORREF kBackground = RGB(0, 0, 0x40);
constexpr std::uint32_t kBackgroundPixel = 0x000040;

// A 24-bit picture of the bench pattern.
inline HGLOBAL MakePicture(int width, int height) {
    HGLOBAL h = CreateDib(width, height, nullptr, 24);
    if (h == 0) return 0;
    auto *dib = static_cast<BITMAPINFOHEADER *>(GlobalLock(h));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) PutDibPixel(dib, x, y, static_cast<LONG>(PatternColour(x, y)));
    GlobalUnlock(h);
    return h;
}

class EffectBench : public ::testing::Test {
public:
    static constexpr UINT_PTR kEffectTimer = 1;
    static constexpr UINT kTickMs = 40;  // speed 41

    int screen_width = 64, screen_height = 48;

    void SetUp() override { StartPlatform(64, 48); }
    void TearDown() override { StopPlatform(); }

    void StartPlatform(int width, int height) {
        platform::Options options;
        options.screen_width = width;
        options.screen_height = height;
        options.timer_resolution_ms = 1;
        StartWith(options);
    }

    void StartWith(const platform::Options &options) {
        screen_width = options.screen_width;
        screen_height = options.screen_height;
        int width = screen_width, height = screen_height;
        std::string error;
        ASSERT_TRUE(platform::Initialize(options, &error)) << error;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "VexaShowBench";
        RegisterClassA(&wc);
        hwnd =
            CreateWindowExA(0, "VexaShowBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd, 0u);
        hdc = GetDC(hwnd);
        SetTimer(hwnd, kEffectTimer, kTickMs, nullptr);
        brush = CreateSolidBrush(kBackground);
        ClearScreen();
        ResetEffects();
        SeedRandom(1234);
        status = STATUS{};
    }

    void StopPlatform() {
        if (!hwnd) return;
        DestroyStatus(&status);
        if (picture) GlobalFree(picture);
        picture = 0;
        DeleteObject(brush);
        ReleaseDC(hwnd, hdc);
        DestroyWindow(hwnd);
        hwnd = 0;
        platform::Shutdown();
    }

    void ClearScreen() {
        RECT all{0, 0, screen_width, screen_height};
        FillRect(hdc, &all, brush);
    }

    // Starts a picture item of the bench pattern at (x, y).
    void StartPicture(int width, int height, LONG appear, LONG disappear, LONG waitseconds = 0, int x = 5, int y = 4) {
        DestroyStatus(&status);  // as the show loop does when an item ends
        if (picture) GlobalFree(picture);
        picture = MakePicture(width, height);
        ASSERT_NE(picture, 0u);
        ASSERT_EQ(InitImageStatus(&status, picture, appear, disappear, 40, waitseconds, brush), 1);
        status.x = x;
        status.y = y;
        origin_x = x;
        origin_y = y;
        cycles_ended = 0;
    }

    // Waits for the effect timer (virtual time moves on by one tick period), runs one tick,
    // then handles the messages the tick posted as the show loop does: an end of cycle releases
    // the record's effect resources and lets the next tick start a new cycle.
    void Tick() {
        WaitForTimer();
        status.x = origin_x;
        status.y = origin_y;
        HandleOnceCell(hwnd, hdc, &status);
        DrainMessages();
    }

    void TextTick(const SCRTEXT &text) {
        WaitForTimer();
        status.x = origin_x;
        status.y = origin_y;
        HandleOnceTextCell(hwnd, hdc, &status, &text);
        DrainMessages();
    }

    void WaitForTimer() {
        MSG msg;
        while (GetMessageA(&msg, hwnd, WM_TIMER, WM_TIMER) > 0) {
            if (msg.wParam == kEffectTimer) return;
            EndOfCycle(msg);
        }
    }

    void DrainMessages() {
        MSG msg;
        while (PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) EndOfCycle(msg);
    }

    void EndOfCycle(const MSG &msg) {
        if (msg.wParam != static_cast<WPARAM>(ENDOFCYCLEID)) return;
        ++cycles_ended;
        if (release_on_cycle_end) {
            DestroyStatus(&status);
            status.running = NOCYCLE;
        }
    }

    // The one-second timer of the show loop.
    void Second() {
        if (status.phase == PHASE_WAIT && status.countdown > 0) --status.countdown;
    }

    // Ticks until the phase differs from `phase`; the number of ticks, or -1 after `limit`.
    int TicksWhilePhase(WORD phase, int limit = 100000) {
        for (int n = 1; n <= limit; ++n) {
            Tick();
            if (status.phase != phase) return n;
        }
        return -1;
    }

public:
    static Frame Capture() {
        const platform::Screen &s = platform::TheScreen();
        Frame f;
        f.width = s.Width();
        f.height = s.Height();
        f.pixels.assign(s.Pixels(), s.Pixels() + static_cast<std::size_t>(f.width) * f.height);
        return f;
    }

    // Screen pixel at picture-relative (x, y).
    std::uint32_t ScreenAt(int x, int y) const {
        return platform::TheScreen().Pixels()[static_cast<std::size_t>(origin_y + y) * screen_width + origin_x + x];
    }

    // True when the screen shows picture pixel (sx, sy) at picture-relative (x, y).
    bool Shows(int x, int y, int sx, int sy) const { return ScreenAt(x, y) == PatternPixel(sx, sy); }

    // True when the whole W by H picture is in place.
    bool PictureInPlace(int width, int height) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!Shows(x, y, x, y)) return false;
        return true;
    }

    HWND hwnd = 0;
    HDC hdc = 0;
    HBRUSH brush = 0;
    HGLOBAL picture = 0;
    STATUS status{};
    LONG origin_x = 0, origin_y = 0;
    int cycles_ended = 0;
    bool release_on_cycle_end = true;
};

// A frame enlarged `factor` times, for review.
Frame Enlarge(const Frame &frame, int factor);
// Frames side by side with a 2-pixel grey gap, as one image.
Frame JoinFrames(const std::vector<Frame> &frames);
// Compares `actual` with the golden PNG `name` under tests/show/goldens exactly. With
// VEXA_UPDATE_GOLDENS=1 the golden is (re)written instead. On a mismatch the actual image and a
// difference image go to the build folder's test-artifacts/.
::testing::AssertionResult MatchesGolden(const std::string &name, const Frame &actual);
// Writes a frame to `path`, making its folder.
bool SaveFrame(const std::string &path, const Frame &frame);

}  // namespace vexa::showtest
