// The cost of one tick of each transition effect on a 1920 x 1080 picture: the worst tick of
// its appear and of its disappear, against the shortest tick period (1 ms at speed 80).
//
// Each benchmark iteration runs up to kMaxTicks ticks of each phase on the headless backend.
// The moving effects' costliest ticks fall inside that window (the wipes, splits and Quadrants
// finish within it); the cell effects cost about the same on every tick, so the window shows
// their worst. On a loaded machine the single worst tick is noisy: the 99th percentile and the
// median are reported beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "show/effects.h"
#include "show/phases.h"
#include "show/random.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kMaxTicks = 500;
constexpr double kShortestPeriodUs = 1000.0;  // 81 - 80 ms

struct Bench {
    HWND hwnd = 0;
    HDC hdc = 0;
    HBRUSH brush = 0;
    HGLOBAL picture = 0;
};

Bench Start() {
    vexa::platform::Options options;
    options.screen_width = kWidth + 8;
    options.screen_height = kHeight + 8;
    std::string error;
    vexa::platform::Initialize(options, &error);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "EffectBench";
    RegisterClassA(&wc);
    Bench b;
    b.hwnd =
        CreateWindowExA(0, "EffectBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 8, kHeight + 8, 0, 0, 0, nullptr);
    b.hdc = GetDC(b.hwnd);
    b.brush = CreateSolidBrush(RGB(0, 0, 64));
    b.picture = CreateDib(kWidth, kHeight, nullptr, 24);
    auto *dib = static_cast<BITMAPINFOHEADER *>(GlobalLock(b.picture));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) PutDibPixel(dib, x, y, static_cast<LONG>(RGB(x * 7, y * 11, 0x80)));
    GlobalUnlock(b.picture);
    return b;
}

void Stop(Bench &b) {
    GlobalFree(b.picture);
    DeleteObject(b.brush);
    ReleaseDC(b.hwnd, b.hdc);
    DestroyWindow(b.hwnd);
    vexa::platform::Shutdown();
}

// Runs ticks of one phase, at most kMaxTicks; the worst and the total time in microseconds.
void RunPhase(Bench &b, STATUS &status, WORD phase, std::vector<double> *times) {
    for (int n = 0; n < kMaxTicks && status.phase == phase && status.running != NOCYCLE; ++n) {
        auto t0 = std::chrono::steady_clock::now();
        HandleOnceCell(b.hwnd, b.hdc, &status);
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        times->push_back(us);
    }
}

void BM_EffectTick(benchmark::State &state) {
    const int index = static_cast<int>(state.range(0));
    Bench b = Start();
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
    state.counters["max_over_1ms"] = at(all, 1.0) / kShortestPeriodUs;
    state.counters["p99_over_1ms"] = at(all, 0.99) / kShortestPeriodUs;
    state.counters["ticks"] = static_cast<double>(all.size());
    state.SetLabel(effect[index].name);
    Stop(b);
}

BENCHMARK(BM_EffectTick)->DenseRange(0, MAXEFFECT - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
