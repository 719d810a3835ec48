// The real runtime: a saver executable made by `vexa build`, started with "s" on an Xvfb
// display: ended by a key pressed with xdotool, and covering the display with or without a
// window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/bmp_file.h"
#include "support/window_manager.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

TEST(SaverUnderXvfb, AKeyEndsTheFullScreenSaver) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh)";
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vexa-xvfb-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Xvfb\"\n[[item]]\ntype = \"text\"\ntext = \"Hello\"\n";
    std::string build = std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " -o " +
                        (dir / "hello.scr").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);

    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    pid_t saver = ::fork();
    if (saver == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // no password set
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the display libraries' caches
        std::string exe = (dir / "hello.scr").string();
        ::execl(exe.c_str(), exe.c_str(), "s", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(saver, 0);
    // Each press is bounded in time; a key that comes while the runtime is still starting (its
    // sound system, say) can be lost, so it is pressed again until the saver ends.
    std::string press = "DISPLAY=" + display.Name() +
                        " timeout 5 xdotool search --sync --name '^Vexa$' windowfocus --sync key x >/dev/null 2>&1";
    int status = 0;
    bool ended = false;
    auto start = std::chrono::steady_clock::now();
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::system(press.c_str());
        for (int i = 0; i < 10 && !ended; ++i) {
            ended = ::waitpid(saver, &status, WNOHANG) == saver;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!ended) {
        ::kill(saver, SIGKILL);
        ::waitpid(saver, &status, 0);
    }
    fs::remove_all(dir);
    ASSERT_TRUE(ended) << "the saver did not end on the key";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the saver's process ends with code 1";
}

// Full screen is the whole display from the first picture on, on a bare X server (where nobody
// answers a request for full screen) and under a window manager (which grants it).
TEST(SaverUnderXvfb, FullScreenCoversTheDisplayWithAndWithoutAWindowManager) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vexa-cover-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    constexpr std::uint32_t kColour = 0x3366CC;
    WriteBmp24(dir / "p.bmp", 320, 240, [](int, int) { return kColour; });
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Cover\"\nscreen = [320, 240]\n"
                                     "[[item]]\ntype = \"picture\"\nfile = \"p.bmp\"\nappear = \"none\"\nwait = 600\n";
    const std::string saver = (dir / "cover.scr").string();
    ASSERT_EQ(std::system((std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " -o " + saver +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "no window manager");
        if (managed && !OnPath("openbox")) {
            fs::remove_all(dir);
            GTEST_SKIP() << "openbox is needed for the managed case (scripts/install-deps.sh --bench)";
        }
        XvfbDisplay display;
        ASSERT_TRUE(display.Start("640x480x24"));
        WindowManager manager;
        if (managed) {
            ASSERT_TRUE(manager.Start(display.Name()));
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", display.Name().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::execl(saver.c_str(), saver.c_str(), "s", nullptr);
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        X11Probe probe;
        ASSERT_TRUE(probe.Open(display.Name()));
        const Window root = DefaultRootWindow(probe.display());
        // The corners and the middle of the display show the picture (scaled by two).
        auto covered = [&] {
            for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}})
                if (probe.Pixel(root, x, y) != kColour) return false;
            return true;
        };
        bool shown = false;
        auto start = std::chrono::steady_clock::now();
        while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            shown = covered();
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(shown) << "the picture did not cover the display";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vexa::testing
