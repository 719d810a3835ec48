// The real runtime: a saver executable made by `vexa build`, started with "s" on an Xvfb
// display, ended by a key pressed with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

}  // namespace
}  // namespace vexa::testing
