// Ending a run on SIGTERM, SIGINT or SIGHUP, as screen saver hosts end their savers: the run
// shuts down cleanly through its message loop, and whatever state it is in (a long load, a
// soundfont loading) it is over within a fraction of a second: a watchdog ends the process
// after a short grace, the temporary files it made removed. Not part of the Win32-shaped API.
#pragma once

#include <string>

namespace vexa::platform {

// How long the clean shutdown may take before the watchdog ends the process.
constexpr int kTerminationGraceMs = 120;

// Blocks the three signals in every thread and waits for them on a thread of its own. Call
// before any other thread starts; called again, it blocks them in this thread once more.
void HandleTermination();
// Before this thread execs another program in the process's place: the program gets the
// signals unblocked, as a process starts.
void UnblockTerminationSignals();

// True once a termination signal came.
bool TerminationRequested();
// The host ended the run another way (it took its window away).
void NoteHostEnded();
// True when the run was ended by its host: a signal, or its window gone.
bool EndedByHost();
// Readable once a termination signal came (for poll); -1 before HandleTermination.
int TerminationFd();
// Called by the watchdog thread when a signal comes, so the backend's waits wake up.
void SetTerminationWaker(void (*waker)());

// Files the platform made that a forced end removes (temporary files), until they are deleted.
void RememberTemporaryFile(const std::string &path);
void ForgetTemporaryFile(const std::string &path);

}  // namespace vexa::platform
