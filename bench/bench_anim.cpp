// The cost of animation frames on the headless backend: composing one cell (opaque and with a
// transparent colour) at several frame sizes, and a whole frame step of a playing animation
// window (screen copies, composition, one copy to the screen) on a deep and on a palette
// display, where a frame whose reduction cannot be stored back is reduced on every step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "image/dib.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/records.h"

namespace {

std::vector<BYTE> PatternDib(LONG w, LONG h, WORD bits) {
    DWORD colours = bits <= 8 ? 256 : 0;
    DWORD stride = ((DWORD)bits * (DWORD)w + 31) / 32 * 4;
    std::vector<BYTE> dib(40 + colours * 4 + stride * (DWORD)h, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = bits;
    std::memcpy(dib.data(), &header, 40);
    for (DWORD i = 0; i < colours; i++)
        dib[40 + i * 4] = (BYTE)i, dib[41 + i * 4] = (BYTE)(i * 3), dib[42 + i * 4] = (BYTE)(255 - i);
    for (std::size_t i = 40 + colours * 4; i < dib.size(); i++) dib[i] = (BYTE)((i * 7) % 251);
    return dib;
}

HWND StartPlatform(int bits) {
    vexa::platform::Options options;
    options.screen_width = 1024;
    options.screen_height = 768;
    options.bits = bits;
    options.timer_resolution_ms = 1;
    std::string error;
    vexa::platform::Initialize(options, &error);
    devicebits = GetDisplayBits();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AnimBench";
    RegisterClassA(&wc);
    InitializeAnimation();
    return CreateWindowExA(0, "AnimBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, 0, nullptr);
}

void StopPlatform() {
    DeinitializeAnimation();
    vexa::platform::Shutdown();
}

// One DrawAnimationCell of an S x S 8-bit frame into an S x S window; arg 1: transparent.
void BM_DrawAnimationCell(benchmark::State &state) {
    LONG side = (LONG)state.range(0);
    bool transparent = state.range(1) != 0;
    HWND window = StartPlatform(32);
    std::vector<BYTE> dib = PatternDib(side, side, 8);
    HDC dc = GetDC(window);
    RECT client = {0, 0, side, side}, previous = {0, 0, side / 2, side / 2};
    HBITMAP screen = 0;
    {
        HBITMAP b = CreateCompatibleBitmap(dc, side, side);
        HDC m = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(m, b);
        BitBlt(m, 0, 0, side, side, dc, 0, 0, SRCCOPY);
        SelectObject(m, old);
        DeleteDC(m);
        screen = b;
    }
    DWORD flags = ANIMFRAME_RESTORE | (transparent ? ANIMFRAME_TRANSPARENT : 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawAnimationCell(window, dc, (const BITMAPINFOHEADER *)dib.data(), 0, 0, &client,
                                                   &previous, flags, 3, screen, screen));
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels"] = (double)side * side;
    DeleteObject(screen);
    ReleaseDC(window, dc);
    StopPlatform();
}
BENCHMARK(BM_DrawAnimationCell)->ArgsProduct({{64, 100, 256, 640}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Whole frame steps of a playing 100 x 60 animation window of four frames: arg 0 display
// bits, arg 1 frame depth. On a palette display 8- and 24-bit frames of 100 x 60 are no
// larger once reduced and are stored back on their first step; 4-bit frames would grow, so
// they are reduced on every step.
void BM_AnimationFrameStep(benchmark::State &state) {
    int display = (int)state.range(0);
    WORD bits = (WORD)state.range(1);
    HWND window = StartPlatform(display);
    std::vector<BYTE> data(sizeof(ANIMDATA) + 4 * sizeof(OBJECTANIMFRAME), 0);
    ANIMDATA head{};
    head.width = 100, head.height = 60, head.framecount = 4;
    std::memcpy(data.data(), &head, sizeof(head));
    for (int i = 0; i < 4; i++) {
        OBJECTANIMFRAME r{};
        r.offset = (DWORD)data.size();
        r.flags = ANIMFRAME_TRANSPARENT | ANIMFRAME_RESTORE;
        r.delay = 1;
        r.transparent = 3;
        std::memcpy(data.data() + sizeof(ANIMDATA) + i * sizeof(r), &r, sizeof(r));
        std::vector<BYTE> dib = PatternDib(100, 60, bits);
        data.insert(data.end(), dib.begin(), dib.end());
    }
    BLOCK block;
    std::memset(&block, 0, sizeof(block));
    block.type = TAG_ANIM;
    block.serial = 1;
    block.anim.flags = SCRFLAG_VALID;
    block.anim.anchor = 4;
    block.hdata = GlobalAlloc(GHND, data.size());
    std::memcpy(GlobalLock(block.hdata), data.data(), data.size());
    GlobalUnlock(block.hdata);
    AddAnimBlock(window, nullptr, &block);
    MSG msg;
    for (auto _ : state) {
        // Until the next frame timer of the animation has been handled.
        for (;;) {
            if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
                WaitMessage();
                continue;
            }
            DispatchMessageA(&msg);
            if (msg.message == WM_TIMER && msg.hwnd != window) break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    DestroyAllAnimations(window, SCRFLAG_VALID);
    GlobalFree(block.hdata);
    StopPlatform();
}
BENCHMARK(BM_AnimationFrameStep)->ArgsProduct({{32, 8}, {4, 8, 24}})->Unit(benchmark::kMicrosecond);

}  // namespace
