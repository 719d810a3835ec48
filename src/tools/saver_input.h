// The saver a command is given: a saver file or saver executable, or a manifest, which is
// built for the command into a temporary saver file. Wrong inputs get a clear message.
#pragma once

#include <string>
#include <vector>

namespace vexa::tools {

class SaverInput {
public:
    SaverInput() = default;
    SaverInput(const SaverInput &) = delete;
    SaverInput &operator=(const SaverInput &) = delete;
    ~SaverInput();

    // Opens `path` for `command` ("vexa play", ...): a missing file, a folder or an empty file
    // is refused; a manifest is built. False with the message in *error.
    bool Open(const std::string &command, const std::string &path, std::string *error);
    // Opens and loads it as the runtime would: a file that does not load is refused with the
    // loader's reason and byte offset.
    bool OpenLoaded(const std::string &command, const std::string &path, std::string *error);

    // The saver file to read or run.
    const std::string &Path() const { return path_; }
    bool FromManifest() const { return !temp_.empty(); }
    // The number of content items, once loaded.
    int Items() const { return items_; }
    // The manifest and every file it names (empty for a saver file).
    const std::vector<std::string> &Sources() const { return sources_; }

private:
    std::string path_, temp_;
    std::vector<std::string> sources_;
    int items_ = 0;
};

// A regular file that can be read and is not empty; false with "PATH: ..." in *error.
bool CheckInputFile(const std::string &path, bool empty_ok, std::string *error);
// "PATH: does not load: REASON at byte offset N", with what the reason means where it is
// not plain.
std::string LoadFailure(const std::string &path, const std::string &reason, long offset);
// True when the file ends in a saver file's end record.
bool LooksLikeSaverFile(const std::string &path);
// True when the file is named or shaped like a manifest (".toml", or text opening a table).
bool LooksLikeManifest(const std::string &path);
// Builds the saver file of a manifest, without the runtime; false with the manifest's message.
bool BuildManifestFile(const std::string &manifest, std::vector<unsigned char> *file,
                       std::vector<std::string> *sources, std::string *error);

}  // namespace vexa::tools
