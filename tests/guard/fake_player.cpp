// A stand-in for the saver in the guard's tests: started as `fake_player --guard-fd N
// --window-id ID s`, it fills the window with one colour and speaks the guard's protocol.
// Environment:
//   FAKE_PLAYER_PIDFILE  its pid is written there at start (replacing the file)
//   FAKE_PLAYER_LOG      every line from the guard is appended there
//   FAKE_PLAYER_MODE     "verify" (default): a key or button press asks "verify", and
//                        "verified yes" ends it with status 0; "mute": it never asks;
//                        "garble": before "verify" it sends an overlong and a garbled line
// SIGUSR1 ends it with status 0 at once.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned long kColour = 0x00A000;

void ExitNow(int) { _exit(0); }

void Send(int fd, const std::string &text) { [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size()); }

}  // namespace

int main(int argc, char **argv) {
    int fd = -1;
    unsigned long window = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--guard-fd") == 0) fd = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--window-id") == 0) window = std::strtoul(argv[i + 1], nullptr, 10);
    }
    if (fd < 0 || !window) return 3;
    signal(SIGUSR1, ExitNow);
    if (const char *pidfile = std::getenv("FAKE_PLAYER_PIDFILE")) {
        std::string temp = std::string(pidfile) + ".new";
        if (FILE *f = std::fopen(temp.c_str(), "w")) {
            std::fprintf(f, "%d\n", getpid());
            std::fclose(f);
            std::rename(temp.c_str(), pidfile);
        }
    }
    const char *mode_env = std::getenv("FAKE_PLAYER_MODE");
    const std::string mode = mode_env ? mode_env : "verify";
    FILE *log = nullptr;
    if (const char *path = std::getenv("FAKE_PLAYER_LOG")) log = std::fopen(path, "a");

    Display *display = XOpenDisplay(nullptr);
    if (!display) return 4;
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, kColour);  // a 24-bit TrueColor display in the tests

    std::string pending;
    bool asked = false;
    for (;;) {
        Window root;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        if (XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth))
            XFillRectangle(display, window, gc, 0, 0, w, h);
        XFlush(display);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;  // the guard is gone
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (log) {
                std::fprintf(log, "%s\n", line.c_str());
                std::fflush(log);
            }
            if (line == "verified yes") {
                XFreeGC(display, gc);
                XCloseDisplay(display);
                return 0;
            }
            if (line == "verified no") asked = false;
            bool press = line.rfind("key down ", 0) == 0 || line.rfind("button down ", 0) == 0;
            if (press && !asked && mode != "mute") {
                if (mode == "garble") Send(fd, std::string(10000, 'v') + "\nverify please\n\x01\x02\n");
                Send(fd, "verify\n");
                asked = true;
            }
        }
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}
