// The lock guard: holds the screen until the password check answers "ok".
#pragma once

#include <string>
#include <vector>

namespace vexa::guard {

struct GuardConfig {
    std::string player;            // the saver executable, run in the player window
    std::string check;             // the password check program
    unsigned long background = 0;  // 0xRRGGBB
    long backoff_ms = 1000;        // the wait after the first failed attempt, doubling...
    long backoff_cap_ms = 30000;   // ...up to this
    long restart_delay_ms = 500;   // before a player that ended is started again
    int max_restarts = 3;
    long check_timeout_ms = 30000;  // for the check's answer after the password was sent
    long prompt_idle_ms = 60000;    // a prompt nobody types into is put away
    long verify_wait_ms = 5000;     // a button forwarded and no "verify": the guard asks itself
    long unlock_grace_ms = 2000;    // for the player to end after "verified yes"
    // This guard's command line, to start it again when it lost its display connection or a
    // lock window; that start is given the failed attempts so far.
    std::vector<std::string> args;
    int failures = 0;
    bool restarted = false;  // started again: waits a while for the display to come back
};

// Runs the lock; returns the exit status (0 after a right password; 1 when the display cannot
// be opened). Losing the display connection starts the guard again in the same process.
int RunGuard(const GuardConfig &config);

}  // namespace vexa::guard
