// Hosted on a window that carries the full-screen state (as XScreenSaver's window does), on an
// X server with many modes (Xephyr nested in Xvfb), the saver never changes the screen's mode,
// size or gamma and never grabs input, while the window gains and loses focus.
#include <gtest/gtest.h>
#include <sys/wait.h>
// After gtest: Xlib's None is a macro.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/bmp_file.h"
#include "support/saver_process.h"
#include "support/xvfb.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;

// A failed popen and a silent command both give an empty string, so two equal outputs prove
// something only once one of them has been checked for known text.
std::string Output(const std::string &command) {
    std::string out;
    FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    if (p) pclose(p);
    return out;
}

// Xephyr on an outer display, with its display number read from -displayfd.
class Xephyr {
public:
    // Blocks until the server writes its display number and a newline, or until the pipe closes.
    // The parent closes its own write end before reading, otherwise a failed exec would leave the
    // read waiting forever.
    bool Start(const std::string &outer) {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::dup2(ready[1], 3);
            ::setenv("DISPLAY", outer.c_str(), 1);
            ::execlp("Xephyr", "Xephyr", "-displayfd", "3", "-screen", "800x600", "-resizeable", "-nolisten", "tcp",
                     nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        // Reading "1" and a newline gives ":1". With no digits the name is a bare ":", and the
        // false result tells the caller not to use it.
        name_ = ":" + number;
        return !number.empty();
    }
    ~Xephyr() {
        // The guard matters: pid_ is -1 when the pipe or the fork failed, and kill with -1 would
        // signal every process this user may signal.
        if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
    }
    const std::string &Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(HostedVideoMode, AFullScreenHostWindowLeavesModesSizeAndInputAlone) {
    if (!OnPath("Xvfb") || !OnPath("Xephyr") || !OnPath("xrandr")) GTEST_SKIP() << "Xvfb, Xephyr, xrandr needed";
    fs::path dir = fs::temp_directory_path() / ("vexa-modes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteBmp24(dir / "p.bmp", 64, 48, [](int x, int) { return x < 32 ? 0xFF0000u : 0x00FF00u; });
    // The saver asks for 160 x 160, a size the nested server is checked to offer below, so a
    // runtime inclined to switch modes would find an exact match.
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Modes\"\nscreen = [160, 160]\n"
                                     "[[item]]\ntype = \"picture\"\nfile = \"p.bmp\"\nappear = \"none\"\nwait = 600\n";
    const std::string saver = (dir / "modes.scr").string();
    ASSERT_EQ(std::system((std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " -o " + saver +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    XvfbDisplay outer;
    ASSERT_TRUE(outer.Start("1280x1024x24"));
    // Declared after the outer display, so it is destroyed first and the nested server ends while
    // its own display still exists.
    Xephyr nested;
    ASSERT_TRUE(nested.Start(outer.Name()));
    const std::string xrandr = "DISPLAY=" + nested.Name() + " xrandr";
    const std::string modes = Output(xrandr);
    // Fixes the starting point and proves that xrandr really answered, so the later comparisons
    // are not between empty strings.
    ASSERT_NE(modes.find("current 800 x 600"), std::string::npos) << modes;
    ASSERT_NE(modes.find("160 x 160"), std::string::npos) << "the nested server offers small modes: " << modes;
    const std::string gamma = Output("DISPLAY=" + nested.Name() + " xrandr --verbose | grep -i gamma");

    // The host's window: screen-sized and marked full screen, as XScreenSaver makes it.
    Display *x = XOpenDisplay(nested.Name().c_str());
    ASSERT_NE(x, nullptr);
    Window root = DefaultRootWindow(x);
    Window w = XCreateSimpleWindow(x, root, 0, 0, 800, 600, 0, 0, 0);
    Atom state = XInternAtom(x, "_NET_WM_STATE", False), full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    // Format 32 makes Xlib read an array of longs, which is what an Atom is on the client side, so
    // its address can be passed directly.
    XChangeProperty(x, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&full), 1);
    Window other = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
    XMapRaised(x, w);
    XMapWindow(x, other);
    // The saver is another X client, so the server must have created the window before its id is
    // handed over.
    XSync(x, False);

    pid_t pid = StartSaverOnWindow(saver, nested.Name(), dir.string(), w);
    // Focus comes and goes, as when the host raises its window and a dialog takes the focus.
    std::vector<std::string> during;
    bool grabbed = false;
    // Twenty rounds of at least 250 ms watch the saver for five seconds or more. Even rounds focus
    // the host window, odd rounds the small one.
    for (int i = 0; i < 20; ++i) {
        XSetInputFocus(x, i % 2 ? other : w, RevertToParent, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        during.push_back(Output(xrandr));
        // The test probes by grabbing for itself: the server refuses while another client holds
        // the grab. The window must be mapped, since an unviewable one would be refused as well.
        // Both grabs are released at once so that the next round starts free.
        int pointer = XGrabPointer(x, other, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        int keyboard = XGrabKeyboard(x, other, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        grabbed |= pointer != GrabSuccess || keyboard != GrabSuccess;
        XUngrabPointer(x, CurrentTime);
        XUngrabKeyboard(x, CurrentTime);
        XSync(x, False);
    }
    int status = 0;
    // With WNOHANG, zero means the child still runs, so this has to come before the kill.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the saver did not keep running";
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Sampled once the saver has ended, to catch a change made on its way out.
    const std::string after = Output(xrandr);
    for (std::size_t i = 0; i < during.size(); ++i) EXPECT_EQ(during[i], modes) << "sample " << i;
    EXPECT_EQ(after, modes);
    EXPECT_EQ(Output("DISPLAY=" + nested.Name() + " xrandr --verbose | grep -i gamma"), gamma);
    EXPECT_FALSE(grabbed) << "the saver grabbed the pointer or the keyboard";
    XCloseDisplay(x);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vexa::testing
