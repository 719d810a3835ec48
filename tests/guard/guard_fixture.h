// The fixture of the lock's process tests: a display of the test's own (Xvfb), vexa-guard on it
// with a stand-in player (or the real runtime) and vexa-check, xdotool typing, and the screen
// read back with XGetImage.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "guard/guard_core.h"
#include "guard/process_util.h"
#include "platform/password/password_store.h"
#include "platform/win32.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Status, True...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vexa::testing {

using namespace std::chrono_literals;

inline constexpr unsigned long kBackground = 0x102030;
inline constexpr unsigned long kPlayerColour = 0x00A000;  // what the stand-in player draws
inline constexpr int kWidth = 800, kHeight = 600;         // the Xvfb screen
inline constexpr char kPassword[] = "right horse";

inline bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

class GuardProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vexa::testing::OnPath("Xvfb") || !vexa::testing::OnPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        ASSERT_TRUE(xvfb_.Start("800x600x24", second_screen_));
        display_ = XOpenDisplay(xvfb_.Name().c_str());
        ASSERT_NE(display_, nullptr);
        std::string error;
        ASSERT_TRUE(vexa::platform::password::SetPassword(kPassword, sizeof kPassword - 1, &error)) << error;
    }

    void TearDown() override {
        if (guard_ > 0) {
            std::vector<pid_t> children = ChildrenOf(guard_);
            ::kill(guard_, SIGKILL);
            ::waitpid(guard_, nullptr, 0);
            for (pid_t child : children) ::kill(child, SIGKILL);
        }
        if (display_) XCloseDisplay(display_);
        xvfb_.Stop();
    }

    // Starts the guard on the test's display with short waits; `player` defaults to the stand-in.
    void StartGuard(const std::string &mode = "verify", const std::string &player = VEXA_FAKE_PLAYER_PATH) {
        guard_ = ::fork();
        if (guard_ == 0) {
            ::setenv("DISPLAY", xvfb_.Name().c_str(), 1);
            ::setenv("FAKE_PLAYER_PIDFILE", PidFile().c_str(), 1);
            ::setenv("FAKE_PLAYER_LOG", PlayerLog().c_str(), 1);
            ::setenv("FAKE_PLAYER_MODE", mode.c_str(), 1);
            // A crash is a crash, not the sanitizer's report and exit.
            ::setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
            int err = ::open(GuardLog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execl(VEXA_GUARD_PATH, "vexa-guard", "--player", player.c_str(), "--background", "102030", "--check",
                    check_path_.c_str(), "--backoff-ms", "50", "--restart-delay-ms", "100", "--verify-wait-ms", "400",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(guard_, 0);
    }

    std::string PidFile() const { return home_.Path() + "/player.pid"; }
    std::string PlayerLog() const { return home_.Path() + "/player.log"; }
    std::string GuardLog() const { return home_.Path() + "/guard.log"; }
    pid_t PlayerPid() const { return static_cast<pid_t>(std::atoi(ReadWholeFile(PidFile()).c_str())); }

    unsigned long ScreenPixel(int screen, int x, int y) {
        XImage *image = XGetImage(display_, RootWindow(display_, screen), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    unsigned long Pixel(int x, int y) { return ScreenPixel(DefaultScreen(display_), x, y); }

    // Every sampled point outside the prompt and the notice is the lock's background or the
    // player's drawing.
    bool Covered(bool player_allowed = true) {
        using namespace vexa::guard;
        const int px = (kWidth - kPromptWidth) / 2, py = (kHeight - kPromptHeight) / 2;
        const int nx = (kWidth - kNoticeWidth) / 2;
        for (int y = 2; y < kHeight; y += 74)
            for (int x = 2; x < kWidth; x += 99) {
                if (x >= px - 2 && x < px + kPromptWidth + 2 && y >= py - 2 && y < py + kPromptHeight + 2) continue;
                if (x >= nx - 2 && x < nx + kNoticeWidth + 2 && y >= kNoticeTop - 2 &&
                    y < kNoticeTop + kNoticeHeight + 2)
                    continue;
                unsigned long p = Pixel(x, y);
                if (p != kBackground && !(player_allowed && p == kPlayerColour)) return false;
            }
        return Pixel(kWidth - 1, kHeight - 1) == kBackground ||
               (player_allowed && Pixel(kWidth - 1, kHeight - 1) == kPlayerColour);
    }
    bool ShowsPlayer() { return Pixel(30, 30) == kPlayerColour && Pixel(kWidth - 30, kHeight - 30) == kPlayerColour; }
    bool PromptShown() {
        return Pixel((kWidth - vexa::guard::kPromptWidth) / 2 + 4, (kHeight - vexa::guard::kPromptHeight) / 2 + 4) ==
               vexa::guard::kPromptRgb;
    }
    // The notice that another program holds the keyboard or the pointer.
    bool NoticeShown() {
        return Pixel((kWidth - vexa::guard::kNoticeWidth) / 2 + 4, vexa::guard::kNoticeTop + 4) ==
               vexa::guard::kPromptRgb;
    }
    // The guard's lock window on the default screen, once it is there.
    Window LockWindowId() {
        Window found = 0;
        WaitUntil([&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
            for (unsigned i = 0; i < count && !found; ++i) {
                char *name = nullptr;
                if (XFetchName(display_, children[i], &name) && name) {
                    if (std::string(name) == "vexa-guard") found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
            return found != 0;
        });
        return found;
    }
    // How many windows named like the guard's are on the default screen's root.
    int CoversOnRoot() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0, covers = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return -1;
        for (unsigned i = 0; i < count; ++i) {
            char *name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                covers += std::string(name) == "vexa-guard";
                XFree(name);
            }
        }
        if (children) XFree(children);
        return static_cast<int>(covers);
    }
    // A window of `display` in `colour`, mapped on top of its siblings.
    static Window MakeWindow(Display *display, Window parent, int x, int y, unsigned width, unsigned height,
                             unsigned long colour, bool override_redirect) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = override_redirect;
        attributes.background_pixel = colour;
        Window window = XCreateWindow(display, parent, x, y, width, height, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    }
    // Whether the guard holds the keyboard and the pointer: another client cannot take them.
    bool GuardHoldsInput() {
        Window root = DefaultRootWindow(display_);
        if (XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
            XUngrabKeyboard(display_, CurrentTime);
            XSync(display_, False);
            return false;
        }
        if (XGrabPointer(display_, root, False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess) {
            XUngrabPointer(display_, CurrentTime);
            XSync(display_, False);
            return false;
        }
        return true;
    }
    // Wakes the lock with a key that types nothing.
    void Wake() { Xdo("key Shift_L"); }

    bool GuardRunning() {
        int status = 0;
        if (guard_ <= 0) return false;
        pid_t done = ::waitpid(guard_, &status, WNOHANG);
        if (done == guard_) {
            guard_status_ = status;
            guard_ = -1;
            return false;
        }
        return true;
    }
    // The guard's exit status once it has ended within the limit; -1 while it runs on.
    int GuardExit(std::chrono::milliseconds limit = 15s) {
        WaitUntil([&] { return !GuardRunning(); }, limit);
        if (guard_ > 0) return -1;
        return WIFEXITED(guard_status_) ? WEXITSTATUS(guard_status_) : 128 + WTERMSIG(guard_status_);
    }

    void Xdo(const std::string &args) {
        std::string command = "DISPLAY=" + xvfb_.Name() + " xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void Type(const std::string &text) { Xdo("type --delay 2 -- '" + text + "'"); }

    // Locked and asking: a key brings up the prompt.
    void ExpectAsking() {
        ASSERT_TRUE(GuardRunning());
        if (!PromptShown()) Wake();
        ASSERT_TRUE(WaitUntil([&] { return PromptShown(); })) << ReadWholeFile(GuardLog());
        ASSERT_TRUE(Covered());
    }
    // A wrong password typed (opening the prompt when none is shown) is refused: still locked.
    void RefuseWrongPassword() {
        Type("wrong horse");
        ASSERT_TRUE(WaitUntil([&] { return PromptShown(); }));
        Xdo("key Return");
        ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); })) << ReadWholeFile(GuardLog());
        EXPECT_TRUE(GuardRunning());
        EXPECT_TRUE(Covered());
    }
    void Unlock() {
        ExpectAsking();
        Type(kPassword);
        Xdo("key Return");
        EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
    }

    ConfigHome home_;
    vexa::testing::XvfbDisplay xvfb_;
    Display *display_ = nullptr;
    pid_t guard_ = -1;
    int guard_status_ = 0;
    std::string check_path_ = VEXA_CHECK_PATH;
    const char *second_screen_ = nullptr;  // set before SetUp: Xvfb gets a second screen of this size
};

}  // namespace vexa::testing
