/*
 * Finds a runtime executable and puts a saver's own data behind it. ReadRuntime fills a byte
 * string that can then be handed to JoinToRuntime, which loads the input file to learn where its
 * header starts, takes the bytes from there up to the end record, appends them to the runtime and
 * has EndSaverFile close the result. Both return false with a message in *error, and the joined
 * file stays in memory.
 */
#include "tools/saver_conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "tools/install_files.h"
#include "tools/saver_input.h"

namespace vexa::tools {

bool ReadRuntime(std::string *bytes, std::string *path, std::string *error) {
    std::vector<std::string> places;
    // A non-empty VEXA_SAVER_RUNTIME is the sole candidate, so a wrong setting fails instead of
    // falling back to another runtime.
    if (const char *given = std::getenv("VEXA_SAVER_RUNTIME"); given != nullptr && *given) {
        places.push_back(given);
    } else {
        std::error_code ec;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) places.push_back((self.parent_path() / "vexa-saver").string());
        places.push_back(VEXA_SAVER_PATH);
    }
    for (const std::string &p : places) {
        if (::access(p.c_str(), R_OK) == 0 && ReadFileBytes(p, bytes)) {
            *path = p;
            return true;
        }
    }
    *error = "cannot read the runtime " + places.front() + " (set VEXA_SAVER_RUNTIME to a vexa-saver)";
    return false;
}

bool JoinToRuntime(const std::string &path, const std::string &runtime, std::string *out, bool *same,
                   std::string *error, LoadedSaver *result) {
    std::string file;
    if (!CheckInputFile(path, false, error)) return false;
    if (LooksLikeManifest(path)) {
        *error = path + ": is a manifest, not a saver (make the saver with 'vexa build " + path + " -o SAVER')";
        return false;
    }
    if (!ReadFileBytes(path, &file)) {
        *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    LoadedSaver local;
    LoadedSaver &loaded = result != nullptr ? *result : local;
    if (!LoadSaver(path, &loaded, error)) return false;
    if (!loaded.ok || !loaded.hasheader) {
        *error = LoadFailure(path, loaded.ok ? std::string("no header") : loaded.reason, loaded.offset);
        return false;
    }
    // A loaded saver file lies between its header and its end record, inside the file.
    const std::size_t header = static_cast<std::size_t>(loaded.headeroffset);
    // The size test comes before the subtraction, which would wrap around for a file shorter than
    // an end record.
    if (loaded.headeroffset < 0 || file.size() < SCRENDSIZE || header + SCRHEADERSIZE > file.size() - SCRENDSIZE) {
        *error = path + ": does not load: header-size at byte offset " + std::to_string(loaded.headeroffset);
        return false;
    }
    SAVERBYTES joined(runtime.begin(), runtime.end());
    // With a header at 400 in a 1000-byte file and, say, a 20-byte end record, bytes 400 to 979
    // are copied.
    joined.insert(joined.end(), file.begin() + static_cast<std::ptrdiff_t>(header), file.end() - SCRENDSIZE);
    EndSaverFile(joined, runtime.size());
    out->assign(joined.begin(), joined.end());
    *same = *out == file;
    return true;
}

}  // namespace vexa::tools
