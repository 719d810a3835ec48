// Kernel state that the platform's start and stop reach.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/kernel.h"

namespace vexa::platform {

// The calling thread's last error (GetLastError); set directly where a call is too dear.
extern constinit thread_local DWORD last_error;

void ResetGlobalMemory();
std::size_t LiveGlobalObjects();
// The bytes from `p` to the end of the global memory object that holds it; false when no
// object holds it (the drawing layer bounds DIBs handed to it by pointer with this).
bool GlobalMemoryExtent(const void *p, std::size_t *available);
// Gives the object `h` of exactly `size` bytes the memory `bytes` (from malloc, `size` bytes,
// taken over) in place of its own; false, and nothing taken, when there is no such object.
bool AdoptGlobalMemory(HGLOBAL h, void *bytes, std::size_t size);
void ResetFiles();
// The POSIX descriptor of an open file, or -1.
int FileDescriptor(HFILE file);
std::size_t OpenFileCount();
// The path GetModuleFileNameA reports; empty: the running executable.
void SetModulePath(const std::string &path);

}  // namespace vexa::platform
