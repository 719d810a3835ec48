// The platform's "INFLATE.DLL" module (platform/win32/inflate.h).
#pragma once

namespace vexa::platform {

// Adds the module to the table LoadLibraryA reads.
void RegisterInflateModule();

}  // namespace vexa::platform
