// A headless platform, a parent window standing for the saver window, and animation data made
// in the test: frames of solid colours, with their flags, delays and places.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "image/dib.h"
#include "platform/kernel/kernel_state.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/win32.h"
#include "saverfile/records.h"

namespace animtest {

using Bytes = std::vector<BYTE>;

// A w x h frame picture: 8 bits with a 4-entry table (0 black, 1 red, 2 green, 3 blue;
// the rest black) and every pixel `index`, or 24 bits of one colour.
inline Bytes SolidDib(LONG w, LONG h, WORD bits, DWORD value) {
    DWORD colours = bits <= 8 ? 256 : 0;
    // Rows are padded to four bytes: ten pixels take 12 bytes at 8 bits (111 / 32 = 3 units of
    // four) and 32 bytes at 24 bits (271 / 32 = 8 units).
    DWORD stride = ((DWORD)bits * (DWORD)w + 31) / 32 * 4;
    Bytes dib(40 + colours * 4 + stride * (DWORD)h, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biSizeImage = stride * (DWORD)h;
    std::memcpy(dib.data(), &header, 40);
    BYTE *px = dib.data() + 40 + colours * 4;
    if (bits == 8) {
        const BYTE table[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 4; i++) {
            dib[40 + i * 4 + 2] = table[i][0];
            dib[40 + i * 4 + 1] = table[i][1];
            dib[40 + i * 4] = table[i][2];
        }
        for (LONG y = 0; y < h; y++) std::memset(px + (std::size_t)y * stride, (int)value, (std::size_t)w);
    } else {
        for (LONG y = 0; y < h; y++)
            for (LONG x = 0; x < w; x++) {
                BYTE *p = px + (std::size_t)y * stride + 3 * (std::size_t)x;
                // `value` is a COLORREF here, with red in its low byte, while a 24-bit DIB pixel
                // starts with blue.
                p[0] = GetBValue(value), p[1] = GetGValue(value), p[2] = GetRValue(value);
            }
    }
    return dib;
}

// Tests fill this by position in braces (dib, flags, delay, transparent, x, y), so reordering the
// fields changes what those lists mean.
struct FrameSpec {
    Bytes dib;
    DWORD flags = 0;
    LONG delay = 100;
    DWORD transparent = 0;
    LONG x = 0, y = 0;
};

// Lays out the head, one record a frame, then the DIBs back to back. `w` and `h` size the
// animation alone; a frame's own size comes from its DIB.
inline Bytes MakeAnimationData(LONG w, LONG h, LONG looplimit, const std::vector<FrameSpec> &frames) {
    Bytes data(sizeof(ANIMDATA) + sizeof(OBJECTANIMFRAME) * frames.size(), 0);
    ANIMDATA head{};
    head.width = w;
    head.height = h;
    head.framecount = (LONG)frames.size();
    head.looplimit = looplimit;
    std::memcpy(data.data(), &head, sizeof(head));
    for (std::size_t i = 0; i < frames.size(); i++) {
        OBJECTANIMFRAME r{};
        // The DIB is appended at the end of this pass, so the size so far is its offset from the
        // start of the data.
        r.offset = (DWORD)data.size();
        r.flags = frames[i].flags;
        r.delay = frames[i].delay;
        r.transparent = frames[i].transparent;
        r.x = frames[i].x;
        r.y = frames[i].y;
        std::memcpy(data.data() + sizeof(ANIMDATA) + i * sizeof(r), &r, sizeof(r));
        data.insert(data.end(), frames[i].dib.begin(), frames[i].dib.end());
    }
    return data;
}

// Counts the frame timer messages that reach animation windows.
class FrameCounter : public vexa::platform::Observer {
public:
    std::vector<DWORD> ticks;  // GetTickCount of each
    void BeforeDispatch(const MSG &msg) override {
        // An animation's timer id is ANIM_TIMERBASE plus its serial, so a range of 0x10000 covers
        // every WORD serial.
        if (msg.message == WM_TIMER && msg.wParam >= ANIM_TIMERBASE && msg.wParam < ANIM_TIMERBASE + 0x10000)
            ticks.push_back(GetTickCount());
    }
};

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start overwrites this global. It is saved once, so a test that calls Restart still ends
        // with the value from before the test.
        saved_devicebits = devicebits;
        Start(32);
    }
    // Restart calls this in mid-test and it runs again at the end, so the handles are cleared once
    // freed. The parent goes before the animation code and the platform are shut down.
    void TearDown() override {
        vexa::platform::SetObserver(nullptr);
        for (HGLOBAL h : handles) GlobalFree(h);
        handles.clear();
        if (IsWindow(parent)) DestroyWindow(parent);
        DeinitializeAnimation();
        vexa::platform::Shutdown();
        devicebits = saved_devicebits;
    }
    void Start(int bits) {
        vexa::platform::Options options;
        options.bits = bits;
        options.timer_resolution_ms = 1;
        std::string error;
        ASSERT_TRUE(vexa::platform::Initialize(options, &error)) << error;
        devicebits = GetDisplayBits();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "AnimTestSaver";
        RegisterClassA(&wc);
        ASSERT_EQ(InitializeAnimation(), 1);
        parent = CreateWindowExA(0, "AnimTestSaver", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
        ASSERT_NE(parent, 0u);
        ParentInput() = 0;
        vexa::platform::SetObserver(&counter);
    }
    void Restart(int bits) {
        TearDown();
        Start(bits);
    }
    // The block refers to a global memory copy of `data`, which `handles` keeps until TearDown, so
    // a test must not free it. Blocks playing side by side need different serials, as the serial
    // is the child window's id.
    BLOCK MakeBlock(const Bytes &data, WORD serial, DWORD flags = SCRFLAG_VALID, LONG anchor = 1, LONG xo = 0,
                    LONG yo = 0) {
        BLOCK block;
        std::memset(&block, 0, sizeof(block));
        block.type = TAG_ANIM;
        block.serial = serial;
        block.hdata = GlobalAlloc(GHND, data.size());
        std::memcpy(GlobalLock(block.hdata), data.data(), data.size());
        GlobalUnlock(block.hdata);
        handles.push_back(block.hdata);
        block.anim.tag = TAG_ANIM;
        block.anim.flags = flags;
        block.anim.anchor = anchor;
        block.anim.xoffset = xo;
        block.anim.yoffset = yo;
        return block;
    }
    // Runs the message loop until `ms` of virtual time have passed (a stop timer on the parent).
    void RunFor(DWORD ms) {
        SetTimer(parent, 999, ms, nullptr);
        MSG msg;
        for (;;) {
            // The stop timer's message ends the loop without being dispatched. The loop waits when
            // the queue is empty, and a WaitMessage that fails ends it too.
            if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
                if (msg.hwnd == parent && msg.message == WM_TIMER && msg.wParam == 999) break;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else if (!WaitMessage()) {
                break;
            }
        }
        // A Win32 timer repeats, so left alive it could end a later RunFor too early.
        KillTimer(parent, 999);
    }
    // Takes a COLORREF, whereas At gives 0x00RRGGBB: RGB(0, 0, 255) is 0xFF0000 here and 0x0000FF
    // there.
    void Fill(COLORREF colour) {
        HDC dc = GetDC(parent);
        RECT all = {0, 0, 640, 480};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(parent, dc);
    }
    // The screen pixel (0x00RRGGBB).
    static std::uint32_t At(int x, int y) { return vexa::platform::TheScreen().Pixels()[(std::size_t)y * 640 + x]; }
    // ParentProc is a static callback with no fixture object at hand, so the count is a function
    // static. It outlives a test, which is why Start resets it.
    static int &ParentInput() {
        static int n = 0;
        return n;
    }
    static LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_MOUSEMOVE || m == WM_KEYDOWN || m == WM_LBUTTONDOWN) ++ParentInput();
        return DefWindowProcA(h, m, w, l);
    }

    HWND parent = 0;
    int saved_devicebits = 0;
    FrameCounter counter;
    std::vector<HGLOBAL> handles;
};

}  // namespace animtest
