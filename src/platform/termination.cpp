#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace vexa::platform {
namespace {

std::atomic<bool> requested{false}, host_ended{false};
std::atomic<void (*)()> waker{nullptr};
int pipe_fds[2] = {-1, -1};

std::mutex &FilesLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string> &Files() {
    static std::set<std::string> files;
    return files;
}

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void Watch() {
    sigset_t set = TerminationSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    requested = true;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
    if (void (*wake)() = waker.load()) wake();
    // The message loop ends the run cleanly in the grace time; when it cannot (the run is inside
    // a long load or a library call), the run ends here, as cleanly as it can from outside.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceMs));
    {
        std::lock_guard<std::mutex> hold(FilesLock());
        for (const std::string &f : Files()) ::unlink(f.c_str());
    }
    ::_exit(0);
}

}  // namespace

void HandleTermination() {
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (pipe_fds[0] >= 0) return;  // the watchdog runs already
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) pipe_fds[0] = pipe_fds[1] = -1;
    std::thread(Watch).detach();
}

void UnblockTerminationSignals() {
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationRequested() { return requested.load(); }

void NoteHostEnded() { host_ended = true; }

bool EndedByHost() { return requested.load() || host_ended.load(); }

int TerminationFd() { return pipe_fds[0]; }

void SetTerminationWaker(void (*wake)()) { waker = wake; }

void RememberTemporaryFile(const std::string &path) {
    std::lock_guard<std::mutex> hold(FilesLock());
    Files().insert(path);
}

void ForgetTemporaryFile(const std::string &path) {
    std::lock_guard<std::mutex> hold(FilesLock());
    Files().erase(path);
}

}  // namespace vexa::platform
