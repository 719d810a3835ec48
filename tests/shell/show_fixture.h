// Runs the real saver window over a saver file made in the test, on the headless backend,
// and records what the show did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/screen.h"
#include "saverfile/saver_fixture.h"
#include "shell/saver_shell.h"
#include "shell/show_timers.h"

namespace showtest {

struct ItemStart {
    DWORD ms;
    LONG index;
    DWORD tag;
};

// Records the item starts and cycle ends of the saver window.
class ShowRecorder : public vexa::platform::Observer {
public:
    std::vector<ItemStart> items;
    std::vector<DWORD> cycles;
    std::vector<std::string> boxes;
    void BeforeDispatch(const MSG &msg) override {
        if (msg.hwnd == hMainWindow && msg.message == WM_TIMER && (DWORD)msg.wParam == ENDOFCYCLE)
            cycles.push_back(GetTickCount());
    }
    void AfterDispatch(const MSG &msg) override {
        if (msg.hwnd != hMainWindow || msg.message != WM_TIMER || (DWORD)msg.wParam != NEXTITEM) return;
        HGLOBAL handle = (HGLOBAL)GetWindowLongA(msg.hwnd, GWL_USERDATA);
        const BLOCKSET *set = handle ? (const BLOCKSET *)GlobalLock(handle) : nullptr;
        if (!set) return;
        items.push_back({GetTickCount(), set->current, set->block.type});
        GlobalUnlock(handle);
    }
    void MessageBoxShown(const char *text, const char *) override { boxes.push_back(text); }
    // Starts of items of one tag.
    std::vector<DWORD> StartsOf(DWORD tag) const {
        std::vector<DWORD> out;
        for (const ItemStart &i : items)
            if (i.tag == tag) out.push_back(i.ms);
        return out;
    }
};

struct ShowResult {
    std::vector<std::uint32_t> pixels;  // the screen when the run ended, 0x00RRGGBB
    int width = 0, height = 0;
    std::uint32_t At(int x, int y) const { return pixels[(std::size_t)y * width + x]; }
    DWORD ended_ms = 0;
};

inline vexa::platform::Options ShowOptions(std::uint64_t end_ms) {
    vexa::platform::Options options;
    options.screen_width = 320;
    options.screen_height = 240;
    options.end_ms = end_ms;
    return options;
}

// Writes the saver file, runs mode "s" over it and returns the screen as it was at the end.
inline ShowResult RunShow(saverfixture::SaverFile &file, vexa::platform::Options options, ShowRecorder *recorder,
                          const char *name = "show.scr") {
    options.module_path = saverfixture::WriteFile(name, file.Bytes());
    std::string error;
    EXPECT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    vexa::platform::SetObserver(recorder);
    ShowResult result;
    // Frames are read from the screen as the saver window is destroyed at the end of the run.
    char command[] = "s";
    WinMain(GetModuleHandleA(nullptr), 0, command, SW_SHOWNORMAL);
    const vexa::platform::Screen &screen = vexa::platform::TheScreen();
    result.width = screen.Width();
    result.height = screen.Height();
    result.pixels.assign(screen.Pixels(), screen.Pixels() + (std::size_t)screen.Width() * screen.Height());
    result.ended_ms = GetTickCount();
    vexa::platform::SetObserver(nullptr);
    vexa::platform::Shutdown();
    return result;
}

// 0x00BBGGRR to the screen's 0x00RRGGBB.
inline std::uint32_t Pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace showtest
