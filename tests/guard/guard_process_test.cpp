// The lock as real processes on an Xvfb display: vexa-guard with a stand-in player (or the real
// runtime), vexa-check, xdotool typing. The screen is read back with XGetImage: the lock covers
// it whatever happens to the player or the check, and only the right password ends it.
#include <dlfcn.h>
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

namespace {

using namespace std::chrono_literals;
using vexa::testing::ChildrenOf;
using vexa::testing::ConfigHome;
using vexa::testing::ReadWholeFile;

constexpr unsigned long kBackground = 0x102030;
constexpr unsigned long kPlayerColour = 0x00A000;  // what the stand-in player draws
constexpr int kWidth = 800, kHeight = 600;         // the Xvfb screen
constexpr char kPassword[] = "right horse";

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 10s) {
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
        ASSERT_TRUE(xvfb_.Start());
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

    unsigned long Pixel(int x, int y) {
        XImage *image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Every sampled point outside the prompt is the lock's background or the player's drawing.
    bool Covered(bool player_allowed = true) {
        const int px = (kWidth - vexa::guard::kPromptWidth) / 2, py = (kHeight - vexa::guard::kPromptHeight) / 2;
        for (int y = 2; y < kHeight; y += 74)
            for (int x = 2; x < kWidth; x += 99) {
                if (x >= px - 2 && x < px + vexa::guard::kPromptWidth + 2 && y >= py - 2 &&
                    y < py + vexa::guard::kPromptHeight + 2)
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
        if (!PromptShown()) Xdo("key space");
        ASSERT_TRUE(WaitUntil([&] { return PromptShown(); })) << ReadWholeFile(GuardLog());
        ASSERT_TRUE(Covered());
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
};

TEST_F(GuardProcessTest, WrongPasswordThenRightOneUnlocks) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); })) << ReadWholeFile(GuardLog());
    // The ordinary ways of asking a program to stop do not end the lock.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::kill(guard_, s);
    Xdo("key a");
    ASSERT_TRUE(WaitUntil([&] { return PromptShown(); }));
    // The key went to the player as the show expects it, and it asked for the check.
    std::string log = ReadWholeFile(PlayerLog());
    EXPECT_NE(log.find("key down 65\nchar 97\n"), std::string::npos) << log;
    Type("wrong horse");
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); }));
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(PlayerLog()).find("verified no") != std::string::npos; }));
    Unlock();
    EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
    EXPECT_NE(ReadWholeFile(PlayerLog()).find("verified yes"), std::string::npos);
    // Unlocked: the lock's window is gone from the screen.
    EXPECT_FALSE(Covered(true));
}

TEST_F(GuardProcessTest, PlayerCrashKillAndExitLeaveTheScreenLocked) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    // SIGUSR1 makes the stand-in exit with status 0.
    for (int how : {SIGSEGV, SIGKILL, SIGUSR1}) {
        SCOPED_TRACE(how);
        pid_t player = PlayerPid();
        ASSERT_GT(player, 0);
        ::kill(player, how);
        ASSERT_TRUE(WaitUntil([&] { return ::kill(player, 0) != 0 || ChildrenOf(guard_).empty(); }));
        EXPECT_TRUE(Covered());
        ASSERT_TRUE(GuardRunning());
        // Started again.
        ASSERT_TRUE(WaitUntil([&] { return PlayerPid() != player && ShowsPlayer(); })) << ReadWholeFile(GuardLog());
    }
    // After three restarts the lock goes on with its background alone, and still asks.
    ::kill(PlayerPid(), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Pixel(30, 30) == kBackground; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Covered(false));
    EXPECT_NE(ReadWholeFile(GuardLog()).find("without it"), std::string::npos) << ReadWholeFile(GuardLog());
    Unlock();
}

TEST_F(GuardProcessTest, CheckKilledMidPromptLeavesTheScreenLocked) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    pid_t player = PlayerPid();
    Xdo("key a");
    ASSERT_TRUE(WaitUntil([&] { return PromptShown(); }));
    Type("right");
    pid_t check = -1;
    ASSERT_TRUE(WaitUntil([&] {
        for (pid_t child : ChildrenOf(guard_))
            if (child != player) check = child;
        return check > 0;
    }));
    ::kill(check, SIGKILL);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    EXPECT_TRUE(PromptShown());
    // A new check answers when the password is given.
    Xdo("key ctrl+a");  // not a printable character: ignored by the prompt
    Type(" horse");
    Xdo("key Return");
    EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
}

TEST_F(GuardProcessTest, OverlongEntryIsRefusedAndTheRestDropped) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    Xdo("key a");
    ASSERT_TRUE(WaitUntil([&] { return PromptShown(); }));
    // The right password behind 300 other bytes: refused without asking the check.
    Type(std::string(300, 'q') + kPassword);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); }));
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    Unlock();
    EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
}

// A megabyte typed into the prompt, through the XTEST extension (xdotool is too slow for it).
TEST_F(GuardProcessTest, MegabyteTypedIsDropped) {
    using FakeKey = int (*)(Display *, unsigned, int, unsigned long);
    // Kept loaded: the extension stays hooked into the display connection until it closes.
    void *xtest = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtest) GTEST_SKIP() << "libXtst is not installed";
    auto fake_key = reinterpret_cast<FakeKey>(::dlsym(xtest, "XTestFakeKeyEvent"));
    ASSERT_NE(fake_key, nullptr);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    Xdo("key a");
    ASSERT_TRUE(WaitUntil([&] { return PromptShown(); }));
    const unsigned q = XKeysymToKeycode(display_, XK_q);
    for (int i = 0; i < (1 << 20); ++i) {
        fake_key(display_, q, True, 0);
        fake_key(display_, q, False, 0);
        if (i % 4096 == 0) XSync(display_, False);
    }
    XSync(display_, False);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); }, 60s));
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    Unlock();
    EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
}

TEST_F(GuardProcessTest, WindowMappedAboveTheLockIsCoveredAgain) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    Window intruder = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, intruder);
    XSync(display_, False);
    XWindowAttributes state;
    ASSERT_TRUE(XGetWindowAttributes(display_, intruder, &state));
    EXPECT_EQ(state.map_state, IsViewable);
    EXPECT_TRUE(WaitUntil([&] { return Covered(); }, 3s));
    // Raised again by the intruder: covered again.
    XRaiseWindow(display_, intruder);
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return Covered(); }, 3s));
    XDestroyWindow(display_, intruder);
    XSync(display_, False);
    Unlock();
}

TEST_F(GuardProcessTest, DamagedVerifierKeepsTheScreenLockedAndSaysSo) {
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, vexa::platform::password::kDesktopKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const char garbage[] = "$argon2id$v=19$m=8,t=1,p=1$broken";
    ASSERT_EQ(RegSetValueExA(key, vexa::platform::password::kVerifierValue, 0, REG_SZ,
                             reinterpret_cast<const BYTE *>(garbage), sizeof garbage),
              ERROR_SUCCESS);
    RegCloseKey(key);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    ExpectAsking();
    Type(kPassword);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(GuardLog()).find("missing or damaged") != std::string::npos; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    ExpectAsking();
}

// A check that is not there, or ends without an answer: the attempt fails, the lock stays.
TEST_F(GuardProcessTest, BrokenCheckProgramKeepsTheScreenLocked) {
    for (const char *check : {"/nonexistent/vexa-check", "/bin/true"}) {
        SCOPED_TRACE(check);
        check_path_ = check;
        StartGuard();
        ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
        ExpectAsking();
        Type(kPassword);
        Xdo("key Return");
        ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); }));
        EXPECT_TRUE(GuardRunning());
        EXPECT_TRUE(Covered());
        ExpectAsking();
        if (std::string(check).find("nonexistent") != std::string::npos) {
            EXPECT_NE(ReadWholeFile(GuardLog()).find("is missing"), std::string::npos) << ReadWholeFile(GuardLog());
        }
        ::kill(guard_, SIGKILL);
        EXPECT_EQ(GuardExit(), 128 + SIGKILL);
    }
}

TEST_F(GuardProcessTest, PlayerThatNeverAsksOrGarblesStillLetsTheGuardAsk) {
    for (const char *mode : {"mute", "garble"}) {
        SCOPED_TRACE(mode);
        StartGuard(mode);
        ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
        Xdo("key a");
        // "mute": the guard asks itself after a while; "garble": the garbage is ignored.
        ASSERT_TRUE(WaitUntil([&] { return PromptShown(); })) << ReadWholeFile(GuardLog());
        Type(kPassword);
        Xdo("key Return");
        EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
        ASSERT_TRUE(WaitUntil([&] { return !Covered(); }));
    }
}

TEST_F(GuardProcessTest, KeyboardHeldByAnotherClientStillLocks) {
    ASSERT_EQ(XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display_, False);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(GuardLog()).find("holds the keyboard") != std::string::npos; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(GuardLog()).find("are held now") != std::string::npos; }));
    Unlock();
}

// The real runtime: `vexa-saver s` with a password set runs under the guard, plays in the
// guard's window, survives its player's crash, and ends by the password.
TEST_F(GuardProcessTest, RealSaverRunsUnderTheGuard) {
    std::ofstream(home_.Path() + "/m.toml")
        << "[saver]\ntitle = \"Lock\"\nbackground = \"#102030\"\n[[item]]\ntype = \"text\"\ntext = \"Hello\"\n";
    const std::string saver = home_.Path() + "/hello.scr";
    std::string build =
        std::string(VEXA_TOOL_PATH) + " build " + home_.Path() + "/m.toml -o " + saver + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    guard_ = ::fork();
    if (guard_ == 0) {
        ::setenv("DISPLAY", xvfb_.Name().c_str(), 1);
        ::setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
        int err = ::open(GuardLog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(saver.c_str(), saver.c_str(), "s", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(guard_, 0);
    // The guard replaced the runtime's process, and the runtime runs as its player.
    pid_t player = -1;
    ASSERT_TRUE(WaitUntil([&] {
        auto children = ChildrenOf(guard_);
        if (children.size() == 1) player = children[0];
        return player > 0 && ReadWholeFile("/proc/" + std::to_string(guard_) + "/comm").rfind("vexa-guard", 0) == 0;
    })) << ReadWholeFile(GuardLog());
    ASSERT_TRUE(WaitUntil([&] { return Covered(false); })) << ReadWholeFile(GuardLog());
    ::kill(player, SIGSEGV);
    ASSERT_TRUE(WaitUntil([&] {
        auto children = ChildrenOf(guard_);
        return !children.empty() && children[0] != player;
    })) << ReadWholeFile(GuardLog());
    EXPECT_TRUE(Covered(false));
    // The restarted show takes the key, asks the guard, and the guard asks for the password.
    for (int i = 0; i < 20 && !PromptShown(); ++i) {
        Xdo("key x");
        WaitUntil([&] { return PromptShown(); }, 500ms);
    }
    ASSERT_TRUE(PromptShown()) << ReadWholeFile(GuardLog());
    // On a loaded machine a second "x" can reach the prompt after it opened: clear what was typed.
    std::string clear = "key";
    for (int i = 0; i < 21; ++i) clear += " BackSpace";
    Xdo(clear);
    Type(kPassword);
    Xdo("key Return");
    EXPECT_EQ(GuardExit(30s), 0) << ReadWholeFile(GuardLog());
}

}  // namespace
