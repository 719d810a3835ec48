// A saver file joined to this runtime: the saver file's bytes are kept, whatever program part
// carried them (an old Windows runtime, a foreign executable, an older build of ours), and the
// end record and the program check are written anew for our runtime.
#pragma once

#include <string>

#include "tools/manifest_loaded.h"

namespace vexa::tools {

// The runtime executable that savers are joined to: $VEXA_SAVER_RUNTIME, else the vexa-saver
// beside this vexa, else the one of the build.
bool ReadRuntime(std::string *bytes, std::string *path, std::string *error);

// Loads `path` as the runtime does and makes `runtime` + its saver file + a new end record.
// False with the loader's reason ("FILE: does not load: REASON at byte offset N") when it holds
// no loadable saver; a missing, unreadable or empty file, a folder and a manifest are refused
// with what is wrong. *same is true when the result equals the file as it is; `loaded`, when
// given, receives the saver as it loaded.
bool JoinToRuntime(const std::string &path, const std::string &runtime, std::string *out, bool *same,
                   std::string *error, LoadedSaver *loaded = nullptr);

}  // namespace vexa::tools
