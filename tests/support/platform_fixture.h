// A test fixture that starts the platform on the headless backend and records the messages
// that reach a test window.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"

namespace vexa::testing {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD tick;  // GetTickCount when it arrived
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { Start(platform::Options{}); }
    void TearDown() override { platform::Shutdown(); }

    void Start(platform::Options options) {
        std::string error;
        ASSERT_TRUE(platform::Initialize(options, &error)) << error;
        log().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PlatformTest::RecordingProc;
        wc.lpszClassName = "VexaTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&wc);
    }

    HWND MakeWindow(HWND parent = 0, int id = 0, DWORD style = WS_POPUP | WS_VISIBLE) {
        if (parent) style = (style & ~WS_POPUP) | WS_CHILD;
        return CreateWindowExA(0, "VexaTestWindow", "test", style, 0, 0, 100, 80, parent,
                               static_cast<HMENU>(id), 0, nullptr);
    }

    // Messages the window procedure saw, ignoring creation chatter.
    static std::vector<Received> &log() {
        static std::vector<Received> entries;
        return entries;
    }

    static std::vector<UINT> Messages(UINT only = 0) {
        std::vector<UINT> out;
        for (const Received &r : log())
            if (!only || r.message == only) out.push_back(r.message);
        return out;
    }

    // Runs the message loop until the queue would wait, or `limit` messages have run.
    static int Pump(int limit = 1000) {
        MSG msg;
        int n = 0;
        while (n < limit && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            ++n;
        }
        return n;
    }

    static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_NCCREATE:
        case WM_CREATE:
        case WM_SIZE:
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_NCDESTROY:
        case WM_ERASEBKGND:
        case WM_PAINT:
            break;
        default:
            log().push_back(Received{hwnd, message, wParam, lParam, GetTickCount()});
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
};

}  // namespace vexa::testing
