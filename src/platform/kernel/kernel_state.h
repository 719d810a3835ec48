// Kernel state that the platform's start and stop reach.
#pragma once

#include <cstddef>
#include <string>

namespace vexa::platform {

void ResetGlobalMemory();
std::size_t LiveGlobalObjects();
void ResetFiles();
// The path GetModuleFileNameA reports; empty: the running executable.
void SetModulePath(const std::string &path);

}  // namespace vexa::platform
