// Names, paths and texts for installing a saver, and file changes that are undone as a whole.
#include "tools/install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// The letters are compared as plain ASCII ranges, so the result doesn't depend on the locale. A
// '-' passes here; where it may stand is up to the callers.
bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Works character by character, so the ampersand of an entity just written is never escaped a
// second time. Both kinds of quotes are replaced too, which lets the result stand inside attribute
// values; UTF-8 bytes pass unchanged.
std::string XmlEscaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A string value of a desktop entry: backslash, line breaks and tabs as escapes, a leading
// blank as \s.
std::string DesktopEscaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Only a blank that opens the value needs the escape: two leading blanks become \s
                // followed by a plain blank.
                out += out.empty() ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reads errno at the time of the call, so it has to run before any cleanup call that could change
// errno.
std::string Error(const std::string &what, const std::string &path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool IsSaverName(const std::string &name) {
    if (name.empty() || name.size() > 64 || name.front() == '-') return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    // For a user install the savers and the helpers share one folder, so a saver with a helper's
    // name would overwrite that helper.
    return name != "vexa-guard" && name != "vexa-check";
}

// Lowercases letters and turns each run of other characters into one '-'. "My Saver (2).SCR" loses
// its extension, becomes "my-saver-2-" and ends as "my-saver-2". Returns "" when nothing usable
// remains or the result is a helper's name.
std::string SaverNameFromFile(const std::string &path) {
    std::string base = std::filesystem::path(path).filename().string();
    std::size_t dot = base.rfind('.');
    // A dot in first place starts a hidden file's name, not an extension: ".scr" gives "scr"
    // instead of nothing.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    std::string name;
    for (char c : base) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (IsNameChar(c) && c != '-')
            name += c;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    // The cut can fall right behind a '-', hence the second trimming after it.
    if (name.size() > 64) name.resize(64);
    while (!name.empty() && name.back() == '-') name.pop_back();
    return IsSaverName(name) ? name : "";
}

// Accepts absolute paths that can stand unquoted in a command line, the programs list and a
// desktop entry. Blanks, quotes, '%' and '$' are among the characters refused; bytes from 0x80 up
// pass, so UTF-8 folder names work.
bool IsPlainPath(const std::string &path) {
    if (path.empty() || path.front() != '/') return false;
    for (unsigned char c : path) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                  std::strchr("/._-+,@", c) != nullptr;
        // strchr also finds the string's terminator, so a zero byte has to be refused separately.
        if (!ok || c == 0) return false;
    }
    return true;
}

// Makes text fit between the double quotes of a programs entry by swapping each troublesome byte
// for one harmless byte: a double quote becomes a single one, a backslash or control character a
// blank. Also used for names echoed in error messages.
std::string EntryTitle(const std::string &utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        if (c == '"')
            out += '\'';
        else if (c == '\\' || c < 0x20 || c == 0x7F)
            out += ' ';
        else
            out += (char)c;
    }
    return out;
}

// ForeignFileInTheWay recognizes our descriptions by the "--scale integer" arg-set text. Changing
// that text here without changing it there would make files already installed count as the host's
// own.
std::string HackDescription(const std::string &name, const std::string &title, const std::string &description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<screensaver name=\"" + XmlEscaped(name) + "\" _label=\"" +
           XmlEscaped(title) +
           "\">\n  <command arg=\"-root\"/>\n"
           "  <select id=\"scale\">\n"
           "    <option id=\"fit\" _label=\"Fit the screen, aspect kept\"/>\n"
           "    <option id=\"integer\" _label=\"Whole multiples only\" arg-set=\"--scale integer\"/>\n"
           "    <option id=\"stretch\" _label=\"Stretch to the screen\" arg-set=\"--scale stretch\"/>\n"
           "    <option id=\"native\" _label=\"One pixel a pixel\" arg-set=\"--scale native\"/>\n"
           "  </select>\n"
           "  <_description>" +
           XmlEscaped(description) + "</_description>\n</screensaver>\n";
}

// With --system, ForeignFileInTheWay looks for the program path followed by " -root" and a line
// break, so the Exec line must keep that ending.
std::string DesktopEntry(const std::string &title, const std::string &description, const std::string &path,
                         const std::string &desktops) {
    std::string out = "[Desktop Entry]\nType=Application\nName=" + DesktopEscaped(title) + "\n";
    if (!description.empty()) out += "Comment=" + DesktopEscaped(description) + "\n";
    // The path needs no quoting in Exec: IsPlainPath holds for every path that gets here.
    out += "TryExec=" + path + "\nExec=" + path + " -root\nStartupNotify=false\nTerminal=false\n" +
           "Categories=Screensaver;\nOnlyShowIn=" + desktops + "\n";
    return out;
}

// On failure *bytes stays as it was; RunUninstall relies on this to see a missing mode state file
// as an empty string.
bool ReadFileBytes(const std::string &path, std::string *bytes) {
    std::vector<std::uint8_t> read;
    if (!ReadRegularFile(path, &read, nullptr)) return false;
    bytes->assign(read.begin(), read.end());
    return true;
}

// Writes a hidden temporary file in the target's own folder, then renames it over the target, so
// readers see the old or the new content, never a part. The rename replaces a symbolic link
// itself, so callers that want to keep a link pass its target.
bool WriteFileAtomically(const std::string &path, const std::string &bytes, mode_t mode, std::string *error) {
    std::filesystem::path target(path);
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name += ".vexa-XXXXXX";
    std::string temp = (target.parent_path() / name).string();
    // mkstemp fills in the X's within temp itself, so the later rename and unlink use the real
    // name.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = Error("write", path);
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write just continues from where it stopped; a write of zero bytes counts as
        // failure, which keeps the loop from spinning.
        if (n <= 0)
            ok = false;
        else
            done += (std::size_t)n;
    }
    // mkstemp creates the file for its owner only, so the wanted mode is set explicitly, free of
    // the umask. Syncing before the rename keeps the new name from pointing to data that has not
    // reached the disk.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok) *error = Error("write", path);
    if (::close(fd) != 0 && ok) {
        *error = Error("write", path);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = Error("write", path);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

FileTransaction::~FileTransaction() { Rollback(); }

// Saves the present state of the file for Rollback and must run before the change. lstat makes a
// symbolic link count as no ordinary file, so it is refused instead of followed.
bool FileTransaction::Remember(const std::string &path, std::string *error) {
    Undo u;
    u.path = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            *error = path + " is not an ordinary file";
            return false;
        }
        u.existed = true;
        u.mode = st.st_mode & 07777;
        if (!ReadFileBytes(path, &u.bytes)) {
            *error = Error("read", path);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = Error("read", path);
        return false;
    }
    undo_.push_back(std::move(u));
    return true;
}

// Walks up to the nearest existing folder, then creates the missing ones from the top down. If
// only /a exists, /a/b/c collects /a/b/c and /a/b, and makes /a/b first.
bool FileTransaction::MakeFolders(const std::string &folder, std::string *error) {
    std::vector<std::string> missing;
    for (std::filesystem::path p(folder); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) break;
        missing.push_back(p.string());
    }
    for (std::size_t k = missing.size(); k-- > 0;) {
        if (::mkdir(missing[k].c_str(), 0755) != 0 && errno != EEXIST) {
            *error = Error("make the folder", missing[k]);
            return false;
        }
        folders_.push_back(missing[k]);
    }
    return true;
}

bool FileTransaction::Write(const std::string &path, const std::string &bytes, mode_t mode, std::string *error) {
    if (!MakeFolders(std::filesystem::path(path).parent_path().string(), error)) return false;
    if (!Remember(path, error)) return false;
    if (WriteFileAtomically(path, bytes, mode, error)) return true;
    // The file was not changed, so its entry goes; folders made for it stay recorded for Rollback.
    undo_.pop_back();
    return false;
}

bool FileTransaction::Remove(const std::string &path, std::string *error) {
    if (!Remember(path, error)) return false;
    if (::unlink(path.c_str()) == 0) return true;
    *error = Error("remove", path);
    undo_.pop_back();
    return false;
}

void FileTransaction::Rollback() {
    // Newest change first, so a path changed twice ends with its oldest content.
    for (std::size_t k = undo_.size(); k-- > 0;) {
        const Undo &u = undo_[k];
        std::string ignored;
        if (u.existed)
            WriteFileAtomically(u.path, u.bytes, u.mode, &ignored);
        else
            ::unlink(u.path.c_str());
    }
    // Runs after the files are gone and from the deepest folder up, since rmdir removes only empty
    // folders; one that has gained other content stays.
    for (std::size_t k = folders_.size(); k-- > 0;) ::rmdir(folders_[k].c_str());
    undo_.clear();
    folders_.clear();
}

}  // namespace vexa::tools
