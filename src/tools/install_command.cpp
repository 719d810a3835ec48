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
#include <fstream>
#include <iostream>

#include "tools/commands.h"
#include "tools/install_files.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"
#include "tools/saver_conversion.h"
#include "tools/saver_input.h"
#include "tools/xscreensaver_file.h"

namespace vexa::tools {
namespace {

namespace fs = std::filesystem;

// The helper programs of the screen lock, which the runtime looks for beside itself.
const char *const kHelpers[] = {"vexa-guard", "vexa-check"};

struct InstallOptions {
    std::string saver, name, prefix;
    bool system = false, only = false, dryrun = false;
};

struct UninstallOptions {
    std::string target, prefix;
    bool system = false;
};

// One file to write, and the line printed for it: "VERB REST", or in a dry run "would VERB REST".
struct Step {
    std::string path, bytes;
    std::string verb, rest;
    mode_t mode;
};

// Where everything goes. For the user: DATA/vexa/savers and DATA/applications/screensavers;
// with --system: the hosts' own folders under ROOT (/ or --prefix).
struct Places {
    bool system = false;
    std::string home;
    std::string savers;        // the saver executables
    std::string helpers;       // the screen lock's helpers
    std::string config;        // XScreenSaver's settings descriptions ("" for the user: it reads none there)
    std::string mate;          // mate-screensaver's own program folder ("" for the user)
    std::string applications;  // applications/screensavers
    std::string xscreensaver;  // ~/.xscreensaver ("" with --system)
    std::string oldconfig;     // where earlier versions wrote NAME.xml for the user
};

std::string Home() {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

std::string Trimmed(const fs::path &path) {
    std::string d = path.lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// For the user, DATA is DIR/share with --prefix DIR, else $XDG_DATA_HOME (when absolute), else
// ~/.local/share. With --system the root is --prefix DIR (a staging root), else /.
bool FindPlaces(const std::string &prefix, bool system, Places *p, std::string *error) {
    p->system = system;
    if (system) {
        std::string root = prefix.empty() ? "" : Trimmed(fs::absolute(prefix));
        if (root == "/") root = "";
        p->savers = root + "/usr/libexec/xscreensaver";
        p->helpers = root + "/usr/libexec/vexa";
        p->config = root + "/usr/share/xscreensaver/config";
        p->mate = root + "/usr/lib/mate-screensaver/mate-screensaver";
        p->applications = root + "/usr/share/applications/screensavers";
        return true;
    }
    p->home = Home();
    if (p->home.empty()) {
        *error = "cannot tell the home folder (set HOME)";
        return false;
    }
    fs::path data;
    if (!prefix.empty()) {
        data = fs::absolute(prefix) / "share";
    } else if (const char *x = std::getenv("XDG_DATA_HOME"); x != nullptr && x[0] == '/') {
        data = fs::path(x);
    } else {
        data = fs::path(p->home) / ".local" / "share";
    }
    std::string d = Trimmed(data);
    p->savers = p->helpers = d + "/vexa/savers";
    p->applications = d + "/applications/screensavers";
    p->oldconfig = d + "/vexa/xscreensaver/config";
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

// What --only puts into ~/.xscreensaver, and the lines it replaced (kept beside the saver, so
// that uninstall puts them back as they were).
std::string ModeLine() { return "mode:\t\tone\n"; }
std::string SelectedLine(int index) { return "selected:\t" + std::to_string(index) + "\n"; }
std::string ModeStateFile(const Places &p, const std::string &name) {
    return fs::path(p.oldconfig).parent_path().parent_path().string() + "/" + name + ".xscreensaver-mode";
}

// The change of ~/.xscreensaver: our entry in its programs list and, with --only, the mode
// that runs it alone.
bool PlanXScreenSaverEntry(const Places &places, const std::string &name, const std::string &path,
                           const std::string &entry, bool only, std::vector<Step> *steps,
                           std::vector<std::string> *notes, std::string *error) {
    const std::string xfile = ResolvedFile(places.xscreensaver);
    std::string xold;
    struct stat xst;
    bool xexists = ::stat(xfile.c_str(), &xst) == 0;
    if (xexists && (!S_ISREG(xst.st_mode) || !ReadFileBytes(xfile, &xold))) {
        *error = "cannot read " + xfile;
        return false;
    }
    bool changed = false;
    std::string xnew = WithProgram(xold, path, entry, &changed);
    if (only) {
        const std::string mode = ResourceLine(xnew, "mode"), selected = ResourceLine(xnew, "selected");
        const std::string mine = SelectedLine(ProgramIndex(xnew, path));
        if (mode != ModeLine() || selected != mine) {
            // The lines as they were, one per line of the state file ("" when missing).
            std::string state = mode + "\n" + selected;
            steps->push_back({ModeStateFile(places, name), state, "write", ModeStateFile(places, name), 0644});
            xnew = WithResourceLine(WithResourceLine(xnew, "mode", ModeLine()), "selected", mine);
            changed = true;
        }
    }
    if (changed) {
        std::string verb = !xexists ? "create" : xold.find(path) != std::string::npos ? "replace in" : "add to";
        steps->push_back({xfile, xnew, verb, places.xscreensaver + ": " + entry, xexists ? xst.st_mode & 07777 : 0644});
        if (!FindPrograms(xold).found)
            notes->push_back("note: the programs list of " + places.xscreensaver +
                             " is new and holds only this saver; XScreenSaver 6 adds its own hacks to it");
    } else {
        notes->push_back("already in " + places.xscreensaver + ": " + entry);
    }
    return true;
}

// The lines that --only replaced, put back when they are still ours.
std::string WithoutOnlyMode(const std::string &text, int index, const std::string &state) {
    std::size_t cut = state.find("\n\n");
    std::string mode = cut == std::string::npos ? "" : state.substr(0, cut + 1);
    std::string selected = cut == std::string::npos ? state : state.substr(cut + 2);
    if (state.compare(0, 1, "\n") == 0) mode = "", selected = state.substr(1);
    if (ResourceLine(text, "mode") != ModeLine() || ResourceLine(text, "selected") != SelectedLine(index)) return text;
    return WithResourceLine(WithResourceLine(text, "selected", selected), "mode", mode);
}

// True when the file is a saver of ours: it ends in our end record.
bool IsOurSaver(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char tag[4] = {};
    in.seekg(-52, std::ios::end);
    return in && in.read(tag, 4) && std::memcmp(tag, "ENDB", 4) == 0;
}

// The hosts' own folders hold their own programs: a file there of the saver's name that is no
// saver of ours is never replaced or removed.
bool ForeignFileInTheWay(const Places &places, const std::string &name, std::string *which) {
    if (!places.system) return false;
    for (const std::string &folder : {places.savers, places.mate}) {
        const std::string file = folder + "/" + name;
        struct stat st;
        if (::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !IsOurSaver(file))) {
            *which = file;
            return true;
        }
    }
    // Their descriptions and entries likewise: ours name our scaling choice and our program.
    const std::pair<std::string, std::string> texts[] = {
        {places.config + "/" + name + ".xml", "arg-set=\"--scale integer\""},
        {places.applications + "/" + name + ".desktop", "/mate-screensaver/" + name + " -root\n"}};
    for (const auto &[file, mark] : texts) {
        std::string bytes;
        if (::access(file.c_str(), F_OK) == 0 && (!ReadFileBytes(file, &bytes) || bytes.find(mark) == std::string::npos)) {
            *which = file;
            return true;
        }
    }
    return false;
}

// True when a saver of ours other than `name` is still in the savers' folders.
bool AnyOtherSaver(const Places &places, const std::string &name) {
    std::error_code ec;
    for (const std::string &folder : {places.savers, places.mate}) {
        if (folder.empty()) continue;
        for (const fs::directory_entry &e : fs::directory_iterator(folder, ec)) {
            std::string f = e.path().filename().string();
            if (f == name || f == kHelpers[0] || f == kHelpers[1] || !e.is_regular_file(ec)) continue;
            if (!places.system || IsOurSaver(e.path().string())) return true;
        }
    }
    return false;
}

int RunInstall(const InstallOptions &o) {
    // Whatever program part the file carries (an old runtime, another executable, an older build
    // of ours), the saver file is installed joined to this runtime: a saver file behind another
    // program would otherwise run that program.
    std::string runtime, runtimepath, saver, error;
    if (!ReadRuntime(&runtime, &runtimepath, &error)) return Fail("install", error);
    // A manifest is built first, as play and render do, and installed under its own name.
    SaverInput built;
    std::string source = o.saver;
    if (CheckInputFile(o.saver, false, &error) && LooksLikeManifest(o.saver)) {
        if (!built.Open("vexa install", o.saver, &error)) {
            if (error.rfind("vexa install: ", 0) == 0) error.erase(0, 14);
            return Fail("install", error);
        }
        source = built.Path();
    }
    bool same = false;
    LoadedSaver loaded;
    if (!JoinToRuntime(source, runtime, &saver, &same, &error, &loaded)) return Fail("install", error);

    std::string name = o.name;
    if (!name.empty() && !IsSaverName(name))
        return Fail("install", "--name: \"" + EntryTitle(name) +
                                   "\" is not a saver name (1 to 64 of a-z, 0-9 and '-', not starting with '-')");
    if (name.empty()) name = SaverNameFromFile(o.saver);
    if (name.empty()) return Fail("install", "cannot make a saver name from " + o.saver + "; give one with --name");
    if (o.system && o.prefix.empty() && ::geteuid() != 0)
        return Fail("install", "--system writes into the hosts' own folders: run it as root (or stage it with --prefix)");

    if (o.only && o.system) return Fail("install", "--only sets one user's XScreenSaver mode; it goes without --system");
    Places places;
    if (!FindPlaces(o.prefix, o.system, &places, &error)) return Fail("install", error);
    const std::string path = places.savers + "/" + name;
    // What the hosts run: with a staging root, the path the files will have once in place.
    const std::string root = o.system && !o.prefix.empty() ? Trimmed(fs::absolute(o.prefix)) : "";
    auto live = [&](const std::string &p) { return root.empty() || root == "/" ? p : p.substr(root.size()); };
    if (!IsPlainPath(path) || !IsPlainPath(live(path)))
        return Fail("install", "the install path " + path +
                                   " holds characters that a command line would have to quote (blanks, quotes, shell "
                                   "characters); choose another place with --prefix");

    std::string foreign;
    if (ForeignFileInTheWay(places, name, &foreign))
        return Fail("install", foreign + " is a program of the host's own, not a saver of ours; choose another --name");

    std::string title = HeaderText(loaded.head.title, sizeof loaded.head.title, false);
    if (title.empty()) title = name;
    std::string description = HeaderText(loaded.head.description, sizeof loaded.head.description, true);

    // Everything is worked out before the first byte is written.
    std::vector<Step> steps;
    std::vector<std::string> notes, hosts;
    if (!same)
        notes.push_back("note: " + o.saver + " carries another program part; its saver file is installed joined to "
                                             "this runtime (" + runtimepath + ")");
    steps.push_back({path, saver, "install", path, 0755});
    const std::string helpers = HelperFolder();
    for (const char *h : kHelpers) {
        std::string from = helpers + "/" + h, bytes;
        if (!helpers.empty() && IsRegularFile(from) && ReadFileBytes(from, &bytes))
            steps.push_back({places.helpers + "/" + h, bytes, "install", places.helpers + "/" + h, 0755});
        else
            notes.push_back(std::string("note: no ") + h + " beside " + (helpers.empty() ? "vexa" : helpers) +
                            "; the saver runs without it (the screen lock needs it)");
    }

    const std::string entry = "\"" + EntryTitle(title) + "\"  " + live(path) + " -root";
    if (!places.xscreensaver.empty()) {
        std::string failure;
        if (!PlanXScreenSaverEntry(places, name, live(path), entry, o.only, &steps, &notes, &failure))
            return Fail("install", failure);
        hosts.push_back("XScreenSaver: in the programs list of " + places.xscreensaver +
                        (o.only ? " as the one saver (mode: one)"
                                : "; XScreenSaver 6 adds its own hacks to that list, so in random mode ours is one "
                                  "among them: `vexa install --only` makes it the one saver, or disable the others in "
                                  "xscreensaver-settings to keep a chosen few"));
        hosts.push_back("XScreenSaver: its settings program reads saver descriptions only from "
                        "/usr/share/xscreensaver/config; `vexa install --system` puts one there");
        // For the hosts that read desktop entries from the user's data folder (not
        // mate-screensaver, which runs programs of its own folder only: it needs --system).
        const std::string desktop = places.applications + "/" + name + ".desktop";
        steps.push_back({desktop, DesktopEntry(title, description, path, "XFCE;"), "write", desktop, 0644});
        hosts.push_back("mate-screensaver: runs only savers of its own folder; `vexa install --system` puts it there");
    } else {
        const std::string xml = places.config + "/" + name + ".xml";
        steps.push_back({xml, HackDescription(name, title, description), "write", xml, 0644});
        hosts.push_back("XScreenSaver: the saver is in its hack folder; each user adds this line to the programs "
                        "list of ~/.xscreensaver (or runs `vexa install` for a copy of their own): " + entry);
        const std::string mate = places.mate + "/" + name;
        steps.push_back({mate, saver, "install", mate, 0755});
        const std::string desktop = places.applications + "/" + name + ".desktop";
        steps.push_back({desktop, DesktopEntry(title, description, live(mate), "MATE;"), "write", desktop, 0644});
        hosts.push_back("mate-screensaver: listed by its title in mate-screensaver-preferences");
    }
    hosts.push_back("xsecurelock: XSECURELOCK_SAVER=" + live(path) + " xsecurelock");
    if (!places.xscreensaver.empty())
        hosts.push_back("xsecurelock: XSECURELOCK_SAVER=saver_xscreensaver XSECURELOCK_XSCREENSAVER_PATH=/ xsecurelock "
                        "runs the entries of ~/.xscreensaver that name a full path, ours among them");
    hosts.push_back("xss-lock: xset s 600; xss-lock -- " + live(path) + " s (full screen; it locks when a "
                                                                         "password is set with `vexa password set`)");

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
    for (const std::string &h : hosts) std::cout << h << "\n";
    return 0;
}

int RunUninstall(const UninstallOptions &o) {
    // A saver file need not exist any more: its name says what to remove. A folder is no saver.
    if (!IsSaverName(o.target) && fs::is_directory(o.target))
        return Fail("uninstall", o.target + ": is a folder, not a saver name or saver file");
    std::string name = IsSaverName(o.target) ? o.target : SaverNameFromFile(o.target);
    if (name.empty())
        return Fail("uninstall", "\"" + EntryTitle(o.target) + "\" is neither a saver name nor a saver file");
    if (o.system && o.prefix.empty() && ::geteuid() != 0) return Fail("uninstall", "--system needs root");
    Places places;
    std::string error;
    if (!FindPlaces(o.prefix, o.system, &places, &error)) return Fail("uninstall", error);
    const std::string path = places.savers + "/" + name;
    const std::string root = o.system && !o.prefix.empty() ? Trimmed(fs::absolute(o.prefix)) : "";
    const std::string livepath = root.empty() || root == "/" ? path : path.substr(root.size());

    std::string foreign;
    if (ForeignFileInTheWay(places, name, &foreign))
        return Fail("uninstall", foreign + " is a program of the host's own, not a saver of ours; nothing was removed");

    FileTransaction t;
    std::vector<std::string> lines, notes;
    bool removed = false;
    // Only what install made: a file of that name that is not one of ours stays.
    auto remove = [&](const std::string &file, bool quiet) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0) {
            if (!quiet) notes.push_back("note: " + file + " was not there");
            return true;
        }
        if (!t.Remove(file, &error)) return false;
        lines.push_back("removed " + file);
        removed = true;
        return true;
    };
    bool ok = remove(path, false) && remove(places.applications + "/" + name + ".desktop", false);
    if (ok && !places.config.empty()) ok = remove(places.config + "/" + name + ".xml", false);
    if (ok && !places.mate.empty()) ok = remove(places.mate + "/" + name, false);
    if (ok && !places.oldconfig.empty()) ok = remove(places.oldconfig + "/" + name + ".xml", true);
    // Read before it goes: the mode lines that --only replaced.
    std::string modestate;
    if (!places.system) ReadFileBytes(ModeStateFile(places, name), &modestate);
    if (ok && !places.system) ok = remove(ModeStateFile(places, name), true);
    if (!ok) {
        t.Rollback();
        return Fail("uninstall", error + " (nothing was removed)");
    }

    if (!places.xscreensaver.empty()) {
        const std::string xfile = ResolvedFile(places.xscreensaver);
        std::string xold;
        struct stat xst;
        if (::stat(xfile.c_str(), &xst) == 0 && S_ISREG(xst.st_mode) && ReadFileBytes(xfile, &xold)) {
            bool had = false;
            std::string xnew = modestate.empty() ? xold : WithoutOnlyMode(xold, ProgramIndex(xold, livepath), modestate);
            xnew = WithoutProgram(xnew, livepath, &had);
            if (had) {
                // A file that is left empty goes, unless a link points to it.
                bool done = xnew.empty() && xfile == places.xscreensaver
                                ? t.Remove(xfile, &error)
                                : t.Write(xfile, xnew, xst.st_mode & 07777, &error);
                if (!done) {
                    t.Rollback();
                    return Fail("uninstall", error + " (nothing was removed)");
                }
                lines.push_back("removed from " + places.xscreensaver + ": the entry of " + livepath);
                removed = true;
            } else {
                notes.push_back("note: " + places.xscreensaver + " has no entry of " + livepath);
            }
        }
    }
    if (!removed) {
        t.Rollback();
        return Fail("uninstall", "nothing named " + name + " is installed");
    }

    // The helpers go with the last saver of ours: for the user, the last one in their folder;
    // in the system folders, the last one that runs our runtime.
    if (!AnyOtherSaver(places, name)) {
        for (const char *h : kHelpers) {
            std::string file = places.helpers + "/" + h;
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
    std::vector<fs::path> folders;
    if (places.system) {
        folders = {fs::path(places.helpers)};
    } else {
        fs::path vexa = fs::path(places.savers).parent_path();
        folders = {vexa / "savers", vexa / "xscreensaver" / "config", vexa / "xscreensaver", vexa,
                   fs::path(places.applications)};
    }
    for (const fs::path &f : folders) ::rmdir(f.c_str());
    for (const std::string &l : lines) std::cout << l << "\n";
    for (const std::string &n : notes) std::cout << n << "\n";
    return 0;
}

}  // namespace

void RegisterInstallCommands(CLI::App &app) {
    auto install = std::make_shared<InstallOptions>();
    CLI::App *i = app.add_subcommand("install", "install a saver for the screen saver hosts (any file with a saver "
                                                "file in it: it is joined to this runtime)");
    i->add_option("saver", install->saver, "a saver: ours, or an old one (.SCR)")->required();
    i->add_option("--name", install->name, "the saver's name (a-z, 0-9, '-'); default: from the file name");
    i->add_flag("--system", install->system, "for every user, into the hosts' own folders (as root)");
    i->add_option("--prefix", install->prefix,
                  "for the user: install under DIR/share; with --system: under the staging root DIR");
    i->add_flag("--only", install->only, "make it XScreenSaver's one saver (mode: one)");
    i->add_flag("--dry-run", install->dryrun, "print what would be done, write nothing");
    i->callback([install] { ExitWith(RunInstall(*install)); });

    auto uninstall = std::make_shared<UninstallOptions>();
    CLI::App *u = app.add_subcommand("uninstall", "remove an installed saver");
    u->add_option("saver", uninstall->target, "the saver's name, or the saver file it was installed from")->required();
    u->add_flag("--system", uninstall->system, "the saver installed with --system");
    u->add_option("--prefix", uninstall->prefix, "the --prefix it was installed with");
    u->callback([uninstall] { ExitWith(RunUninstall(*uninstall)); });
}

}  // namespace vexa::tools
