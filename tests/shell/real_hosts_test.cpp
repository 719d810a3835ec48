// The saver under the real screen saver hosts from Debian, headless under Xvfb: an old saver
// (its saver file behind another program) installed with `vexa install`, run by the host, its
// picture read back from the screen, ended by the host, nothing of it left behind. Each run's
// CPU share is printed beside the host's own 2-D hack on the same display.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/bmp_file.h"
#include "support/throwaway_user.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPicture = 0xC81E28;

// CPU time of a process in clock ticks; -1 when it is gone.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

// The share of one core a process took over `seconds`, in per cent.
double CpuShare(pid_t pid, int seconds) {
    long long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = CpuTicks(pid);
    if (before < 0 || after < 0) return -1;
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

bool Alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string pidfield, name, state;
    return in >> pidfield >> name >> state && state != "Z";
}

class RealHosts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
        dir_ = fs::temp_directory_path() / ("vexa-hosts-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms(0755));
        if (!user_.Create(dir_ / "home")) GTEST_SKIP() << "the host tests make a user of their own (as root)";
        for (const char *d : {"tmp", "run"}) fs::create_directories(dir_ / d);
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        WriteBmp24(dir_ / "red.bmp", 64, 48, [](int, int) { return kPicture; });
        std::ofstream(dir_ / "m.toml")
            << "[saver]\ntitle = \"Host Test\"\nbackground = \"#0000FF\"\nscreen = [64, 48]\n"
               "[[item]]\ntype = \"picture\"\nfile = \"red.bmp\"\nappear = \"none\"\n"
               "wait = 600\n";
        // An old saver: the saver file behind a program that is not our runtime.
        std::string build = "VEXA_SAVER_RUNTIME=/bin/true " + std::string(VEXA_TOOL_PATH) + " build " +
                            (dir_ / "m.toml").string() + " -o " + (dir_ / "old.scr").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(build.c_str()), 0);
        ASSERT_TRUE(display_.Start("640x480x24"));
        ASSERT_TRUE(probe_.Open(display_.Name()));
        saver_ = (dir_ / "home/.local/share/vexa/savers/old").string();
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void Install(const std::string &options) {
        std::string command = "HOME=" + (dir_ / "home").string() + " XDG_DATA_HOME= " + VEXA_TOOL_PATH + " install " +
                              options + " " + (dir_ / "old.scr").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        user_.Own(dir_ / "home");
        user_.Own(dir_ / "tmp");
        user_.Own(dir_ / "run");
    }
    std::vector<std::string> Env(std::vector<std::string> more = {}) const {
        std::vector<std::string> env{"HOME=" + (dir_ / "home").string(),
                                     "DISPLAY=" + display_.Name(),
                                     "TMPDIR=" + (dir_ / "tmp").string(),
                                     "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                                     "PATH=/usr/bin:/bin",
                                     "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
    // The picture in the middle of the screen within 30 seconds.
    bool PictureOnScreen() {
        Window root = DefaultRootWindow(probe_.display());
        for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(30);) {
            if (probe_.Pixel(root, 320, 240) == kPicture) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The running saver of ours, by its executable; 0 when none.
    pid_t SaverPid() const {
        for (pid_t pid : user_.Processes()) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string() == saver_) return pid;
        }
        return 0;
    }
    bool GoneWithin(pid_t pid, int seconds) {
        for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(seconds);) {
            if (!Alive(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool NothingLeftWithin(int seconds) {
        for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(seconds);) {
            if (user_.Processes().empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The CPU share of a host's own 2-D hack drawing on a window of the same display: XScreenSaver's
    // deco (given the window by -window-id), or one of mate-screensaver's (by XSCREENSAVER_WINDOW).
    void PrintHackShare(const char *host, const char *hack = "/usr/libexec/xscreensaver/deco") {
        if (::access(hack, X_OK) != 0) return;
        Window w = probe_.MakeWindow(640, 480);
        const bool by_env = std::string(hack).find("/mate-screensaver/") != std::string::npos;
        std::vector<std::string> argv{hack};
        if (!by_env) argv.insert(argv.end(), {"-window-id", std::to_string(w)});
        pid_t pid = user_.Start(argv, Env({"XSCREENSAVER_WINDOW=" + std::to_string(w)}));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double share = CpuShare(pid, 3);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::printf("[ figure ] %s: its 2-D hack %s took %.1f %% of a core at 640x480\n", host,
                    fs::path(hack).filename().c_str(), share);
    }

    fs::path dir_;
    ThrowawayUser user_;
    XvfbDisplay display_;
    X11Probe probe_;
    std::string saver_;
};

TEST_F(RealHosts, XScreenSaverRunsItAsTheOneSaverAndEndsIt) {
    if (!OnPath("xscreensaver") || !OnPath("xscreensaver-command")) GTEST_SKIP() << "xscreensaver is needed";
    // A list of the user's own first: ours goes third, and --only selects it by its place, which
    // XScreenSaver keeps when it merges its own hacks in.
    fs::create_directories(dir_ / "home");
    std::ofstream(dir_ / "home/.xscreensaver")
        << "programs:\t\\\n\t\tdeco -root \\n\\\n-\t\tpopsquares -root \\n\\\n\n";
    Install("--only");
    std::ofstream(dir_ / "home/.xscreensaver", std::ios::app)
        << "fade:\t\tFalse\nunfade:\t\tFalse\nlock:\t\tFalse\nsplash:\t\tFalse\n";
    user_.Own(dir_ / "home");
    pid_t daemon = user_.Start({"xscreensaver", "-no-splash"}, Env());
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = user_.Run({"sh", "-c", "xscreensaver-command -version >/dev/null 2>&1"}, Env()) == 0;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(up) << "the XScreenSaver daemon did not come up";
    ASSERT_EQ(user_.Run({"sh", "-c", "xscreensaver-command -activate >/dev/null 2>&1"}, Env()), 0);
    EXPECT_TRUE(PictureOnScreen()) << "the saver's picture never showed on the screen";
    pid_t saver = SaverPid();
    ASSERT_NE(saver, 0) << "XScreenSaver runs another hack than ours";
    std::printf("[ figure ] XScreenSaver: the saver took %.1f %% of a core at 640x480\n", CpuShare(saver, 3));

    ASSERT_EQ(user_.Run({"sh", "-c", "xscreensaver-command -deactivate >/dev/null 2>&1"}, Env()), 0);
    EXPECT_TRUE(GoneWithin(saver, 10)) << "the host's SIGTERM did not end the saver";
    user_.Run({"sh", "-c", "xscreensaver-command -exit >/dev/null 2>&1"}, Env());
    ::waitpid(daemon, nullptr, 0);
    EXPECT_TRUE(NothingLeftWithin(10)) << "a process was left behind";
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    PrintHackShare("XScreenSaver");
}

TEST_F(RealHosts, XsecurelockRunsItAsItsSaverAndEndsIt) {
    if (!OnPath("xsecurelock")) GTEST_SKIP() << "xsecurelock is needed";
    Install("");
    // As its saver module, and through its module that runs the entries of ~/.xscreensaver
    // (absolute paths there run with the hack folder set to /).
    const std::vector<std::string> ways[] = {
        {"XSECURELOCK_SAVER=" + saver_}, {"XSECURELOCK_SAVER=saver_xscreensaver", "XSECURELOCK_XSCREENSAVER_PATH=/"}};
    for (const std::vector<std::string> &way : ways) {
        SCOPED_TRACE(way.front());
        pid_t lock = user_.Start({"xsecurelock"}, Env(way));
        EXPECT_TRUE(PictureOnScreen()) << "the saver's picture never showed on the screen";
        pid_t saver = SaverPid();
        ASSERT_NE(saver, 0) << "xsecurelock does not run our saver";
        std::printf("[ figure ] xsecurelock: the saver took %.1f %% of a core at 640x480\n", CpuShare(saver, 3));
        ::kill(lock, SIGTERM);
        ::waitpid(lock, nullptr, 0);
        EXPECT_TRUE(GoneWithin(saver, 10)) << "the saver outlived the locker";
        EXPECT_TRUE(NothingLeftWithin(10)) << "a process was left behind";
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    }
    PrintHackShare("xsecurelock");
}

// mate-screensaver runs programs of its own folder only: the system install, staged and laid
// over its folders in a mount namespace of the test's own (the machine's folders stay as they
// are), with a session bus of its own and its settings in a key file.
TEST_F(RealHosts, MateScreensaverRunsTheSystemInstallAndEndsIt) {
    if (!OnPath("mate-screensaver") || !OnPath("mate-screensaver-command") || !OnPath("dbus-run-session"))
        GTEST_SKIP() << "mate-screensaver and dbus are needed";
    if (std::system("unshare --mount true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    const fs::path stage = dir_ / "stage";
    std::string install = std::string(VEXA_TOOL_PATH) + " install --system --prefix " + stage.string() + " " +
                          (dir_ / "old.scr").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const char *folders[] = {"/usr/lib/mate-screensaver/mate-screensaver", "/usr/share/applications/screensavers"};
    for (const char *f : folders) ASSERT_TRUE(fs::is_directory(f)) << f;
    fs::create_directories(dir_ / "home/.config/glib-2.0/settings");
    std::ofstream(dir_ / "home/.config/glib-2.0/settings/keyfile")
        << "[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-old']\nlock-enabled=false\n";
    const fs::path stop = dir_ / "stop";
    const std::string script =
        "mate-screensaver --no-daemon >/dev/null 2>&1 & sleep 2; mate-screensaver-command "
        "--activate >/dev/null; while [ ! -e " +
        stop.string() +
        " ]; do sleep 0.1; done; mate-screensaver-command --deactivate >/dev/null; sleep 1; "
        "mate-screensaver-command --exit >/dev/null; wait";
    pid_t session = ::fork();
    if (session == 0) {
        ::setsid();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(125);
        for (const char *f : folders)
            if (::mount((stage.string() + f).c_str(), f, nullptr, MS_BIND, nullptr) != 0) ::_exit(124);
        for (const std::string &e : Env({"GSETTINGS_BACKEND=keyfile", "NO_AT_BRIDGE=1"})) ::putenv(::strdup(e.c_str()));
        ::execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", script.c_str(),
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(session, 0);
    const bool shown = PictureOnScreen();
    pid_t saver = 0;
    // The host runs as root here: the saver is found by its executable.
    for (const auto &e : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) == fs::path(folders[0]) / "old" ||
            fs::read_symlink(e.path() / "exe", ec) == stage / "usr/lib/mate-screensaver/mate-screensaver/old")
            saver = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    }
    if (saver > 0)
        std::printf("[ figure ] mate-screensaver: the saver took %.1f %% of a core at 640x480\n", CpuShare(saver, 3));
    std::ofstream(stop.string()) << "";
    int status = 0;
    ::waitpid(session, &status, 0);
    EXPECT_TRUE(shown) << "the saver's picture never showed on the screen";
    ASSERT_NE(saver, 0) << "mate-screensaver does not run our saver";
    EXPECT_TRUE(GoneWithin(saver, 10)) << "the saver outlived the host";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host's session ended with " << status;
    // What the run of the saver left: processes of the host's session other than the host's own
    // bus helpers (its session bus starts the accessibility bus for the host, not for us).
    std::string left;
    FILE *p = popen(("ps -o args= -s " + std::to_string(session) + " | grep -v -e at-spi -e dbus-daemon").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) left += line;
    if (p) pclose(p);
    EXPECT_EQ(left, "") << "a process was left behind";
    // The host's helpers go with the test.
    std::system(("pkill -KILL -s " + std::to_string(session) + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    EXPECT_FALSE(fs::exists(std::string(folders[0]) + "/old")) << "the machine's own folder was changed";
    PrintHackShare("mate-screensaver", "/usr/lib/mate-screensaver/mate-screensaver/popsquares");
}

}  // namespace
}  // namespace vexa::testing
