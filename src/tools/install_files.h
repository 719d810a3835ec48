// What `vexa install` writes besides the saver: names and paths safe to put into command lines,
// the host settings descriptions, and a set of file changes that is undone as a whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexa::tools {

// A saver name: 1 to 64 of a-z, 0-9 and '-', starting with a letter or digit; never the name of
// one of the helper programs installed beside the savers.
bool IsSaverName(const std::string &name);
// The name made from a file's name: its last extension dropped, lower case, every run of other
// characters turned into one '-'; "" when nothing usable is left.
std::string SaverNameFromFile(const std::string &path);
// True when the path goes into a shell command line and a desktop entry's Exec key as it is:
// absolute, and only ASCII letters, digits, "/._-+,@" and bytes of 0x80 and above.
bool IsPlainPath(const std::string &path);

// The title as it goes between the double quotes of a `programs:` entry: no quote, backslash
// or control character (quotes become apostrophes, the others blanks).
std::string EntryTitle(const std::string &utf8);

// The saver's description for the X screen saver daemon's settings program (config/NAME.xml),
// with the scaling mode as a choice.
std::string HackDescription(const std::string &name, const std::string &title, const std::string &description);
// The desktop entry of the saver for the hosts that read applications/screensavers/*.desktop,
// shown in the desktops named by `desktops` ("MATE;"), as the screen saver category asks.
std::string DesktopEntry(const std::string &title, const std::string &description, const std::string &path,
                         const std::string &desktops);

// File changes made one by one; Rollback (or destruction without Commit) puts back every file
// as it was and removes the folders that were made for them.
class FileTransaction {
public:
    FileTransaction() = default;
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;
    ~FileTransaction();

    // Writes through a temporary file in the same folder and a rename; makes missing folders.
    bool Write(const std::string &path, const std::string &bytes, mode_t mode, std::string *error);
    bool Remove(const std::string &path, std::string *error);
    void Commit() { undo_.clear(), folders_.clear(); }
    void Rollback();

private:
    struct Undo {
        std::string path;
        bool existed = false;
        std::string bytes;
        mode_t mode = 0;
    };
    bool Remember(const std::string &path, std::string *error);
    bool MakeFolders(const std::string &folder, std::string *error);
    std::vector<Undo> undo_;
    std::vector<std::string> folders_;  // made by us, outermost first
};

// Reads a whole regular file (tools/regular_file.h); false when it cannot be read or is none.
bool ReadFileBytes(const std::string &path, std::string *bytes);
// Writes `bytes` to `path` through a temporary file and a rename, with the given mode.
bool WriteFileAtomically(const std::string &path, const std::string &bytes, mode_t mode, std::string *error);

}  // namespace vexa::tools
