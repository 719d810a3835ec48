// An Xvfb display of the test's own, for real-window tests.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::testing {

inline bool OnPath(const char *tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class XvfbDisplay {
public:
    bool Start() {
        for (int n = 90 + ::getpid() % 50; n < 250; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat info;
            if (::stat(socket.c_str(), &info) == 0) continue;
            display_ = ":" + std::to_string(n);
            pid_ = ::fork();
            if (pid_ == 0) {
                ::execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
                ::_exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (::stat(socket.c_str(), &info) == 0) return true;
                ::usleep(50000);
            }
            Stop();
            return false;
        }
        return false;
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

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vexa::testing
