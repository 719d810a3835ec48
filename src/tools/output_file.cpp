/*
 * Lets an output appear under its final name only once it is complete. A PendingFile reserves a
 * hidden file beside the target, the caller fills it, and Publish renames it over the target;
 * without that the destructor removes it. MoveInto does the last steps for a file made elsewhere,
 * such as in a ScratchFolder, which deletes itself with its contents.
 */
#include "tools/output_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vexa::tools {

PendingFile::PendingFile(const std::string &target, std::string *error) : target_(target) {
    std::filesystem::path path(target);
    // The file is made in the target's own folder so that the later rename stays within one file
    // system.
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::string hidden(1, '.');
    hidden.append(path.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (error) *error = "cannot write in the folder of " + target;
        return;
    }
    ::close(fd);
    path_ = name.data();
}

PendingFile::~PendingFile() {
    if (!path_.empty()) std::remove(path_.c_str());
}

bool PendingFile::Publish(std::string *error) {
    // mkstemp makes the file 0600; the output is an ordinary file of the user's.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        if (error) *error = "cannot write " + target_;
        return false;
    }
    // An empty path tells the destructor that nothing is left to remove.
    path_.clear();
    return true;
}

bool MoveInto(const std::string &from, PendingFile &pending, std::string *error) {
    std::error_code ec;
    std::filesystem::rename(from, pending.Path(), ec);
    // A rename fails across file systems, for instance from /tmp, so the contents are copied
    // instead.
    if (ec) std::filesystem::copy_file(from, pending.Path(), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        if (error) *error = "cannot write " + pending.Target();
        return false;
    }
    return pending.Publish(error);
}

ScratchFolder::ScratchFolder(std::string *error) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/vexa-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        if (error) *error = "cannot make a scratch folder in " + base + " (TMPDIR)";
        return;
    }
    path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vexa::tools
