// Fuzz target of the animation player: any bytes as the data of an animation block, played
// for a few frames in a window of the saver window, on a deep and on a palette display.
// Whatever the input, starting, drawing and closing must end without a fault, and closing
// must give back every global memory object the animation made.
#include <cstdint>
#include <cstring>

#include "anim/animation.h"
#include "image/dib.h"
#include "platform/kernel/kernel_state.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

struct Bench {
    HWND window = 0;
    Bench() {
        vexa::platform::Options options;
        options.timer_resolution_ms = 1;
        vexa::platform::Initialize(options, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FuzzAnimSaver";
        RegisterClassA(&wc);
        InitializeAnimation();
        window = CreateWindowExA(0, "FuzzAnimSaver", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
    }
};

// Runs the queue until `frames` frame timers ran or the animation closed itself.
void Play(HWND window, WORD serial, int frames) {
    SetTimer(window, 1, 5000, nullptr);  // a bound in virtual time
    MSG msg;
    int drawn = 0;
    while (drawn < frames && GetDlgItem(window, serial) != 0) {
        if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            if (!WaitMessage()) break;
            continue;
        }
        if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == 1) break;
        if (msg.message == WM_TIMER && msg.hwnd != window) ++drawn;
        DispatchMessageA(&msg);
    }
    KillTimer(window, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Bench bench;
    if (size < 2) return 0;
    // The first byte picks the display depth and the block's anchor; the rest is the data.
    BYTE mode = data[0];
    data++, size--;
    std::size_t before = vexa::platform::LiveGlobalObjects();
    devicebits = (mode & 1) ? 8 : 32;
    static BLOCK block;
    std::memset(&block, 0, sizeof(block));
    block.type = TAG_ANIM;
    block.serial = 7;
    block.anim.flags = 0x10001;
    block.anim.anchor = (mode >> 1) % 6;
    block.hdata = GlobalAlloc(GHND, size);
    if (block.hdata == 0) return 0;
    std::memcpy(GlobalLock(block.hdata), data, size);
    GlobalUnlock(block.hdata);
    if (AddAnimBlock(bench.window, nullptr, &block)) {
        if (!IsAnimationRunning(bench.window, &block)) __builtin_trap();
        if (AddAnimBlock(bench.window, nullptr, &block)) __builtin_trap();  // one window a block
        Play(bench.window, block.serial, 8);
        DestroyAllAnimations(bench.window, 0x10000);
        if (IsAnimationRunning(bench.window, &block)) __builtin_trap();
    }
    GlobalFree(block.hdata);
    if (vexa::platform::LiveGlobalObjects() != before) __builtin_trap();  // nothing leaked
    return 0;
}
