// A saver run as a host runs it in a window of its own, the test being its parent.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vexa::testing {

// Starts `saver -window-id WINDOW` on `display`, with its settings under `config`.
inline pid_t StartSaverOnWindow(const std::string &saver, const std::string &display, const std::string &config,
                                unsigned long window) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::string id = std::to_string(window);
        ::execl(saver.c_str(), saver.c_str(), "-window-id", id.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

}  // namespace vexa::testing
