// Helpers of the lock's process tests: a private settings folder, running a program with
// input, and reading what children a process has.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vexa::testing {

// A temporary folder that XDG_CONFIG_HOME points at while it lives.
class ConfigHome {
public:
    ConfigHome() {
        char pattern[] = "/tmp/vexa-lock-XXXXXX";
        path_ = ::mkdtemp(pattern);
        if (const char *old = std::getenv("XDG_CONFIG_HOME")) old_ = old, had_ = true;
        ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~ConfigHome() {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_, old_;
    bool had_ = false;
};

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramResult {
    int status = -1;  // as waitpid gives it
    std::string output;
};

// Runs `path` with `input` on its standard input; collects its standard output.
inline ProgramResult RunWithInput(const std::string &path, const std::string &input) {
    ProgramResult result;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        ::execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

// The pids of `pid`'s children.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::istringstream list(
        ReadWholeFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    pid_t child;
    while (list >> child) children.push_back(child);
    return children;
}

}  // namespace vexa::testing
