// vexa-saver's command line and its end as hosts end it: --help, --version and unknown
// options; SIGTERM during a script's sleep ends the run promptly with status 0, leaving no
// process behind even without a user bus.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/saver_process.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// status stays -1 unless the command's shell exited normally; out holds its standard output and
// standard error, mixed in the order they reached the pipe.
struct ShellRun {
    int status = -1;
    std::string out;
};

// The redirection is pasted onto the end of the text, so the shell applies it to the last command
// there: a pipeline's earlier stages would keep their own standard error.
ShellRun Shell(const std::string &command) {
    ShellRun r;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    // A failed popen skips the loop through the p test. Reading goes on until fread gives 0, the
    // end of the output, so the command cannot block on a full pipe before pclose waits for it.
    for (std::size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = p ? pclose(p) : -1;
    // With no pipe the status is -1, whose low bits do not read as a normal exit, so the result is
    // -1, as it is for a shell killed by a signal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives every test a folder named after the process id, so test processes running side by side do
// not share files, and in it a saver whose one item is a script that sleeps far longer than any
// test waits.
class SaverTermination : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vexa-termination-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "run");
        // The default option replaces the permissions, so group and others lose their access: a
        // runtime folder is expected to belong to its user alone.
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        // The unnamed stream is destroyed at the end of the statement, which writes out and closes
        // the file before the build below reads it. The manifest on the next line relies on the
        // same.
        std::ofstream(dir_ / "sleep.txt") << "sleep(100000)\n";
        std::ofstream(dir_ / "m.toml") << "[saver]\ntitle = \"Sleepy\"\nbackground = \"#0000FF\"\nscreen = [64, 48]\n"
                                          "[[item]]\ntype = \"script\"\nfile = \"sleep.txt\"\n";
        saver_ = (dir_ / "sleepy.scr").string();
        // A fatal failure here makes gtest skip the test's body but still call TearDown, so the
        // folder goes away even when the build fails.
        ASSERT_EQ(Shell(std::string(VEXA_TOOL_PATH) + " build " + (dir_ / "m.toml").string() + " -o " + saver_).status,
                  0);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A tune first: the show starts the synthesizer, whose soundfont takes a while to load.
    std::string MakeTuneSaver() {
        const unsigned char midi[] = {'M', 'T', 'h',  'd',  0,    0,   0,  6, 0,    0,    0, 1,
                                      0,   96,  'M',  'T',  'r',  'k', 0,  0, 0,    13,   0, 0x90,
                                      60,  64,  0xFF, 0x7F, 0x80, 60,  64, 0, 0xFF, 0x2F, 0};
        std::ofstream(dir_ / "tune.mid", std::ios::binary).write(reinterpret_cast<const char *>(midi), sizeof midi);
        std::ofstream(dir_ / "tune.toml") << "[saver]\ntitle = \"Tune\"\nscreen = [64, 48]\n"
                                             "[[item]]\ntype = \"sound\"\nfile = \"tune.mid\"\n"
                                             "[[item]]\ntype = \"script\"\nfile = \"sleep.txt\"\n";
        std::string tune = (dir_ / "tune.scr").string();
        // A fatal assertion needs a function that returns void, so a failed build is recorded here
        // and the path is returned all the same.
        EXPECT_EQ(Shell(std::string(VEXA_TOOL_PATH) + " build " + (dir_ / "tune.toml").string() + " -o " + tune).status,
                  0);
        return tune;
    }
    // SIGTERM `after_ms` into a run of `saver` with `placement`, under no user bus: it ends by
    // itself, status 0, with no process, bus daemon or temporary file left.
    void TerminateAndCheck(const XvfbDisplay &display, const std::string &saver, const char *placement, int after_ms,
                           const char *state);

    fs::path dir_;
    std::string saver_;
};

TEST_F(SaverTermination, HelpVersionAndUnknownOptions) {
    ShellRun help = Shell(saver_ + " --help");
    EXPECT_EQ(help.status, 0);
    for (const char *part : {"usage: vexa-saver", "-root", "-window-id ID", "--scale", "p ID", "SIGTERM"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    ShellRun version = Shell(saver_ + " --version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match at the very start alone, so this tests a prefix, not a
    // mention somewhere in the output.
    EXPECT_EQ(version.out.rfind("vexa-saver ", 0), 0u) << version.out;
    for (const char *bad : {"--bogus", "-x", "-root --frobnicate"}) {
        // DISPLAY is emptied for this one command, so the option has to be refused without a
        // display to open.
        ShellRun run = Shell("DISPLAY= " + saver_ + " " + bad);
        EXPECT_EQ(run.status, 2) << bad << "\n" << run.out;
        EXPECT_NE(run.out.find("vexa-saver: unknown option"), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line: " << run.out;
    }
}

// The fatal assertions leave this function only, so a test that calls it for several states goes
// on to the next one after a failure; the trace names the state that failed.
void SaverTermination::TerminateAndCheck(const XvfbDisplay &display, const std::string &saver, const char *placement,
                                         int after_ms, const char *state) {
    SCOPED_TRACE(state);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // a session of its own, so what it started can be found
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A user's runtime folder without a bus in it: nothing may start one.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        ::execl(saver.c_str(), saver.c_str(), placement, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    int status = 0;
    // 0 means the child is still running. A failed exec is caught here too, since the child would
    // already have left with 127.
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the saver ended by itself";
    auto start = Clock::now();
    ::kill(pid, SIGTERM);
    bool ended = false;
    // Polling with a limit turns a saver that ignores the signal into a failure after 20 seconds
    // instead of a test that hangs. The 5 ms pause also bounds how finely the printed time is
    // measured.
    while (!ended && Clock::now() - start < std::chrono::seconds(20)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The blocking wait after SIGKILL reaps the child, so neither it nor a zombie is left for the
    // next state.
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(ended) << "SIGTERM did not end the saver";
    std::printf("[ figure ] %s: SIGTERM ended the run after %lld ms\n", state, static_cast<long long>(ms));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // setsid made the child's pid its session id as well, so this lists whatever still runs in
    // that session. The saver itself is already reaped, and "pid=" drops the heading, so no
    // survivors means empty output.
    EXPECT_EQ(Shell("ps -o pid= -s " + std::to_string(pid)).out, "") << "a process of the run outlived it";
    // A bus daemon started for the run is in a session of its own, with the run's environment.
    EXPECT_EQ(Shell("for p in $(pgrep -x dbus-daemon); do { tr '\\0' '\\n' </proc/$p/environ; } 2>/dev/null | grep -qx "
                    "'TMPDIR=" +
                    (dir_ / "tmp").string() + "' && echo $p; done")
                  .out,
              "")
        << "a bus daemon was started";
    // All states of one test share this folder, so a file left by one run also fails the runs
    // after it.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"))
        << "a temporary file was left behind: " << Shell("ls -la " + (dir_ / "tmp").string()).out;
}

// Every state of a run: SIGTERM ends it by itself, with status 0 (the time it took is printed;
// the goal is a fifth of a second).
TEST_F(SaverTermination, SigtermEndsAScriptsSleepAndStartUp) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    // The three runs share one display in turn; each saver is reaped before the next one starts.
    TerminateAndCheck(display, saver_, "-root", 2000, "hosted, a script's sleep");
    TerminateAndCheck(display, saver_, "s", 2000, "full screen, a script's sleep");
    TerminateAndCheck(display, saver_, "-root", 150, "starting up");
}

TEST_F(SaverTermination, SigtermEndsTheDialogAndATuneStarting) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    TerminateAndCheck(display, saver_, "c", 2000, "the configuration dialog");
    // The tune's saver is built while the arguments are evaluated, before the fork, so the build
    // takes nothing from the 1000 ms.
    TerminateAndCheck(display, MakeTuneSaver(), "-root", 1000, "a tune starting");
}

TEST_F(SaverTermination, TheHostsWindowGoingAwayEndsASleepingRun) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    X11Probe probe;
    ASSERT_TRUE(probe.Open(display.Name()));
    Window w = probe.MakeWindow(160, 120);
    pid_t pid = StartSaverOnWindow(saver_, display.Name(), dir_.string(), w);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the saver ended by itself";
    auto start = Clock::now();
    XDestroyWindow(probe.display(), w);
    // Xlib buffers requests; without this the destroy request could stay in the probe's buffer,
    // and the loop below would wait for a saver whose window still exists.
    XSync(probe.display(), False);
    bool ended = false;
    // No signal is sent before this limit is up, so an end seen here has to come from the saver's
    // own notice of the lost window.
    while (!ended && Clock::now() - start < std::chrono::seconds(20)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(ended) << "the saver outlived the host's window";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("[ figure ] the host's window gone in a sleep: the run ended after %lld ms\n",
                static_cast<long long>(ms));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace vexa::testing
