// A window manager (openbox) on a test's display, as a desktop runs one.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vexa::testing {

class WindowManager {
public:
    // True once it manages windows: it maps a window of ours.
    bool Start(const std::string &display) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return false;
        Display *d = XOpenDisplay(display.c_str());
        if (!d) return false;
        // A map request it receives while it starts may be dropped (the window then waits
        // for ever), so the probe asks again until it is mapped.
        Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
        XSelectInput(d, probe, StructureNotifyMask);
        bool mapped = false;
        for (int i = 0; i < 100 && !mapped && ::waitpid(pid_, nullptr, WNOHANG) == 0; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, DefaultRootWindow(d), &a) && (a.all_event_masks & SubstructureRedirectMask))
                XMapWindow(d, probe);
            XSync(d, False);
            ::usleep(50000);
            XEvent e;
            while (XCheckTypedWindowEvent(d, probe, MapNotify, &e)) mapped = true;
        }
        XDestroyWindow(d, probe);
        XCloseDisplay(d);
        return mapped;
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

}  // namespace vexa::testing
