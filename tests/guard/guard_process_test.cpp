// The lock as real processes on an Xvfb display: vexa-guard with a stand-in player (or the real
// runtime), vexa-check, xdotool typing. The screen is read back with XGetImage: the lock covers
// it whatever happens to the player or the check, and only the right password ends it.
#include <dlfcn.h>

#include "guard/guard_fixture.h"

namespace {

using namespace vexa::testing;

TEST_F(GuardProcessTest, WrongPasswordThenRightOneUnlocks) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); })) << ReadWholeFile(GuardLog());
    // The ordinary ways of asking a program to stop do not end the lock.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::kill(guard_, s);
    // Typed at once, before any prompt: every character, the first included, is the prompt's.
    RefuseWrongPassword();
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(PlayerLog()).find("verified no") != std::string::npos; }));
    // The player learnt that keys were pressed, not which: no key of the password and no character.
    std::string log = ReadWholeFile(PlayerLog());
    EXPECT_NE(log.find("key down 255\nkey up 255\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("char "), std::string::npos) << log;
    for (const char *key : {"key down 87", "key down 82", "key down 79", "key down 32"})
        EXPECT_EQ(log.find(key), std::string::npos) << key << "\n" << log;
    Type(kPassword);
    Xdo("key Return");
    EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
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
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(GuardLog()).find("without it") != std::string::npos; }))
        << ReadWholeFile(GuardLog());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Covered(false)) << "not started a fourth time";
    Unlock();
}

TEST_F(GuardProcessTest, CheckKilledMidPromptLeavesTheScreenLocked) {
    StartGuard();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
    pid_t player = PlayerPid();
    Wake();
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
    Wake();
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
    Wake();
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
    Window intruder = MakeWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0xFF0000, true);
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
    Window killed = 0;
    for (const char *check : {"/nonexistent/vexa-check", "/bin/true"}) {
        SCOPED_TRACE(check);
        check_path_ = check;
        StartGuard();
        // The second guard takes the place of the covers the server kept from the first.
        ASSERT_TRUE(WaitUntil([&] { return CoversOnRoot() == 1 && LockWindowId() != killed && ShowsPlayer(); }));
        ExpectAsking();
        Type(kPassword);
        Xdo("key Return");
        ASSERT_TRUE(WaitUntil([&] { return !PromptShown(); })) << ReadWholeFile(GuardLog());
        EXPECT_TRUE(GuardRunning());
        EXPECT_TRUE(Covered());
        ExpectAsking();
        if (std::string(check).find("nonexistent") != std::string::npos) {
            EXPECT_NE(ReadWholeFile(GuardLog()).find("is missing"), std::string::npos) << ReadWholeFile(GuardLog());
        }
        killed = LockWindowId();
        ::kill(guard_, SIGKILL);
        EXPECT_EQ(GuardExit(), 128 + SIGKILL);
        // The server keeps its covers: the screen stays covered without the guard.
        EXPECT_TRUE(Covered());
    }
}

TEST_F(GuardProcessTest, PlayerThatNeverAsksOrGarblesStillLetsTheGuardAsk) {
    for (const char *mode : {"mute", "garble"}) {
        SCOPED_TRACE(mode);
        StartGuard(mode);
        ASSERT_TRUE(WaitUntil([&] { return ShowsPlayer(); }));
        Wake();
        // The guard asks at once whatever the player does; "garble"'s garbage is ignored.
        ASSERT_TRUE(WaitUntil([&] { return PromptShown(); })) << ReadWholeFile(GuardLog());
        Type(kPassword);
        Xdo("key Return");
        EXPECT_EQ(GuardExit(), 0) << ReadWholeFile(GuardLog());
        ASSERT_TRUE(WaitUntil([&] { return !Covered(); }));
    }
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
