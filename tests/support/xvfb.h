// An Xvfb display of the test's own, for real-window tests.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::testing {

inline bool OnPath(const char *tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class XvfbDisplay {
public:
    // Xvfb chooses a free display number itself (it takes the server lock, so tests running side by side
    // never share one) and writes it to a pipe once clients can connect.
    // `second_screen`, when given, adds a second X screen of that size.
    bool Start(const char *screen = "800x600x24", const char *second_screen = nullptr) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ready[1], 3);  // dup2 clears close-on-exec on the copy
            if (second_screen)
                ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-screen", "1", second_screen,
                         "-nolisten", "tcp", nullptr);
            else
                ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        for (;;) {
            pollfd wait{ready[0], POLLIN, 0};
            if (::poll(&wait, 1, 10000) <= 0) break;
            char c;
            ssize_t got = ::read(ready[0], &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (pid_ < 0 || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            Stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~XvfbDisplay() { Stop(); }
    const std::string &Name() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vexa::testing
