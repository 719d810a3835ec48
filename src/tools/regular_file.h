// Files the tools read and write are regular files: a folder, a device, a FIFO or a socket
// named where a file is expected is an error naming it, never read until memory runs out,
// waited on for ever, or replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

// Reads the whole of `path` when it is a regular file; false with the reason otherwise ("is a
// folder, not a file", or the system's message).
bool ReadRegularFile(const std::string &path, std::vector<std::uint8_t> *out, std::string *error);

// Writes `path` as a regular file (created with `mode`, or truncated when it is one). A symbolic
// link at `path` is not followed: it is an error, as anything else that is not a regular file.
bool WriteRegularFile(const std::string &path, const void *bytes, std::size_t size, unsigned mode, std::string *error);

// Opens `path` for writing by the same rules; the descriptor, or -1 with the reason.
int CreateRegularFile(const std::string &path, unsigned mode, std::string *error);

// True when `path` is absent or a regular file; false with the reason (what it is) otherwise. Without `follow`, the
// path itself counts, not what a link at it names: what a rename may replace.
bool AbsentOrRegularFile(const std::string &path, std::string *error, bool follow = false);

}  // namespace vexa::tools
