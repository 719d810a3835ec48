// The player's end of the lock guard's socket: input the guard forwards, and the password
// check asked of it. Lines of text; see docs/security.md.
#pragma once

#include <vector>

#include "platform/backend/backend.h"

namespace vexa::platform {

bool GuardLinkOpen(int fd);  // from Initialize when Options.guard_fd >= 0
bool GuardLinkActive();
int GuardLinkFd();           // -1 when none; the backend polls it while waiting
// Non-blocking: moves the input the guard forwarded into `out` (MouseMove in window pixels;
// the backend maps them). The link closing (guard gone) gives one BackendInput::Kind::Close.
void GuardLinkPollInput(std::vector<BackendInput> &out);
// Writes "verify", blocks until "verified yes|no" (input arriving meanwhile is dropped); true
// only for yes. The link closing: false.
bool GuardLinkVerify();
void GuardLinkClose();

}  // namespace vexa::platform
