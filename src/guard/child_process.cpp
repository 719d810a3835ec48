// Starting the guard's children (see child_process.h).
#include "guard/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vexa::guard {
namespace {

// Starts the guard's two children and carries signals and bytes to them. Launch forks, puts the
// child in its own process group, wires its descriptors and runs the program. StartPlayer hands
// over one end of a socket pair as descriptor 3, while StartCheck uses pipes for standard input
// and output. Both close the child's ends in the parent after the fork, so that the child's exit
// can show as end of file, and leave the remaining ends in Child until CloseEnds.
constexpr int kGuardFd = 3;

// In the forked child, before exec: only async-signal-safe calls.
void ResetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // Ignored signals and the blocked mask survive exec, so both are reset. The calls for SIGKILL
    // and SIGSTOP fail harmlessly.
    for (int s = 1; s < NSIG; ++s) sigaction(s, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Moves `from` to `to` (dup2 clears close-on-exec on the copy).
bool MoveFd(int from, int to) {
    // dup2 onto the same number does nothing and would leave close-on-exec set.
    if (from == to) {
        int flags = fcntl(from, F_GETFD);
        return flags >= 0 && fcntl(from, F_SETFD, flags & ~FD_CLOEXEC) == 0;
    }
    return dup2(from, to) == to;
}

void SetCloseOnExec(int fd, bool nonblocking) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The flag belongs to this end alone, so the child's end stays blocking.
    if (nonblocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

pid_t Launch(const std::vector<std::string> &args, int stdin_fd, int stdout_fd, int extra_fd) {
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers borrow from args.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    ResetSignals();
    // Above 3 first, so the moves below cannot overwrite one another.
    if (stdin_fd >= 0) stdin_fd = fcntl(stdin_fd, F_DUPFD, 10);
    if (stdout_fd >= 0) stdout_fd = fcntl(stdout_fd, F_DUPFD, 10);
    if (extra_fd >= 0) extra_fd = fcntl(extra_fd, F_DUPFD, 10);
    if (stdin_fd >= 0 && !MoveFd(stdin_fd, 0)) _exit(127);
    if (stdout_fd >= 0 && !MoveFd(stdout_fd, 1)) _exit(127);
    if (extra_fd >= 0 && !MoveFd(extra_fd, kGuardFd)) _exit(127);
    // Nothing else of the guard's: not its display connection, nor the other child's ends.
    close_range(extra_fd >= 0 ? kGuardFd + 1 : 3, ~0U, 0);
    execv(argv[0], argv.data());
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

}  // namespace

bool StartPlayer(const std::string &player, unsigned long window, Child *child) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    pid_t pid = Launch({player, "--guard-fd", std::to_string(kGuardFd), "--window-id", std::to_string(window), "s"}, -1,
                       -1, ends[1]);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    // Parent and child both set the group, so it exists whichever runs first; a failure after the
    // exec does no harm.
    setpgid(pid, pid);
    SetCloseOnExec(ends[0], true);
    child->pid = pid;
    child->fd = ends[0];
    child->input = -1;
    return true;
}

bool StartCheck(const std::string &check, Child *child) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        close(in[0]);
        close(in[1]);
        errno = error;
        return false;
    }
    pid_t pid = Launch({check}, in[0], out[1], -1);
    // Saved because the closes below may change errno before the caller reads it.
    const int error = errno;
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        errno = error;
        return false;
    }
    setpgid(pid, pid);
    SetCloseOnExec(out[0], true);
    child->pid = pid;
    child->fd = out[0];
    child->input = in[1];
    return true;
}

void Signal(const Child &child, int signal) {
    // A pid of 0 would signal the guard's own group, and -1 every process it may signal.
    if (child.pid <= 0) return;
    kill(-child.pid, signal);
    kill(child.pid, signal);
}

void CloseEnds(Child *child) {
    if (child->fd >= 0) close(child->fd);
    if (child->input >= 0) close(child->input);
    // With both at -1 a second call closes nothing, even if the numbers have been reused.
    child->fd = child->input = -1;
}

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // Each wait for room lasts at most a second. On false, part of the data may already
            // have been written.
            if (poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vexa::guard
