/*
 * Turns the path given to a command into a saver file on disk that can be read or run. Open checks
 * the file, keeps a saver's path as it is, and builds a manifest into a temporary file whose path
 * then takes its place. The destructor deletes that file, so the SaverInput must outlive every use
 * of Path(). OpenLoaded runs Open first and then loads the result to count its items.
 */
#include "tools/saver_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "saverfile/records.h"
#include "tools/manifest.h"
#include "tools/manifest_assemble.h"
#include "tools/manifest_loaded.h"
#include "tools/regular_file.h"

namespace vexa::tools {

bool CheckInputFile(const std::string &path, bool empty_ok, std::string *error) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *error = path + (errno == ENOENT ? ": no such file" : std::string(": ") + std::strerror(errno));
        return false;
    }
    // stat also succeeds for folders and devices, so the kind is tested separately, before the
    // size is used.
    if (std::string kind; !AbsentOrRegularFile(path, &kind, true)) {
        *error = path + ": " + kind;
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (info.st_size == 0 && !empty_ok) {
        *error = path + ": the file is empty";
        return false;
    }
    return true;
}

std::string LoadFailure(const std::string &path, const std::string &reason, long offset) {
    std::string out = path + ": does not load: " + reason + " at byte offset " + std::to_string(offset);
    if (reason == "trailer-short" || reason == "trailer-tag")
        out += " (the file does not end in a saver file's end record: it is no saver file)";
    else if (reason == "program-check")
        out += " (the runtime part before the saver file was changed)";
    return out;
}

bool LooksLikeSaverFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (!in || size < SCRENDSIZE) return false;
    // The tag is the first four bytes of the end record, which begins SCRENDSIZE bytes before the
    // end of the file.
    in.seekg(size - SCRENDSIZE);
    char tag[4];
    return in.read(tag, 4) && std::memcmp(tag, "ENDB", 4) == 0;
}

bool LooksLikeManifest(const std::string &path) {
    std::filesystem::path p(path);
    if (p.extension() == ".toml") return true;
    // The end record is looked for before the text, so a file that has one counts as a manifest
    // only through a .toml name.
    if (LooksLikeSaverFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    char c;
    while (in.get(c)) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c != '#' && c != '[') return false;
        // The get above has taken the first character, so "[saver]" is compared as "saver]" and
        // "[[item]]" as "[item]]". After a '#' this drops the rest of the comment and the scan
        // goes on with the next line.
        std::string line;
        std::getline(in, line);
        if (c == '[') return line.rfind("saver]", 0) == 0 || line.rfind("[item]]", 0) == 0;
    }
    return false;
}

namespace {

void AddSource(const Manifest &m, const std::string &name, std::vector<std::string> *out) {
    if (!name.empty()) out->push_back(ManifestFile(m, name));
}

}  // namespace

bool BuildManifestFile(const std::string &path, std::vector<unsigned char> *file, std::vector<std::string> *sources,
                       std::string *error) {
    Manifest manifest;
    if (!ReadManifest(path, &manifest, error)) return false;
    for (const std::string &warning : manifest.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (sources != nullptr) {
        // Clears what an earlier call left and puts the manifest itself first; a file named twice
        // is listed twice.
        sources->assign(1, path);
        AddSource(manifest, manifest.preview.file, sources);
        for (const ManifestItem &item : manifest.items) {
            AddSource(manifest, item.picture.file, sources);
            for (const ManifestFrame &f : item.frames) AddSource(manifest, f.picture.file, sources);
            for (const ManifestObject &o : item.pictures) AddSource(manifest, o.picture.file, sources);
            for (const ManifestObject &o : item.sounds) AddSource(manifest, o.picture.file, sources);
        }
    }
    return AssembleSaverFile(manifest, {}, file, error);
}

SaverInput::~SaverInput() {
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool SaverInput::Open(const std::string &command, const std::string &path, std::string *error) {
    if (!CheckInputFile(path, false, error)) {
        *error = command + ": " + *error;
        return false;
    }
    path_ = path;
    if (!LooksLikeManifest(path)) return true;
    std::vector<unsigned char> bytes;
    if (!BuildManifestFile(path, &bytes, &sources_, error)) return false;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vexa-manifest-XXXXXX.scr";
    // The 4 is the length of ".scr", which mkstemps keeps while it replaces the X's in place.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        *error = command + ": cannot make a temporary file for the built saver: " + std::strerror(errno);
        return false;
    }
    // Set before the writing starts, so that the destructor also removes a half-written file.
    temp_ = path_ = pattern;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += (std::size_t)n;
    }
    // close stands first in the condition, so the descriptor is released after a failed write too.
    if (::close(fd) != 0 || done != bytes.size()) {
        *error = command + ": cannot write the built saver to " + pattern;
        return false;
    }
    return true;
}

bool SaverInput::OpenLoaded(const std::string &command, const std::string &path, std::string *error) {
    if (!Open(command, path, error)) return false;
    LoadedSaver saver;
    if (!LoadSaver(path_, &saver, error)) {
        *error = command + ": " + *error;
        return false;
    }
    // The message names the path the user gave, although the file loaded may be the temporary one.
    if (!saver.ok) {
        *error = LoadFailure(path, saver.reason, saver.offset);
        return false;
    }
    items_ = (int)saver.blocks.size();
    return true;
}

}  // namespace vexa::tools
