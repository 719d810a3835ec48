// The SDL backend for real: a window on an Xvfb display, and a key pressed with xdotool
// reaching the window procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/leak_check.h"
#include "support/platform_fixture.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

class SdlBackendTest : public PlatformTest {
protected:
    void SetUp() override {}
};

TEST_F(SdlBackendTest, KeyPressedWithXdotoolReachesTheWindowProcedure) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh)";
    ThirdPartyAllocations quiet;
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);

    platform::Options options;
    options.backend = platform::BackendKind::Sdl;
    options.window_mode = platform::WindowMode::Windowed;
    options.screen_width = 320;
    options.screen_height = 240;
    Start(options);
    HWND w = MakeWindow();
    ASSERT_NE(w, 0u);
    SetFocus(w);
    SetTimer(w, 1, 100, nullptr);

    // Pressed again until it arrives: on a loaded machine the window may not have the focus
    // yet when the first press is sent.
    std::atomic<bool> arrived{false};
    std::thread presser([&] {
        std::string command = "DISPLAY=" + display.Name() +
                              " timeout 5 xdotool search --sync --name '^Vexa$' windowfocus --sync key --delay 100 x >/dev/null 2>&1";
        for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
            std::system(command.c_str());
            for (int i = 0; i < 10 && !arrived; ++i) ::usleep(50000);
        }
    });
    MSG msg;
    int ticks = 0;
    bool got_key = false, got_char = false;
    while (!(got_key && got_char) && ticks < 150 && GetMessageA(&msg, 0, 0, 0)) {
        if (msg.message == WM_TIMER) ++ticks;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        for (const Received &r : log()) {
            if (r.message == WM_KEYDOWN && r.wParam == 'X') got_key = true;
            if (r.message == WM_CHAR && r.wParam == 'x') got_char = true;
        }
    }
    arrived = true;
    presser.join();
    EXPECT_TRUE(got_key) << "no WM_KEYDOWN for X within " << ticks << " timer ticks";
    EXPECT_TRUE(got_char) << "no WM_CHAR for the key press";
    platform::Shutdown();
    ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace vexa::testing
