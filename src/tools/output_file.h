// Writing a render's output file so that a failure leaves what was there before: the bytes go
// to a hidden file beside the target, renamed over it only when they are complete.
#pragma once

#include <string>

namespace vexa::tools {

class PendingFile {
public:
    // Makes the hidden file beside `target`; Path() is empty and `error` says why when it cannot.
    PendingFile(const std::string &target, std::string *error);
    // Removes the hidden file unless it was published.
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    const std::string &Path() const { return path_; }
    const std::string &Target() const { return target_; }
    // Renames the hidden file to the target (mode 0644 less the umask, as a new file gets).
    bool Publish(std::string *error);

private:
    std::string target_, path_;
};

// Moves `from` into the pending file and publishes it (a rename when both lie on one file
// system, else a copy).
bool MoveInto(const std::string &from, PendingFile &pending, std::string *error);

// A private folder for a render's scratch files in $TMPDIR (else /tmp), removed with everything
// in it when this goes away, on every path.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string *error);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vexa::tools
