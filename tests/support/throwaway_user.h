// A user account of the test's own, for host programs that refuse to run as root (the X screen
// saver daemon), with a private home; removed with everything it still runs.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vexa::testing {

class ThrowawayUser {
public:
    // False when the test cannot make users (not root, or no useradd).
    bool Create(const std::filesystem::path &home) {
        if (::geteuid() != 0) return false;
        name_ = "vexa-t" + std::to_string(::getpid());
        home_ = home;
        std::filesystem::create_directories(home);
        std::string add =
            "useradd --no-create-home --home-dir '" + home.string() + "' --shell /bin/sh " + name_ + " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) return false;
        const passwd *pw = ::getpwnam(name_.c_str());
        if (!pw) return false;
        uid_ = pw->pw_uid, gid_ = pw->pw_gid;
        created_ = true;
        return true;
    }
    ~ThrowawayUser() {
        if (!created_) return;
        for (pid_t pid : Processes()) ::kill(pid, SIGKILL);
        std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    // Makes a path (and everything under it) the user's.
    void Own(const std::filesystem::path &path) const {
        std::system(
            ("chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " '" + path.string() + "'").c_str());
    }
    // Starts argv[0] as the user with exactly `env`; the test is its parent.
    pid_t Start(const std::vector<std::string> &argv, const std::vector<std::string> &env) const {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(126);
            std::vector<char *> a, e;
            for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
            for (const std::string &s : env) e.push_back(const_cast<char *>(s.c_str()));
            a.push_back(nullptr), e.push_back(nullptr);
            ::execvpe(a[0], a.data(), e.data());
            ::_exit(127);
        }
        return pid;
    }
    // Runs a command as the user and waits; its exit status.
    int Run(const std::vector<std::string> &argv, const std::vector<std::string> &env) const {
        pid_t pid = Start(argv, env);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The processes the user still runs (zombies not counted).
    std::vector<pid_t> Processes() const {
        std::vector<pid_t> out;
        std::string command = "ps -o pid=,stat= -u " + std::to_string(uid_);
        if (FILE *p = popen(command.c_str(), "r")) {
            int pid;
            char stat[16];
            while (std::fscanf(p, "%d %15s", &pid, stat) == 2)
                if (stat[0] != 'Z') out.push_back(pid);
            pclose(p);
        }
        return out;
    }
    const std::string &Name() const { return name_; }

private:
    std::string name_;
    std::filesystem::path home_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool created_ = false;
};

}  // namespace vexa::testing
