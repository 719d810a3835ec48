// The runtime hosted as a screen saver host runs it: in a window the host made (named by
// -window-id or XSCREENSAVER_WINDOW), the saver's picture read back from that window, input
// left to the host, and SIGTERM ending it promptly and cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/bmp_file.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPicture = 0xC81E28;     // the picture's colour
constexpr std::uint32_t kBackground = 0x0000FF;  // the saver's background

// A MIDI tune of one long note: the show writes it to a temporary file while it plays.
void WriteMidi(const fs::path &path) {
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                   0, 0x90, 60, 64, 0xFF, 0x7F, 0x80, 60, 64, 0, 0xFF, 0x2F, 0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

class HostedSaver : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh)";
        dir_ = fs::temp_directory_path() / ("vexa-hosted-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "tmp");
        WriteBmp24(dir_ / "red.bmp", 64, 48, [](int, int) { return kPicture; });
        WriteMidi(dir_ / "tune.mid");
        std::ofstream(dir_ / "m.toml") << "[saver]\ntitle = \"Hosted\"\nbackground = \"#0000FF\"\nscreen = [64, 48]\n"
                                          "[[item]]\ntype = \"sound\"\nfile = \"tune.mid\"\n"
                                          "[[item]]\ntype = \"picture\"\nfile = \"red.bmp\"\nappear = \"none\"\n"
                                          "wait = 600\n";
        std::string build = std::string(VEXA_TOOL_PATH) + " build " + (dir_ / "m.toml").string() + " -o " +
                            (dir_ / "hosted.scr").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(build.c_str()), 0);
        ASSERT_TRUE(display_.Start());
        ASSERT_TRUE(probe_.Open(display_.Name()));
    }
    void TearDown() override {
        if (saver_ > 0) {
            ::kill(saver_, SIGKILL);
            ::waitpid(saver_, nullptr, 0);
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void StartSaver(std::vector<std::string> args, const std::string &xscreensaver_window = "") {
        saver_ = ::fork();
        if (saver_ == 0) {
            ::setenv("DISPLAY", display_.Name().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
            ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // the tune plays to no device
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (!xscreensaver_window.empty()) ::setenv("XSCREENSAVER_WINDOW", xscreensaver_window.c_str(), 1);
            std::string exe = (dir_ / "hosted.scr").string();
            std::vector<char *> argv{exe.data()};
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ASSERT_GT(saver_, 0);
    }

    // Waits until the window shows `colour` at x, y; false after 20 seconds.
    bool WaitForPixel(Window w, int x, int y, std::uint32_t colour) {
        auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(20)) {
            if (probe_.Pixel(w, x, y) == colour) return true;
            if (::waitpid(saver_, nullptr, WNOHANG) == saver_) return saver_ = -1, false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Running() { return ::waitpid(saver_, &status_, WNOHANG) == 0; }

    // Sends SIGTERM; true when the saver exited by itself within `seconds`.
    bool TerminatesWithin(int seconds) {
        ::kill(saver_, SIGTERM);
        return ExitsWithin(seconds);
    }

    bool ExitsWithin(int seconds) {
        auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            if (::waitpid(saver_, &status_, WNOHANG) == saver_) {
                saver_ = -1;
                return WIFEXITED(status_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path dir_;
    XvfbDisplay display_;
    X11Probe probe_;
    pid_t saver_ = -1;
    int status_ = 0;
};

TEST_F(HostedSaver, DrawsInTheHostsWindowIgnoresInputAndEndsOnSigterm) {
    struct Way {
        const char *name;
        bool by_environment;  // -root with XSCREENSAVER_WINDOW, else -window-id
        bool password;        // a screen saver password is set: the host locks, not we
    };
    for (Way way : {Way{"-window-id", false, false}, Way{"XSCREENSAVER_WINDOW", true, true}}) {
        SCOPED_TRACE(way.name);
        if (way.password) {
            std::string set = "printf 'secret\\n' | XDG_CONFIG_HOME=" + dir_.string() + " " + VEXA_TOOL_PATH +
                              " password set >/dev/null 2>&1";
            ASSERT_EQ(std::system(set.c_str()), 0);
        }
        // 400 x 240 shows the 64 x 48 screen fitted at 320 x 240, the background beside it.
        Window w = probe_.MakeWindow(400, 240);
        std::string id = std::to_string(w);
        if (way.by_environment) StartSaver({"-root"}, id);
        else StartSaver({"-window-id", id});
        ASSERT_TRUE(WaitForPixel(w, 200, 120, kPicture)) << "the picture never showed in the host's window";
        EXPECT_EQ(probe_.Pixel(w, 10, 120), kBackground);
        EXPECT_EQ(probe_.Pixel(w, 390, 120), kBackground);

        // The host owns input: keys, moves and clicks on its window leave the saver running.
        std::string input = "DISPLAY=" + display_.Name() + " xdotool mousemove --window " + id +
                            " 30 30 mousemove --window " + id + " 200 100 click 1 key x >/dev/null 2>&1";
        std::system(input.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_TRUE(Running()) << "input ended a hosted saver";

        // The host resizes its window: the saver follows (160 x 240 fits 160 x 120 at y 60).
        probe_.Resize(w, 160, 240);
        EXPECT_TRUE(WaitForPixel(w, 80, 65, kPicture)) << "the saver did not follow the window's new size";
        EXPECT_TRUE(WaitForPixel(w, 80, 30, kBackground));

        EXPECT_TRUE(TerminatesWithin(10)) << "SIGTERM did not end the saver promptly by itself";
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
        XDestroyWindow(probe_.display(), w);
    }
}

TEST_F(HostedSaver, PreviewSwitchWithAWindowNumberIsTheSameAsWindowIdAndEndsWithTheWindow) {
    Window w = probe_.MakeWindow(128, 96);
    StartSaver({"/p", std::to_string(w)});
    EXPECT_TRUE(WaitForPixel(w, 64, 48, kPicture));
    // The host takes its window away: the saver ends by itself.
    XDestroyWindow(probe_.display(), w);
    XSync(probe_.display(), False);
    EXPECT_TRUE(ExitsWithin(10)) << "the saver outlived the host's window";
}

TEST_F(HostedSaver, ConfigurationDialogIsAWindowOnTheDesktopThatItsButtonCloses) {
    StartSaver({"c"});
    // The dialog's window bears the saver's title and is the dialog's size.
    std::string find = "DISPLAY=" + display_.Name() + " timeout 20 xdotool search --sync --name '^Hosted$' " +
                       "getwindowgeometry 2>/dev/null | grep -q 'Geometry: [0-9]*x[0-9]*'";
    ASSERT_EQ(std::system(find.c_str()), 0) << "no window titled with the saver's title appeared";
    EXPECT_TRUE(Running());
    // Enter presses the dialog's default button, which closes it.
    std::string press = "DISPLAY=" + display_.Name() +
                        " timeout 5 xdotool search --sync --name '^Hosted$' windowfocus --sync key Return >/dev/null 2>&1";
    bool ended = false;
    for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
        std::system(press.c_str());
        for (int i = 0; i < 10 && !ended; ++i) {
            ended = ::waitpid(saver_, &status_, WNOHANG) == saver_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(ended) << "the dialog's button did not close it";
    saver_ = -1;
    EXPECT_TRUE(WIFEXITED(status_));
}

}  // namespace
}  // namespace vexa::testing
