// The modules built into the platform that LoadLibraryA finds ("PASSWORD.CPL", "MPR.DLL").
#pragma once

#include "platform/win32/kernel.h"

namespace vexa::platform {

// Adds `proc` of `module` (matched ignoring case and any folder part) to the table.
void RegisterBuiltinProc(const char *module, const char *proc, FARPROC address);
void UnregisterBuiltinModule(const char *module);

}  // namespace vexa::platform
