// Messages posted, fetched and dispatched per second; timer ticks per second on the virtual clock.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

// Proc adds to this count, and each benchmark zeroes it after its window is set up, so the
// reported items are only messages dispatched during the loop.
long handled = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER || message == WM_TIMER) ++handled;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND StartWithWindow(vexa::platform::Options options) {
    std::string error;
    vexa::platform::Initialize(options, &error);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BenchWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "BenchWindow", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // Empties the queue of whatever creating the window left there, so the timed loops start with
    // their own messages.
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return w;
}

void BM_PostFetchDispatch(benchmark::State &state) {
    HWND w = StartWithWindow({});
    MSG msg;
    handled = 0;
    for (auto _ : state) {
        // Posting one message before each fetch gives GetMessageA something to return, and the
        // queue does not grow from round to round.
        PostMessageA(w, WM_USER, 0, 0);
        GetMessageA(&msg, 0, 0, 0);
        DispatchMessageA(&msg);
    }
    state.SetItemsProcessed(handled);
    vexa::platform::Shutdown();
}
BENCHMARK(BM_PostFetchDispatch);

void BM_VirtualTimerTicks(benchmark::State &state) {
    vexa::platform::Options options;
    options.timer_resolution_ms = 1;
    HWND w = StartWithWindow(options);
    // With no callback, DispatchMessageA hands WM_TIMER to Proc, which counts it; a TIMERPROC here
    // would leave the count at zero.
    SetTimer(w, 1, 1, nullptr);
    MSG msg;
    handled = 0;
    for (auto _ : state) {
        GetMessageA(&msg, 0, 0, 0);
        DispatchMessageA(&msg);
    }
    state.SetItemsProcessed(handled);
    vexa::platform::Shutdown();
}
BENCHMARK(BM_VirtualTimerTicks);

}  // namespace
