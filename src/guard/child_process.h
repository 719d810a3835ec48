// The guard's children: the player (on one end of a socket pair) and the password check (on a
// pipe to its standard input and one from its standard output). Each runs in a process group of
// its own with default signal dispositions and nothing of the guard's open but what it is given.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa::guard {

struct Child {
    pid_t pid = -1;
    int fd = -1;     // player: the guard's end of the socket; check: its standard output
    int input = -1;  // check: its standard input
    bool Running() const { return pid > 0; }
};

// Starts `PLAYER --guard-fd 3 --window-id WINDOW s`; false (and errno) when it cannot fork.
bool StartPlayer(const std::string &player, unsigned long window, Child *child);
// Starts the check program.
bool StartCheck(const std::string &check, Child *child);
// Signals the child's process group; closes the guard's ends. The pid is left for reaping.
void Signal(const Child &child, int signal);
void CloseEnds(Child *child);

// Writes all of `data` (blocking); false when the peer is gone.
bool WriteAll(int fd, const char *data, std::size_t size);

}  // namespace vexa::guard
