// `vexa install SAVER [--name NAME] [--prefix DIR] [--dry-run]` and `vexa uninstall NAME|SAVER`:
// put a saver executable where the user's screen saver hosts find it (the X screen saver
// daemon's `programs:` list and its settings description, and the desktop entry that the
// xfce and MATE savers read), and take it away again.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/commands.h"
#include "tools/install_files.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"
#include "tools/xscreensaver_file.h"

namespace vexa::tools {
namespace {

namespace fs = std::filesystem;

// The helper programs of the screen lock, which the runtime looks for beside itself.
const char *const kHelpers[] = {"vexa-guard", "vexa-check"};

struct InstallOptions {
    std::string saver, name, prefix;
    bool dryrun = false;
};

struct UninstallOptions {
    std::string target, prefix;
};

// Where everything goes for this user.
struct Places {
    std::string home;
    std::string savers;        // DATA/vexa/savers
    std::string config;        // DATA/vexa/xscreensaver/config
    std::string applications;  // DATA/applications/screensavers
    std::string xscreensaver;  // ~/.xscreensaver
};

std::string Home() {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

// DATA is DIR/share with --prefix DIR, else $XDG_DATA_HOME (when absolute), else ~/.local/share.
bool FindPlaces(const std::string &prefix, Places *p, std::string *error) {
    p->home = Home();
    if (p->home.empty()) {
        *error = "cannot tell the home folder (set HOME)";
        return false;
    }
    fs::path data;
    if (!prefix.empty()) {
        data = fs::absolute(prefix).lexically_normal() / "share";
    } else if (const char *x = std::getenv("XDG_DATA_HOME"); x != nullptr && x[0] == '/') {
        data = fs::path(x).lexically_normal();
    } else {
        data = fs::path(p->home) / ".local" / "share";
    }
    std::string d = data.string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    p->savers = d + "/vexa/savers";
    p->config = d + "/vexa/xscreensaver/config";
    p->applications = d + "/applications/screensavers";
    p->xscreensaver = p->home + "/.xscreensaver";
    return true;
}

// The file to edit for ~/.xscreensaver: the target of a symbolic link, so that the link stays.
std::string ResolvedFile(const std::string &path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

// A fixed-size text field of the header, without its padding and without control characters
// other than line breaks (a CR LF pair counts as one), as UTF-8.
std::string HeaderText(const char *field, std::size_t size, bool multiline) {
    std::string raw(field, strnlen(field, size)), clean;
    for (std::size_t i = 0; i < raw.size(); i++) {
        unsigned char c = (unsigned char)raw[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') i++;
            clean += multiline ? '\n' : ' ';
        } else if (c == '\t') {
            clean += ' ';
        } else if (c >= 0x20 && c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) {
            clean += (char)c;
        }
    }
    std::size_t a = clean.find_first_not_of(" \n"), b = clean.find_last_not_of(" \n");
    return a == std::string::npos ? "" : Cp1252ToUtf8(clean.substr(a, b - a + 1));
}

std::string HelperFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "" : self.parent_path().string();
}

bool IsRegularFile(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Fail(const char *command, const std::string &message) {
    std::cerr << "vexa " << command << ": " << message << "\n";
    return 1;
}

// "install" -> "installed", "add to" -> "added to".
std::string Past(const std::string &verb) {
    std::size_t blank = verb.find(' ');
    std::string word = verb.substr(0, blank), rest = blank == std::string::npos ? "" : verb.substr(blank);
    if (word == "write") return "wrote" + rest;
    if (word == "add") return "added" + rest;
    return word + (word.back() == 'e' ? "d" : "ed") + rest;
}

int RunInstall(const InstallOptions &o) {
    std::string saver;
    if (!IsRegularFile(o.saver) || !ReadFileBytes(o.saver, &saver))
        return Fail("install",
                    "cannot read " + o.saver + ": " + (IsRegularFile(o.saver) ? std::strerror(errno) : "not a file"));
    if (saver.compare(0, 4, "\177ELF") != 0)
        return Fail("install", o.saver +
                                   " is not a saver executable (`vexa build` makes one; a saver file made with "
                                   "--content-only cannot run by itself)");
    LoadedSaver loaded;
    std::string error;
    if (!LoadSaver(o.saver, &loaded, &error)) return Fail("install", error);
    if (!loaded.ok || !loaded.hasheader)
        return Fail("install", o.saver + ": does not load: " + (loaded.ok ? "no header" : loaded.reason) +
                                   " at byte offset " + std::to_string(loaded.offset));

    std::string name = o.name;
    if (!name.empty() && !IsSaverName(name))
        return Fail("install", "--name: \"" + EntryTitle(name) +
                                   "\" is not a saver name (1 to 64 of a-z, 0-9 and '-', not starting with '-')");
    if (name.empty()) name = SaverNameFromFile(o.saver);
    if (name.empty()) return Fail("install", "cannot make a saver name from " + o.saver + "; give one with --name");

    Places places;
    if (!FindPlaces(o.prefix, &places, &error)) return Fail("install", error);
    const std::string path = places.savers + "/" + name;
    if (!IsPlainPath(path))
        return Fail("install", "the install path " + path +
                                   " holds characters that a command line would have to quote (blanks, quotes, shell "
                                   "characters); choose another place with --prefix");

    std::string title = HeaderText(loaded.head.title, sizeof loaded.head.title, false);
    if (title.empty()) title = name;
    std::string description = HeaderText(loaded.head.description, sizeof loaded.head.description, true);

    // Everything is worked out before the first byte is written.
    struct Step {
        std::string path, bytes;
        std::string verb, rest;  // the line printed: "VERB REST", or in a dry run "would VERB REST"
        mode_t mode;
    };
    std::vector<Step> steps;
    std::vector<std::string> notes;
    steps.push_back({path, saver, "install", path, 0755});
    const std::string helpers = HelperFolder();
    for (const char *h : kHelpers) {
        std::string from = helpers + "/" + h, bytes;
        if (!helpers.empty() && IsRegularFile(from) && ReadFileBytes(from, &bytes))
            steps.push_back({places.savers + "/" + h, bytes, "install", places.savers + "/" + h, 0755});
        else
            notes.push_back(std::string("note: no ") + h + " beside " + (helpers.empty() ? "vexa" : helpers) +
                            "; the saver runs without it (the screen lock needs it)");
    }

    const std::string xfile = ResolvedFile(places.xscreensaver);
    std::string xold;
    struct stat xst;
    bool xexists = ::stat(xfile.c_str(), &xst) == 0;
    if (xexists && (!S_ISREG(xst.st_mode) || !ReadFileBytes(xfile, &xold)))
        return Fail("install", "cannot read " + xfile);
    const std::string entry = "\"" + EntryTitle(title) + "\"  " + path + " -root";
    bool changed = false;
    std::string xnew = WithProgram(xold, path, entry, &changed);
    if (changed) {
        std::string verb = !xexists ? "create" : xold.find(path) != std::string::npos ? "replace in" : "add to";
        steps.push_back({xfile, xnew, verb, places.xscreensaver + ": " + entry, xexists ? xst.st_mode & 07777 : 0644});
        if (!FindPrograms(xold).found)
            notes.push_back("note: the programs list of " + places.xscreensaver +
                            " is new and holds only this saver; XScreenSaver offers no other saver while it is there");
    } else {
        notes.push_back("already in " + places.xscreensaver + ": " + entry);
    }

    const std::string xml = places.config + "/" + name + ".xml";
    steps.push_back({xml, HackDescription(name, title, description), "write",
                     xml + " (to show it to XScreenSaver's settings program, an administrator copies it to "
                           "/usr/share/xscreensaver/config/)",
                     0644});
    const std::string desktop = places.applications + "/" + name + ".desktop";
    steps.push_back({desktop, DesktopEntry(title, description, path), "write", desktop, 0644});

    if (o.dryrun) {
        for (const Step &s : steps) std::cout << "would " << s.verb << " " << s.rest << "\n";
        for (const std::string &n : notes) std::cout << n << "\n";
        std::cout << "dry run: nothing was written\n";
        return 0;
    }
    FileTransaction t;
    for (const Step &s : steps) {
        if (!t.Write(s.path, s.bytes, s.mode, &error)) {
            t.Rollback();
            return Fail("install", error + " (nothing was installed)");
        }
    }
    t.Commit();
    for (const Step &s : steps) std::cout << Past(s.verb) << " " << s.rest << "\n";
    for (const std::string &n : notes) std::cout << n << "\n";
    return 0;
}

int RunUninstall(const UninstallOptions &o) {
    std::string name = IsSaverName(o.target) ? o.target : SaverNameFromFile(o.target);
    if (name.empty())
        return Fail("uninstall", "\"" + EntryTitle(o.target) + "\" is neither a saver name nor a saver file");
    Places places;
    std::string error;
    if (!FindPlaces(o.prefix, &places, &error)) return Fail("uninstall", error);
    const std::string path = places.savers + "/" + name;

    FileTransaction t;
    std::vector<std::string> lines, notes;
    bool removed = false;
    auto remove = [&](const std::string &file) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0) {
            notes.push_back("note: " + file + " was not there");
            return true;
        }
        if (!t.Remove(file, &error)) return false;
        lines.push_back("removed " + file);
        removed = true;
        return true;
    };
    if (!remove(path) || !remove(places.config + "/" + name + ".xml") ||
        !remove(places.applications + "/" + name + ".desktop")) {
        t.Rollback();
        return Fail("uninstall", error + " (nothing was removed)");
    }

    const std::string xfile = ResolvedFile(places.xscreensaver);
    std::string xold;
    struct stat xst;
    if (::stat(xfile.c_str(), &xst) == 0 && S_ISREG(xst.st_mode) && ReadFileBytes(xfile, &xold)) {
        bool had = false;
        std::string xnew = WithoutProgram(xold, path, &had);
        if (had) {
            // A file that is left empty goes, unless a link points to it.
            bool ok = xnew.empty() && xfile == places.xscreensaver ? t.Remove(xfile, &error)
                                                                   : t.Write(xfile, xnew, xst.st_mode & 07777, &error);
            if (!ok) {
                t.Rollback();
                return Fail("uninstall", error + " (nothing was removed)");
            }
            lines.push_back("removed from " + places.xscreensaver + ": the entry of " + path);
            removed = true;
        } else {
            notes.push_back("note: " + places.xscreensaver + " has no entry of " + path);
        }
    }
    if (!removed) {
        t.Rollback();
        return Fail("uninstall", "nothing named " + name + " is installed");
    }

    // The helpers go with the last saver beside them.
    bool others = false;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(places.savers, ec)) {
        std::string f = e.path().filename().string();
        if (f != kHelpers[0] && f != kHelpers[1]) others = true;
    }
    if (!others && !ec) {
        for (const char *h : kHelpers) {
            std::string file = places.savers + "/" + h;
            if (::access(file.c_str(), F_OK) != 0) continue;
            if (!t.Remove(file, &error)) {
                t.Rollback();
                return Fail("uninstall", error + " (nothing was removed)");
            }
            lines.push_back("removed " + file);
        }
    }
    t.Commit();
    // Folders of ours that are empty now (rmdir leaves any other alone).
    fs::path vexa = fs::path(places.savers).parent_path();
    for (const fs::path &f : {vexa / "savers", vexa / "xscreensaver" / "config", vexa / "xscreensaver", vexa,
                              fs::path(places.applications)})
        ::rmdir(f.c_str());
    for (const std::string &l : lines) std::cout << l << "\n";
    for (const std::string &n : notes) std::cout << n << "\n";
    return 0;
}

}  // namespace

void RegisterInstallCommands(CLI::App &app) {
    auto install = std::make_shared<InstallOptions>();
    CLI::App *i = app.add_subcommand("install", "install a saver executable for this user's screen saver hosts");
    i->add_option("saver", install->saver, "a saver executable (`vexa build` makes one)")->required();
    i->add_option("--name", install->name, "the saver's name (a-z, 0-9, '-'); default: from the file name");
    i->add_option("--prefix", install->prefix, "install under DIR/share instead of the user's data folder");
    i->add_flag("--dry-run", install->dryrun, "print what would be done, write nothing");
    i->callback([install] { ExitWith(RunInstall(*install)); });

    auto uninstall = std::make_shared<UninstallOptions>();
    CLI::App *u = app.add_subcommand("uninstall", "remove an installed saver");
    u->add_option("saver", uninstall->target, "the saver's name, or the saver file it was installed from")->required();
    u->add_option("--prefix", uninstall->prefix, "the --prefix it was installed with");
    u->callback([uninstall] { ExitWith(RunUninstall(*uninstall)); });
}

}  // namespace vexa::tools
