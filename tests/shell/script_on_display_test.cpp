// A script on a real display, where a step runs several lines while nothing else waits: a key
// pressed with xdotool still ends a runaway script, and the lines it ran are those of the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "applet/applet.h"
#include "shell/show_fixture.h"
#include "shell/show_items.h"
#include "support/leak_check.h"
#include "support/xvfb.h"

namespace showtest {
namespace {

// Counts the steps and the key presses the saver window is given.
class KeyRecorder : public ShowRecorder {
public:
    std::atomic<long> steps{0};
    std::atomic<bool> key{false};
    void BeforeDispatch(const MSG &msg) override {
        ShowRecorder::BeforeDispatch(msg);
        if (msg.hwnd == hMainWindow && msg.message == SCRIPTSTEP) ++steps;
        if (msg.message == WM_KEYDOWN) key = true;
    }
};

TEST(ScriptOnDisplay, AKeyEndsARunawayScriptThatRunsLinesInARow) {
    if (!vexa::testing::OnPath("Xvfb") || !vexa::testing::OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh)";
    vexa::testing::ThirdPartyAllocations quiet;
    vexa::testing::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);

    saverfixture::SaverFile file;
    file.header.screenwide = 320;
    file.header.screendeep = 240;
    file.AddApplet({}, {}, "declareint(@i)\n:top\n@i=add(@i,1)\ngoto(:top)\n", false);
    vexa::platform::Options options = ShowOptions(0);
    options.backend = vexa::platform::BackendKind::Sdl;
    options.window_mode = vexa::platform::WindowMode::Windowed;
    options.window_width = 320;
    options.window_height = 240;

    KeyRecorder recorder;
    std::atomic<bool> ended{false};
    // Pressed again until the saver ends: on a loaded machine the window may not have the focus
    // yet.
    std::thread presser([&] {
        const std::string command = "DISPLAY=" + display.Name() +
                                    " timeout 5 xdotool search --sync --name . windowfocus --sync key --delay 100 x "
                                    ">/dev/null 2>&1";
        for (int waited = 0; !ended && waited < 600; ++waited) {
            if (waited % 10 == 5 && !recorder.key) std::system(command.c_str());
            ::usleep(100000);
        }
    });
    RunShow(file, options, &recorder);
    ended = true;
    presser.join();
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(recorder.key) << "the run ended without the key press";
    EXPECT_GT(recorder.steps, 0) << "the script ran";
    EXPECT_EQ(ShowApplet()->hstack, 0u) << "the script's record is released";
}

}  // namespace
}  // namespace showtest
