// Registry calls over the settings file $XDG_CONFIG_HOME/vexa/settings.reg (default
// ~/.config/vexa/), a text file of sections and typed values, private to the user (0600).
// A few values are live facts of this machine instead of stored ones.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/handles.h"
#include "platform/settings.h"
#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"

namespace vexa::platform {
namespace {

// The raw bytes as a caller sees them; strings hold their terminating null here but not in the
// file.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// from 0x80 up would give as a signed char.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Keys and value names are matched ignoring case; the first spelling seen is kept for writing.
struct Key {
    std::string name;
    // The map is ordered by lower-case name, so the file is written in the same order however the
    // values were set.
    std::map<std::string, std::pair<std::string, Value>> values;  // lower name -> (name, value)
};
using Hive = std::map<std::string, Key>;  // lower full path -> key

// A handle stands for a path and holds no data. Each query, set or delete loads the file again, so
// changes made by another process are seen and a handle may name a key that is not stored yet.
struct OpenKey {
    std::string path;  // full path, e.g. "HKEY_CURRENT_USER\Control Panel\Desktop"
};

HandleTable<OpenKey> &Keys() {
    static HandleTable<OpenKey> table(HandleKind::Registry);
    return table;
}

// Null means "not a predefined root"; ResolvePath and RegCloseKey use that to tell roots from
// handles of the table.
const char *RootName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    default: return nullptr;
    }
}

// Joins a parent and a subkey into a full path, dropping backslashes at both ends of the subkey:
// "\Control Panel\Desktop" under HKEY_CURRENT_USER gives "HKEY_CURRENT_USER\Control
// Panel\Desktop". A null or empty subkey names the parent itself. False means the parent is
// neither a root nor an open handle.
bool ResolvePath(HKEY parent, LPCSTR sub, std::string *out) {
    std::string base;
    if (const char *root = RootName(parent)) {
        base = root;
    } else if (OpenKey *key = Keys().Get(parent)) {
        base = key->path;
    } else {
        return false;
    }
    std::string tail = sub ? sub : "";
    while (!tail.empty() && tail.front() == '\\') tail.erase(tail.begin());
    while (!tail.empty() && tail.back() == '\\') tail.pop_back();
    *out = tail.empty() ? base : base + "\\" + tail;
    return true;
}

// Keeps a value on one line of the file: a quote or backslash gets a backslash before it, and
// control characters become hex, so a tab is written as \x09 and a newline cannot split the entry.
// Bytes from 0x80 up pass unchanged. ParseQuoted undoes this, so the two must change together.
std::string Escape(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads one quoted string starting at `*pos`. On success `*pos` is just after the closing quote,
// where Load expects the equals sign; a missing opening or closing quote gives false.
bool ParseQuoted(const std::string &line, std::size_t *pos, std::string *out) {
    if (*pos >= line.size() || line[*pos] != '"') return false;
    ++*pos;
    out->clear();
    while (*pos < line.size()) {
        char c = line[(*pos)++];
        if (c == '"') return true;
        if (c == '\\' && *pos < line.size()) {
            char e = line[(*pos)++];
            // Takes exactly two digits, so \x41B is the byte 0x41 followed by "B". After a
            // backslash other characters stand for themselves.
            if (e == 'x' && *pos + 2 <= line.size()) {
                *out += static_cast<char>(std::strtol(line.substr(*pos, 2).c_str(), nullptr, 16));
                *pos += 2;
            } else {
                *out += e;
            }
        } else {
            *out += c;
        }
    }
    return false;
}

// Parses the whole file anew on each call. A missing file gives an empty hive, and a line that
// does not parse is skipped without giving up the rest.
Hive Load() {
    Hive hive;
    std::string path = SettingsFilePath();
    // Read only when it is a regular file of the user: a folder, a device, a FIFO (opened without
    // waiting for a writer) or a file of someone else gives no settings.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return hive;
    struct stat info {};
    // Asks the open descriptor and not the path, so the answer is about the very file that is read
    // below, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        static bool told = false;  // once a run, not at every look-up
        if (!told)
            std::fprintf(stderr, "vexa: %s is not a regular file of yours; its settings are not read\n", path.c_str());
        told = true;
        return hive;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);

    std::istringstream lines(text);
    std::string line;
    Key *key = nullptr;
    while (std::getline(lines, line)) {
        // Lets a file saved with CRLF line ends parse like one with plain newlines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            // Sections that differ only in case fall together into one key. The pointer stays good
            // while more sections are added, because std::map does not move its nodes.
            key = &hive[Lower(name)];
            if (key->name.empty()) key->name = name;
            continue;
        }
        std::size_t pos = 0;
        std::string name;
        // An entry before the first section header has no key to go to and is skipped.
        if (!key || !ParseQuoted(line, &pos, &name) || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        Value value;
        if (line.compare(pos, 6, "dword:") == 0) {
            // The digits are hexadecimal: "dword:00000010" is 16. The four bytes are stored in the
            // machine's own order, and Save copies them back the same way.
            DWORD v = static_cast<DWORD>(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
            value.type = REG_DWORD;
            value.data.assign(reinterpret_cast<BYTE *>(&v), reinterpret_cast<BYTE *>(&v) + 4);
        } else if (line.compare(pos, 4, "hex:") == 0) {
            value.type = REG_BINARY;
            std::istringstream bytes(line.substr(pos + 4));
            std::string byte;
            // "hex:0a,ff" gives two bytes; empty pieces are passed over, so "hex:" alone is an
            // empty value.
            while (std::getline(bytes, byte, ','))
                if (!byte.empty()) value.data.push_back(static_cast<BYTE>(std::strtoul(byte.c_str(), nullptr, 16)));
        } else {
            std::string text_value;
            if (!ParseQuoted(line, &pos, &text_value)) continue;
            value.type = REG_SZ;
            value.data.assign(text_value.begin(), text_value.end());
            // Puts back the terminator that Save leaves out of the text.
            value.data.push_back(0);
        }
        // When a name occurs twice in a section, the later line wins.
        key->values[Lower(name)] = {name, value};
    }
    return hive;
}

// Writes the whole hive, not a single change. Only what Load took in is written, so comment lines
// added by hand do not survive the next save.
bool Save(const Hive &hive) {
    std::string path = SettingsFilePath();
    std::string folder = path.substr(0, path.find_last_of('/'));
    EnsurePrivateFolder(folder);
    std::ostringstream out;
    out << "; Vexa settings. Written by the runtime and the tools; keep it private to the user.\n";
    for (const auto &[lower, key] : hive) {
        out << "\n[" << key.name << "]\n";
        for (const auto &[lname, entry] : key.values) {
            const auto &[name, value] = entry;
            out << '"' << Escape(name) << "\"=";
            // A REG_DWORD whose data is not four bytes long cannot be written as a number and
            // falls through to the hex form.
            if (value.type == REG_DWORD && value.data.size() == 4) {
                DWORD v;
                std::memcpy(&v, value.data.data(), 4);
                char hex[16];
                std::snprintf(hex, sizeof hex, "dword:%08X", v);
                // The text form does not record which string type it was, so REG_EXPAND_SZ is read
                // back as REG_SZ.
                out << hex;
            } else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
                std::string text(value.data.begin(), value.data.end());
                if (!text.empty() && text.back() == 0) text.pop_back();
                out << '"' << Escape(text) << '"';
            } else {
                out << "hex:";
                for (std::size_t i = 0; i < value.data.size(); ++i) {
                    // Two digits and the terminating null need three of the four bytes.
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", value.data[i]);
                    out << (i ? "," : "") << hex;
                }
            }
            out << '\n';
        }
    }
    return WritePrivateFile(path, out.str());
}

// Facts of this machine, read where Linux keeps them.
bool LiveValue(const std::string &key_lower, const std::string &name_lower, Value *out) {
    // Both names must already be in lower case. The key path is repeated in IsLiveKey and has to
    // stay the same there.
    if (key_lower != "hkey_local_machine\\software\\microsoft\\windows\\currentversion" || name_lower != "registeredowner")
        return false;
    // The entry belongs to the C library and may be overwritten by the next look-up, so the text
    // is copied at once.
    struct passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_gecos) return false;
    std::string owner = entry->pw_gecos;
    // The field is a comma-separated list with the full name first: "Full Name,Room 5" gives "Full
    // Name". Without a comma the whole text is taken.
    owner = owner.substr(0, owner.find(','));
    if (owner.empty()) return false;
    out->type = REG_SZ;
    out->data.assign(owner.begin(), owner.end());
    out->data.push_back(0);
    return true;
}

// Lets RegOpenKeyExA open the key of a live value even when the file has no such section.
bool IsLiveKey(const std::string &key_lower) {
    return key_lower == "hkey_local_machine\\software\\microsoft\\windows\\currentversion";
}

}  // namespace

// A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks. Then come HOME, the home
// folder of the user database, and /tmp when the user has no entry there.
std::string SettingsFilePath() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd *entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/vexa/settings.reg";
}

// Makes each missing folder on the way down: for "/a/b" it tries "/a", then "/a/b". The results
// are not checked: an existing folder keeps its mode, and a real failure shows when the file
// inside cannot be opened.
void EnsurePrivateFolder(const std::string &folder) {
    std::string partial;
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        partial = folder.substr(0, slash);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0700);
        start = slash + 1;
    }
}

// Writes a neighbour file and renames it over the target, so a reader finds either the old
// contents or the new ones, never a part. The neighbour must be in the same folder, because rename
// does not work across file systems.
bool WritePrivateFile(const std::string &path, const std::string &contents) {
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open counts only for a new file and is narrowed by the umask; this also
    // covers a ".new" file left from before.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted call
    // is repeated, and a result of 0 counts as failure so that the loop cannot spin forever.
    while (ok && done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace vexa::platform

using namespace vexa::platform;

// The options and the access mask are ignored: a handle opened for reading can also be used to set
// values.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    std::string path;
    if (!ResolvePath(hKey, lpSubKey, &path)) return ERROR_INVALID_HANDLE;
    std::string lower = Lower(path);
    Hive hive = Load();
    // A key exists when it, or a key below it, is in the file (or it is a live key).
    bool exists = IsLiveKey(lower) || lower.find('\\') == std::string::npos;
    // The added backslash makes the match end at a whole name, so "...\desk" is not found through
    // "...\desktop". A root, having no backslash in its path, exists even with an empty file.
    for (const auto &[name, key] : hive)
        if (name == lower || name.rfind(lower + "\\", 0) == 0) exists = true;
    if (!exists) return ERROR_FILE_NOT_FOUND;
    auto key = std::make_unique<OpenKey>();
    key->path = path;
    *phkResult = Keys().Insert(std::move(key));
    return *phkResult ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// Gives out a handle without reading or writing the file, so with a valid parent it does not
// matter whether the key is there. The section is first stored by RegSetValueExA.
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, void *, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (!ResolvePath(hKey, lpSubKey, &path)) return ERROR_INVALID_HANDLE;
    if (lpdwDisposition) *lpdwDisposition = 2;  // REG_OPENED_EXISTING_KEY; keys appear when a value is set
    auto key = std::make_unique<OpenKey>();
    key->path = path;
    *phkResult = Keys().Insert(std::move(key));
    return *phkResult ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    OpenKey *key = Keys().Get(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    std::string key_lower = Lower(key->path);
    std::string name_lower = Lower(lpValueName ? lpValueName : "");
    Value value;
    Hive hive = Load();
    auto k = hive.find(key_lower);
    bool found = false;
    if (k != hive.end()) {
        auto v = k->second.values.find(name_lower);
        if (v != k->second.values.end()) {
            value = v->second.second;
            found = true;
        }
    }
    // A live value is asked for only when the file has none, so a stored "RegisteredOwner" takes
    // precedence.
    if (!found && !LiveValue(key_lower, name_lower, &value)) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = value.type;
    // A caller may ask for the type or mere existence without a size, but a data buffer without
    // its size is refused.
    if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value.data.size());
    // A null buffer asks for the size alone. The size of a string includes its terminator, so
    // "abc" needs 4 bytes.
    if (!lpData) {
        *lpcbData = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: the caller learns the needed size and can try again with a larger
    // buffer.
    if (*lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value.data.data(), needed);
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

// Loads the hive, changes one value and writes everything back, so each call costs a full rewrite
// of the file. The handle's key is created here if it is not stored yet.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
    OpenKey *key = Keys().Get(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    Hive hive = Load();
    Key &stored = hive[Lower(key->path)];
    // Set only when empty, so a key keeps the spelling it was first stored with, whatever case a
    // later caller uses.
    if (stored.name.empty()) stored.name = key->path;
    Value value;
    value.type = dwType;
    if (cbData) value.data.assign(lpData, lpData + cbData);
    // Callers may leave the null out of cbData; adding it here means a later query gives back a
    // terminated string.
    if ((dwType == REG_SZ || dwType == REG_EXPAND_SZ) && (value.data.empty() || value.data.back() != 0))
        value.data.push_back(0);
    std::string name = lpValueName ? lpValueName : "";
    stored.values[Lower(name)] = {name, value};
    return Save(hive) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    OpenKey *key = Keys().Get(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    Hive hive = Load();
    auto k = hive.find(Lower(key->path));
    // erase returns how many entries went, so a name that is not there ends here without rewriting
    // the file. A key that loses its last value stays as an empty section and can still be opened.
    if (k == hive.end() || !k->second.values.erase(Lower(lpValueName ? lpValueName : ""))) return ERROR_FILE_NOT_FOUND;
    return Save(hive) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Predefined roots are not in the handle table, so closing one succeeds and does nothing.
    if (RootName(hKey)) return ERROR_SUCCESS;
    return Keys().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
