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

#include "support/xvfb.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ShellRun {
    int status = -1;
    std::string out;
};

ShellRun Shell(const std::string &command) {
    ShellRun r;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = p ? pclose(p) : -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class SaverTermination : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vexa-termination-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        std::ofstream(dir_ / "sleep.txt") << "sleep(100000)\n";
        std::ofstream(dir_ / "m.toml") << "[saver]\ntitle = \"Sleepy\"\nbackground = \"#0000FF\"\nscreen = [64, 48]\n"
                                          "[[item]]\ntype = \"script\"\nfile = \"sleep.txt\"\n";
        saver_ = (dir_ / "sleepy.scr").string();
        ASSERT_EQ(Shell(std::string(VEXA_TOOL_PATH) + " build " + (dir_ / "m.toml").string() + " -o " + saver_).status,
                  0);
    }
    void TearDown() override { fs::remove_all(dir_); }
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
    EXPECT_EQ(version.out.rfind("vexa-saver ", 0), 0u) << version.out;
    for (const char *bad : {"--bogus", "-x", "-root --frobnicate"}) {
        ShellRun run = Shell("DISPLAY= " + saver_ + " " + bad);
        EXPECT_EQ(run.status, 2) << bad << "\n" << run.out;
        EXPECT_NE(run.out.find("vexa-saver: unknown option"), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line: " << run.out;
    }
}

TEST_F(SaverTermination, SigtermInAScriptsSleepEndsTheRunCleanlyWithNothingLeftBehind) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    for (const char *placement : {"-root", "s"}) {
        SCOPED_TRACE(placement);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();  // a session of its own, so what it started can be found
            ::setenv("DISPLAY", display.Name().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
            ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            // A user's runtime folder without a bus in it: nothing may start one.
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            ::execl(saver_.c_str(), saver_.c_str(), placement, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));  // well into the 100 s sleep
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the saver ended by itself";
        const std::string buses_before = Shell("pgrep -x dbus-daemon | sort").out;
        auto start = Clock::now();
        ::kill(pid, SIGTERM);
        bool ended = false;
        while (!ended && Clock::now() - start < std::chrono::seconds(20)) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        ASSERT_TRUE(ended) << "SIGTERM during a script's sleep did not end the saver";
        std::printf("[ figure ] %s: SIGTERM in a sleep ended the run after %lld ms\n", placement,
                    static_cast<long long>(ms));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(Shell("ps -o pid= -s " + std::to_string(pid)).out, "") << "a process of the run outlived it";
        EXPECT_EQ(Shell("pgrep -x dbus-daemon | sort").out, buses_before) << "a bus daemon was started";
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"))
            << "a temporary file was left behind: " << Shell("ls -la " + (dir_ / "tmp").string()).out;
    }
}

}  // namespace
}  // namespace vexa::testing
