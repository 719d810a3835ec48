// Measuring in a process of its own: a child runs the work and sends back its result, and
// reads its own memory figures from /proc.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>

namespace vexa::bench {

// Runs `work` in a child process and returns what it returned, or `failed` when the child did
// not report.
template <typename T>
T InChild(const std::function<T()> &work, T failed) {
    static_assert(std::is_trivially_copyable_v<T>);
    int fds[2];
    if (pipe(fds) != 0) return failed;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const T value = work();
        if (write(fds[1], &value, sizeof(value)) != sizeof(value)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    T value = failed;
    if (read(fds[0], &value, sizeof(value)) != sizeof(value)) value = failed;
    close(fds[0]);
    int status;
    waitpid(child, &status, 0);
    return value;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline double StatusKiB(const char *field) {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kib = std::atof(line + n + 1);
    std::fclose(f);
    return kib;
}

// Resets the high-water mark of this process's resident memory to what it holds now.
inline void ResetPeak() {
    std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}

}  // namespace vexa::bench
