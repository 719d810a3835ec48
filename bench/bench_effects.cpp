// The cost of one tick of each transition effect on a picture of 1920 x 1080 and of 3840 x 2160:
// the worst tick of its appear and of its disappear, drawing and presenting, against the
// shortest tick period (1 ms at speed 80).
//
// Each benchmark iteration runs up to kMaxTicks ticks of each phase on the headless backend;
// after every tick the screen's changed rectangles go through the SDL output's framebuffer path
// (SDL's offscreen driver, a window of the screen's size), as a display would take them. The
// window's surface has the screen's size, so the screen is drawn in it and presenting copies
// nothing; what a real display's server then copies is in the hosted CPU benchmark. The
// moving effects' costliest ticks fall inside that window (the wipes, splits and Quadrants
// finish within it at 1080p); the cell effects cost about the same on every tick, so the window
// shows their worst. On a loaded machine the single worst tick is noisy: the 99th percentile
// and the median are reported beside it, and `present_share` tells how much of the time
// presenting took. The reference, measured in the same run, is the least a tick that changes
// the whole picture can cost: its pixels copied onto the screen and presented
// (`whole_frame_us`); `max_over_whole_frame` is the worst tick in such ticks.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/backend/sdl/sdl_output.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/win32.h"
#include "show/effects.h"
#include "show/phases.h"
#include "show/random.h"

namespace {

constexpr int kMaxTicks = 500;
constexpr double kShortestPeriodUs = 1000.0;  // 81 - 80 ms

struct Bench {
    int width = 0, height = 0;
    HWND hwnd = 0;
    HDC hdc = 0;
    HBRUSH brush = 0;
    HGLOBAL picture = 0;
    vexa::platform::SdlOutput output;
    double present_us = 0;
};

bool Start(Bench &b, int width, int height) {
    b.width = width, b.height = height;
    vexa::platform::Options options;
    options.screen_width = width + 8;
    options.screen_height = height + 8;
    std::string error;
    vexa::platform::Initialize(options, &error);
    ::setenv("VEXA_PRESENT", "framebuffer", 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    SDL_Window *window = SDL_CreateWindow("bench", 0, 0, width + 8, height + 8, SDL_WINDOW_HIDDEN);
    if (!window || !b.output.Create(window, true, vexa::platform::ScaleMode::Fit, &error)) return false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "EffectBench";
    RegisterClassA(&wc);
    b.hwnd = CreateWindowExA(0, "EffectBench", "", WS_POPUP | WS_VISIBLE, 0, 0, width + 8, height + 8, 0, 0, 0, nullptr);
    b.hdc = GetDC(b.hwnd);
    b.brush = CreateSolidBrush(RGB(0, 0, 64));
    b.picture = CreateDib(width, height, nullptr, 24);
    auto *dib = static_cast<BITMAPINFOHEADER *>(GlobalLock(b.picture));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) PutDibPixel(dib, x, y, static_cast<LONG>(RGB(x * 7, y * 11, 0x80)));
    GlobalUnlock(b.picture);
    b.output.Present(vexa::platform::TheScreen());
    return true;
}

void Stop(Bench &b) {
    b.output.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GlobalFree(b.picture);
    DeleteObject(b.brush);
    ReleaseDC(b.hwnd, b.hdc);
    DestroyWindow(b.hwnd);
    vexa::platform::Shutdown();
}

// The best of five: a whole picture of new pixels copied onto the screen and presented. The
// screen is left black and presented, as the effects start from it.
double WholeFrameUs(Bench &b) {
    vexa::platform::Screen &screen = vexa::platform::TheScreen();
    std::vector<std::uint32_t> from(static_cast<std::size_t>(b.width) * b.height);
    const std::size_t row = static_cast<std::size_t>(b.width) * 4;
    double best = 1e300;
    for (std::uint32_t n = 1; n <= 5; ++n) {
        std::fill(from.begin(), from.end(), n * 0x010203);
        auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < b.height; ++y) std::memcpy(screen.Row(y + 4) + 4, &from[static_cast<std::size_t>(y) * b.width], row);
        screen.MarkDirty(4, 4, 4 + b.width, 4 + b.height);
        b.output.Present(screen);
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    for (int y = 0; y < b.height; ++y) std::memset(screen.Row(y + 4) + 4, 0, row);
    screen.MarkDirty(4, 4, 4 + b.width, 4 + b.height);
    b.output.Present(screen);
    return best;
}

// Runs ticks of one phase, at most kMaxTicks, each drawn and presented; their times in
// microseconds.
void RunPhase(Bench &b, STATUS &status, WORD phase, std::vector<double> *times) {
    for (int n = 0; n < kMaxTicks && status.phase == phase && status.running != NOCYCLE; ++n) {
        auto t0 = std::chrono::steady_clock::now();
        HandleOnceCell(b.hwnd, b.hdc, &status);
        auto t1 = std::chrono::steady_clock::now();
        b.output.Present(vexa::platform::TheScreen());
        auto t2 = std::chrono::steady_clock::now();
        times->push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
        b.present_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
}

void BM_EffectTick(benchmark::State &state) {
    const int index = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1)), width = height * 16 / 9;
    Bench b;
    if (!Start(b, width, height)) {
        state.SkipWithError("no SDL video driver for the output");
        return;
    }
    const double whole_frame_us = WholeFrameUs(b);
    std::vector<double> in, out;
    for (auto _ : state) {
        ResetEffects();
        SeedRandom(1);
        STATUS status{};
        InitImageStatus(&status, b.picture, index, index, 80, 0, b.brush);
        status.x = status.y = 4;
        HandleOnceCell(b.hwnd, b.hdc, &status);  // setup
        RunPhase(b, status, PHASE_APPEAR, &in);
        // An appear cut off by the window is ended here, as the show loop ends an item early.
        if (status.phase == PHASE_APPEAR) ChangePhase(&status);
        HandleOnceCell(b.hwnd, b.hdc, &status);  // wait, complete at once
        RunPhase(b, status, PHASE_DISAPPEAR, &out);
        DestroyStatus(&status);
        MSG msg;
        while (PeekMessageA(&msg, b.hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
    }
    std::vector<double> all = in;
    all.insert(all.end(), out.begin(), out.end());
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    std::sort(all.begin(), all.end());
    auto at = [](const std::vector<double> &v, double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
    };
    state.counters["appear_max_us"] = at(in, 1.0);
    state.counters["disappear_max_us"] = at(out, 1.0);
    state.counters["p50_us"] = at(all, 0.5);
    state.counters["p99_us"] = at(all, 0.99);
    state.counters["p99_over_1ms"] = at(all, 0.99) / kShortestPeriodUs;
    state.counters["ticks"] = static_cast<double>(all.size());
    double total = 0;
    for (double us : all) total += us;
    state.counters["present_share"] = total > 0 ? b.present_us / total : 0;
    // The goal at 3840 x 2160 is four times the one at 1920 x 1080.
    const double goal_us = height > 1080 ? 4 * kShortestPeriodUs : kShortestPeriodUs;
    state.counters["max_over_goal"] = at(all, 1.0) / goal_us;
    state.counters["whole_frame_us"] = whole_frame_us;
    state.counters["max_over_whole_frame"] = at(all, 1.0) / whole_frame_us;
    state.SetLabel(effect[index].name);
    Stop(b);
}

BENCHMARK(BM_EffectTick)
    ->ArgsProduct({benchmark::CreateDenseRange(0, MAXEFFECT - 1, 1), {1080, 2160}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
