// The lock against other clients of the same display: what the X server lets any client do to
// the lock's windows and grabs (xdotool, or plain Xlib where xdotool has no command for it). After
// each attack the screen is read back, the guard must hold the keyboard and the pointer again, a
// wrong password is refused and the right one unlocks.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "guard/guard_fixture.h"

// After the fixture: Xlib's macros would clash with the headers it includes first.
// clang-format off
#include <X11/extensions/shape.h>
// clang-format on

namespace {

using namespace vexa::testing;

class LockAttackTest : public GuardProcessTest {
protected:
    // A wrong password is refused and leaves the screen locked; the right one then unlocks.
    void WrongThenRight() {
        ExpectAsking();
        RefuseWrongPassword();
        Unlock();
        EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
    }
};

// Each attack on the lock window: it is put back at once, and the grabs it lost are taken
// again, so nothing typed reaches the desktop window that has the input focus.
class LockWindowAttackTest : public LockAttackTest, public ::testing::WithParamInterface<const char *> {
protected:
    void Attack(const std::string &how, Window lock) {
        const std::string id = std::to_string(lock);
        if (how == "unmap") {
            Xdo("windowunmap " + id);
        } else if (how == "reparent") {
            Window small = MakeWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0xFF0000, true);
            Xdo("windowreparent " + id + " " + std::to_string(small));
        } else if (how == "move") {
            Xdo("windowmove " + id + " 2000 2000");
        } else if (how == "resize") {
            Xdo("windowsize " + id + " 1 1");
        } else if (how == "shape") {  // xdotool has no command for it
            XRectangle one{0, 0, 1, 1};
            XShapeCombineRectangles(display_, lock, ShapeBounding, 0, 0, &one, 1, ShapeSet, Unsorted);
            XShapeCombineRectangles(display_, lock, ShapeInput, 0, 0, &one, 1, ShapeSet, Unsorted);
            XSync(display_, False);
        } else {
            FAIL() << how;
        }
    }
};

TEST_P(LockWindowAttackTest, LockWindowIsPutBack) {
    // The desktop: a window with the input focus, under the lock.
    Window desktop = MakeWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0xFFFFFF, false);
    XSelectInput(display_, desktop, KeyPressMask);
    XSetInputFocus(display_, desktop, RevertToParent, CurrentTime);
    XSync(display_, False);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer() && GuardHoldsInput(); })) << ReadWholeFile(GuardLog());
    Window lock = LockWindowId();
    ASSERT_NE(lock, 0u);
    Attack(GetParam(), lock);
    ASSERT_TRUE(WaitUntil([&] { return Covered() && GuardHoldsInput(); })) << ReadWholeFile(GuardLog());
    XWindowAttributes state{};
    ASSERT_TRUE(XGetWindowAttributes(display_, lock, &state));
    EXPECT_EQ(state.map_state, IsViewable);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.width, kWidth);
    EXPECT_EQ(state.height, kHeight);
    WrongThenRight();
    XEvent e;
    EXPECT_FALSE(XCheckWindowEvent(display_, desktop, KeyPressMask, &e)) << "a key reached the desktop";
}

INSTANTIATE_TEST_SUITE_P(LockAttacks, LockWindowAttackTest,
                         ::testing::Values("unmap", "reparent", "move", "resize", "shape"));

// A window that raises itself every few milliseconds is put under the lock again each time: the
// lock comes back on top while the window keeps at it, and after every single raise. (How much
// of the time the lock is on top depends on how quickly the guard gets the processor.)
TEST_F(LockAttackTest, SelfRaisingWindowStaysUnderTheLock) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    auto lock_on_top = [&] { return Pixel(kWidth / 2, 10) != 0xFF0000; };
    std::atomic<bool> stop{false};
    std::thread intruder([&] {
        Display *own = XOpenDisplay(xvfb_.Name().c_str());
        if (!own) return;
        Window window = MakeWindow(own, DefaultRootWindow(own), 0, 0, kWidth, kHeight, 0xFF0000, true);
        while (!stop) {
            XRaiseWindow(own, window);
            XSync(own, False);
            std::this_thread::sleep_for(5ms);
        }
        XCloseDisplay(own);
    });
    int covered = 0;
    for (int readings = 0; readings < 200; ++readings) {
        covered += lock_on_top();
        std::this_thread::sleep_for(3ms);
    }
    stop = true;
    intruder.join();
    EXPECT_GT(covered, 0) << "the lock never came back on top while the window raised itself";
    Window window = MakeWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0xFF0000, true);
    for (int i = 0; i < 20; ++i) {
        XRaiseWindow(display_, window);
        XSync(display_, False);
        ASSERT_TRUE(WaitUntil(lock_on_top)) << "raise " << i << " left the window on top";
    }
    WrongThenRight();
}

TEST_F(LockAttackTest, KeyboardHeldByAnotherClientIsSaidAndNoPasswordTaken) {
    ASSERT_EQ(XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display_, False);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer() && NoticeShown(); })) << ReadWholeFile(GuardLog());
    EXPECT_NE(ReadWholeFile(GuardLog()).find("holds the keyboard"), std::string::npos);
    EXPECT_TRUE(Covered());
    // What is typed goes to the program that holds the keyboard: the guard takes none of it.
    Type(kPassword);
    Xdo("key Return");
    XSync(display_, False);
    XEvent e;
    EXPECT_TRUE(XCheckMaskEvent(display_, KeyPressMask, &e)) << "the holder did not get the keys";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(GuardRunning());
    EXPECT_FALSE(PromptShown());
    EXPECT_TRUE(Covered());
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return !NoticeShown() && GuardHoldsInput(); })) << ReadWholeFile(GuardLog());
    EXPECT_NE(ReadWholeFile(GuardLog()).find("are held now"), std::string::npos);
    WrongThenRight();
}

// The pointer alone held by another client: said on the cover, but the keys are the guard's, so
// the password is taken.
TEST_F(LockAttackTest, PointerHeldByAnotherClientIsSaid) {
    ASSERT_EQ(
        XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime),
        GrabSuccess);
    XSync(display_, False);
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer() && NoticeShown(); })) << ReadWholeFile(GuardLog());
    EXPECT_NE(ReadWholeFile(GuardLog()).find("holds the pointer"), std::string::npos);
    WrongThenRight();
}

// A player that is stopped (or hostile) while the password is typed: the keys are the prompt's,
// and the player only hears that some key was pressed.
TEST_F(GuardProcessTest, StoppedPlayerGetsNoneOfWhatIsTyped) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    const pid_t player = PlayerPid();
    ASSERT_EQ(::kill(player, SIGSTOP), 0);
    RefuseWrongPassword();
    Type(kPassword);
    Xdo("key Return");
    EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
    EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
}

class SecondScreenTest : public LockAttackTest {
protected:
    SecondScreenTest() { second_screen_ = "640x480x24"; }
};

TEST_F(SecondScreenTest, EveryScreenIsCovered) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    ASSERT_EQ(ScreenCount(display_), 2);
    auto second_covered = [&] {
        for (int y : {1, 240, 479})
            for (int x : {1, 320, 639})
                if (ScreenPixel(1, x, y) != kBackground) return false;
        return true;
    };
    ASSERT_TRUE(WaitUntil(second_covered));
    // A window raised on the second screen goes under its cover too.
    MakeWindow(display_, RootWindow(display_, 1), 0, 0, 640, 480, 0xFF0000, true);
    EXPECT_TRUE(WaitUntil(second_covered));
    WrongThenRight();
    // Unlocked: the second screen is uncovered too.
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(1, 320, 240) == 0xFF0000; }));
}

// The guard's connection to the server killed, or its lock window destroyed, by another client:
// the server keeps the covers, the guard starts again in the same process and covers and grabs
// anew, the kept covers go, and the failed attempts so far still count.
TEST_F(LockAttackTest, LostConnectionOrDestroyedWindowLocksAgain) {
    const struct {
        const char *name;
        void (*attack)(Display *, Window);
        bool kept;  // the server keeps the screen covered meanwhile
    } attacks[] = {
        {"kill client", [](Display *d, Window lock) { XKillClient(d, lock); }, true},
        {"destroy window", [](Display *d, Window lock) { XDestroyWindow(d, lock); }, false},
    };
    for (const auto &attack : attacks) {
        SCOPED_TRACE(attack.name);
        StartGuard();
        ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
        RefuseWrongPassword();
        const Window old_lock = LockWindowId();
        const pid_t guard = guard_;
        attack.attack(display_, old_lock);
        XSync(display_, False);
        if (attack.kept) {
            EXPECT_TRUE(Covered());
        }
        ASSERT_TRUE(WaitUntil([&] {
            return ReadWholeFile(GuardLog()).find("locking the screen again") != std::string::npos && ShowsPlayer() &&
                   GuardHoldsInput() && CoversOnRoot() == 1 && LockWindowId() != old_lock;
        })) << ReadWholeFile(GuardLog());
        EXPECT_TRUE(Covered());
        EXPECT_EQ(guard_, guard);
        EXPECT_EQ(ReadWholeFile("/proc/" + std::to_string(guard_) + "/comm"), "vexa-guard\n");
        Unlock();
        EXPECT_NE(ReadWholeFile(GuardLog()).find("1 failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
        EXPECT_EQ(CoversOnRoot(), 0);
    }
}

// A check that cannot start (no descriptors left for its pipes, as under a small `ulimit -n`) is
// said on the prompt and not counted as a failed attempt; once it can start again, the password
// unlocks.
TEST_F(LockAttackTest, CheckThatCannotStartIsNotAFailedAttempt) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); })) << ReadWholeFile(GuardLog());
    // New descriptors limited to the guard's lowest free one: one more can be opened, never the
    // two of a pipe (those it holds stay open above the limit).
    std::set<int> held;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(guard_) + "/fd"))
        held.insert(std::stoi(entry.path().filename().string()));
    int lowest_free = 0;
    while (held.count(lowest_free)) ++lowest_free;
    rlimit before{};
    ASSERT_EQ(::prlimit(guard_, RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit tight{static_cast<rlim_t>(lowest_free + 1), before.rlim_max};
    ASSERT_EQ(::prlimit(guard_, RLIMIT_NOFILE, &tight, nullptr), 0);
    ExpectAsking();
    Type(kPassword);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] {
        return ReadWholeFile(GuardLog()).find("cannot start the password check") != std::string::npos;
    })) << ReadWholeFile(GuardLog());
    ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); }));
    EXPECT_TRUE(GuardRunning());
    EXPECT_TRUE(Covered());
    ASSERT_EQ(::prlimit(guard_, RLIMIT_NOFILE, &before, nullptr), 0);
    Unlock();
    EXPECT_EQ(ReadWholeFile(GuardLog()).find("failed attempt"), std::string::npos) << ReadWholeFile(GuardLog());
}

}  // namespace
