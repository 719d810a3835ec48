// `vexa install` and `vexa uninstall` run as a user would, with HOME and the data folder in a
// folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "saverfile/saver_fixture.h"
#include "support/test_files.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = vexa::test::ToolResult;

// The runtime that savers are joined to in these tests: a small stand-in, so that the bytes
// installed can be told exactly (the real one is joined in the convert tests).
const char kRuntime[] = "\177ELF stand-in runtime";
// The process id in the name keeps test programs that run side by side off each other's runtime.
// SetUp writes the file, Vexa hands its path to the tool, and TearDown removes it.
std::string RuntimeFile() { return (fs::temp_directory_path() / ("vexa-install-runtime-" + std::to_string(::getpid()))).string(); }

// Runs `vexa ARGS` (or another copy of it) with HOME set and XDG_DATA_HOME unset.
ToolRun Vexa(const std::string &home, const std::string &args, const std::string &tool = VEXA_TOOL_PATH) {
    // The line goes through a shell, so callers put their own quotes round paths in `args`; the
    // quotes here let `home` hold blanks but not a single quote. The empty XDG_DATA_HOME hides any
    // value of the user's, which leaves the data under HOME, where Data() looks. Starting in /
    // gives relative paths one known place, which the test of names relies on.
    return vexa::test::RunCommand("cd / && HOME='" + home + "' XDG_DATA_HOME= VEXA_SAVER_RUNTIME='" + RuntimeFile() +
                                  "' '" + tool + "' " + args);
}

// `command -v` ends with 0 only when the shell finds the name, so a test can leave out a checker
// that this machine does not have.
bool OnPathTool(const char *tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

using vexa::test::ReadFile;
// Lets the tests pass an fs::path or a plain string alike.
std::string Read(const fs::path &path) { return ReadFile(path); }

// Makes missing parent folders and replaces a file that is already there, its mode included.
void Write(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the mode is changed.
    std::ofstream(path, std::ios::binary) << bytes;
    // Set outright, because a new file's mode would otherwise depend on the umask, and tests
    // compare modes exactly.
    fs::permissions(path, mode);
}

// Gives the permission bits with the set-id and sticky bits, following links. A file that cannot
// be examined gives 0, which equals none of the modes the tests expect.
unsigned Mode(const fs::path &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Tree(const fs::path &dir) {
    std::map<std::string, std::string> out;
    // A missing folder gives the same empty map as an empty one, so `Tree(dir).empty()` holds in
    // both cases.
    if (!fs::exists(dir)) return out;
    // Folders get an entry too, with a marker for their bytes, so even an empty folder left behind
    // makes two trees differ.
    for (const auto &e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? Read(e.path()) : "<folder>";
    return out;
}

// Gives each test a folder of its own with an empty home in it. Tests may point `home` at another
// folder, since Data() and the calls of Vexa read it anew each time.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char path[] = "/tmp/vexa-install-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        root = path;
        home = (root / "home").string();
        fs::create_directories(home);
        // Streaming a char array stops at its terminating null, so the file holds `sizeof kRuntime
        // - 1` bytes, the same ones that MakeSaver puts in front of a saver.
        std::ofstream(RuntimeFile(), std::ios::binary) << kRuntime;
    }
    void TearDown() override {
        fs::remove_all(root);
        // The runtime lies beside `root` in the temporary folder, not in it, so remove_all does
        // not reach it.
        fs::remove(RuntimeFile());
    }

    // A saver: the saver file behind `runtime` (the stand-in runtime by default, or any other
    // program part), and what install makes of it: the same saver file behind the stand-in.
    std::string MakeSaver(const std::string &file, const char *title, const char *description,
                          const std::string &runtime = kRuntime) {
        saverfixture::SaverFile saver;
        // Taken by iterator range, so null bytes inside a program part are kept; an empty string
        // makes a saver file with no program in front.
        saver.runtime.assign(runtime.begin(), runtime.end());
        saver.header = saverfixture::MakeHeader(title);
        // A description longer than the header's field is cut to fit and still ends in a null.
        std::snprintf(saver.header.description, sizeof saver.header.description, "%s", description);
        saver.AddText("Hello");
        SAVERBYTES bytes = saver.Bytes();
        // Only the runtime changes between the two calls of Bytes(), so both results carry the
        // same header and text. The `- 1` drops the literal's terminating null. With the default
        // `runtime` the two results are equal.
        saver.runtime.assign(kRuntime, kRuntime + sizeof kRuntime - 1);
        SAVERBYTES joined = saver.Bytes();
        installed_bytes = std::string(joined.begin(), joined.end());
        // `file` is used as given, blanks and shell characters included, so callers must quote the
        // returned path on a command line.
        fs::path path = root / file;
        Write(path, std::string(bytes.begin(), bytes.end()), fs::perms(0755));
        return path.string();
    }
    // Worked out on each call rather than stored, because some tests change `home` after SetUp.
    std::string Data() const { return home + "/.local/share"; }

    fs::path root;
    std::string home;
    // Overwritten by each call of MakeSaver: a test that makes two savers can compare only the
    // second with it.
    std::string installed_bytes;  // of the last MakeSaver
};

// Five entries in mixed forms: a quoted title, two disabled by a leading `-`, two with a visual
// before the command, and a last one that ends without the `\n\` separator. That last one decides
// where a new entry can go. The uneven tabs and blanks are there to show up any reformatting.
const std::string kFixture =
    "# XScreenSaver Preferences File\n"
    "mode:\t\trandom\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "  \"Qix (solid)\" \tqix -root -solid\t\t\t\t\\n\\\n"
    "-\t\t\t\tlament -root\t\t\t\t    \\n\\\n"
    "  GL:\t\t\t\tgears -root\t\t\t\t    \\n\\\n"
    "- default-n:\t\tattraction -root -points 5\t\\n\\\n"
    "\t\t\t\tsuperquadrics -root\n"
    "\n"
    "pointerPollTime: 0:00:05\n";

// Takes one saver through install, install again, uninstall and uninstall again, comparing the
// whole list file after each step. The file name `My Saver.scr` becomes the installed name
// `my-saver`, while the list shows the title from the header.
TEST_F(Install, EditsTheProgramsListAndUninstallGivesTheOriginalBytesBack) {
    std::string saver = MakeSaver("My Saver.scr", "Fixture Title", "A saver made in a test");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    Write(xfile, kFixture, fs::perms(0600));

    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/my-saver";
    std::string expected = kFixture;
    // The last entry has no separator, so a line put after it would run on from it. Placed before
    // it, the new entry brings its own separator and no old byte has to change.
    expected.insert(expected.find("\t\t\t\tsuperquadrics"),
                    "\t\t\t\t\"Fixture Title\"  " + installed + " -root \\n\\\n");
    EXPECT_EQ(Read(xfile), expected);
    // The list file was private before, and rewriting it must not open it to others.
    EXPECT_EQ(Mode(xfile), 0600u);
    EXPECT_EQ(Read(installed), installed_bytes);
    EXPECT_EQ(Mode(installed), 0755u);
    const std::string desktop = Data() + "/applications/screensavers/my-saver.desktop";
    // The report has to name each path it touched and also give the commands for the other ways of
    // running the saver. The whole output is printed when one of these is missing.
    for (const std::string &line : {"installed " + installed, "added to " + xfile.string() + ": ", "wrote " + desktop,
                                    std::string("/usr/share/xscreensaver/config"), std::string("--only"),
                                    "XSECURELOCK_SAVER=" + installed, std::string("xss-lock -- ") + installed})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_TRUE(fs::exists(desktop));

    // Installing again replaces the files and leaves the list as it is.
    run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    // A second entry for the same path would show the saver twice, and uninstall could no longer
    // be a plain undoing of one install.
    EXPECT_EQ(Read(xfile), expected);
    EXPECT_NE(run.out.find("already in " + xfile.string()), std::string::npos) << run.out;

    run = Vexa(home, "uninstall my-saver");
    ASSERT_EQ(run.status, 0) << run.out;
    // Compared as a whole, so a changed tab or a lost final newline fails as surely as a lost
    // entry.
    EXPECT_EQ(Read(xfile), kFixture);
    EXPECT_EQ(Mode(xfile), 0600u);
    for (const std::string &gone : {installed, desktop}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_NE(run.out.find("removed " + gone), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("removed from " + xfile.string()), std::string::npos) << run.out;
    // Not only the saver but the folders made for it are gone once they are empty.
    EXPECT_FALSE(fs::exists(Data() + "/vexa"));

    // With nothing left to remove the command fails with status 1, and it must not touch the list
    // on the way.
    run = Vexa(home, "uninstall my-saver");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("nothing named my-saver is installed"), std::string::npos) << run.out;
    EXPECT_EQ(Read(xfile), kFixture);
}

// Covers a home without a list file first, then one whose list file is a symbolic link. The same
// saver serves for both, since the first part ends with it uninstalled.
TEST_F(Install, CreatesAMissingFileAndKeepsALinkedOneALink) {
    std::string saver = MakeSaver("night.scr", "Night", "Stars");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/night";
    // The new entry ends in a separator and a continued line, so the blank line after it is needed
    // to close the value.
    EXPECT_EQ(Read(xfile), "programs:\t\\\n\t\t\"Night\"  " + installed + " -root \\n\\\n\n");
    EXPECT_EQ(Mode(xfile), 0644u);
    // Uninstalling by the saver file's path takes away the file it made.
    run = Vexa(home, "uninstall '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    // Nothing but our entry was in the file, so an empty `programs:` list must not stay behind.
    EXPECT_FALSE(fs::exists(xfile));

    // A file kept elsewhere and linked in: the target is edited, the link stays.
    fs::path target = root / "dotfiles" / "xscreensaver";
    Write(target, kFixture);
    fs::create_symlink(target, xfile);
    ASSERT_EQ(Vexa(home, "install '" + saver + "'").status, 0);
    // Renaming a new file over the link's own path would put a plain file there and leave the
    // target in dotfiles unedited. This and the next check rule out both.
    EXPECT_TRUE(fs::is_symlink(xfile));
    EXPECT_NE(Read(target).find(installed), std::string::npos);
    ASSERT_EQ(Vexa(home, "uninstall night").status, 0);
    // The target has content of its own here, so unlike the file made above it stays, and so does
    // the link.
    EXPECT_TRUE(fs::is_symlink(xfile));
    EXPECT_EQ(Read(target), kFixture);
}

// The same title goes into two formats with rules of their own: the desktop entry keeps its double
// quotes, the list entry turns them into single ones.
TEST_F(Install, SettingsDescriptionsCarryTheHeaderTextsEscaped) {
    // Title and description are code page 1252 in the saver file (0x80 is the euro sign).
    std::string saver = MakeSaver("rock.scr", "Rock \"n\" <Roll> & Co \x80", "Line one\r\nLine\ttwo \\ end");
    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/rock";
    // In the comment the CR LF pair becomes one `\n` escape, the tab a blank, and the single
    // backslash two. Byte 0x80 of the title comes out as U+20AC in UTF-8.
    EXPECT_EQ(Read(Data() + "/applications/screensavers/rock.desktop"),
              "[Desktop Entry]\nType=Application\nName=Rock \"n\" <Roll> & Co \u20ac\n"
              "Comment=Line one\\nLine two \\\\ end\nTryExec=" +
                  installed + "\nExec=" + installed +
                  " -root\nStartupNotify=false\nTerminal=false\nCategories=Screensaver;\nOnlyShowIn=XFCE;\n");
    // No quote of the title may end the quoted name of the list entry early.
    EXPECT_NE(Read(fs::path(home) / ".xscreensaver").find("\"Rock 'n' <Roll> & Co \u20ac\"  " + installed + " -root"),
              std::string::npos);
}

// A name taken from the file is made to fit: `Night Sky (v2)!.SCR` loses its ending, goes to lower
// case, has each run of other characters turned into one `-`, and ends as `night-sky-v2`. A name
// given with --name is only checked, so `Upper` is refused rather than lowered. `!!!` leaves no
// characters for a name and is refused too.
TEST_F(Install, NamesAreCheckedOrMadeSafe) {
    struct Case {
        const char *file;
        std::string options;
        const char *name;  // installed as, or nullptr: refused
    } cases[] = {
        {"Night Sky (v2)!.SCR", "", "night-sky-v2"},
        {"$(touch pwned);x.scr", "", "touch-pwned-x"},
        {"a.scr", "--name 'ok-name-2'", "ok-name-2"},
        {"a.scr", "--name 'x;touch pwned'", nullptr},
        {"a.scr", "--name 'Upper'", nullptr},
        {"a.scr", "--name 'a\"b'", nullptr},
        {"a.scr", "--name vexa-guard", nullptr},
        {"a.scr", "--name " + std::string(65, 'a'), nullptr},
        {"!!!.scr", "", nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new home for each case, so that the check for an empty tree after a refusal sees
        // nothing of the cases before it.
        home = (root / ("home" + std::to_string(n++))).string();
        fs::create_directories(home);
        std::string saver = MakeSaver(c.file, "T", "D");
        // The single quotes keep the test's own shell from running the `$(...)` in a file name, so
        // only the handling inside the tool is put to the test.
        ToolRun run = Vexa(home, "install " + c.options + " '" + saver + "'");
        if (c.name == nullptr) {
            EXPECT_EQ(run.status, 1) << c.file << " " << c.options << "\n" << run.out;
            EXPECT_TRUE(Tree(home).empty()) << c.options;
        } else {
            EXPECT_EQ(run.status, 0) << c.file << "\n" << run.out;
            EXPECT_TRUE(fs::exists(Data() + "/vexa/savers/" + c.name)) << c.name << "\n" << run.out;
            EXPECT_EQ(Vexa(home, std::string("uninstall ") + c.name).status, 0) << c.name;
        }
        // Vexa starts in /, so this is where the `touch pwned` in these names would put its file
        // if a shell ran it.
        EXPECT_FALSE(fs::exists("/pwned"));
        fs::remove(saver);
    }
}

// The list file is there beforehand, so the run gets as far as planning an edit of it. Comparing
// trees shows changed bytes as well as new files and folders.
TEST_F(Install, DryRunWritesNothing) {
    std::string saver = MakeSaver("dry.scr", "Dry", "Run");
    Write(fs::path(home) / ".xscreensaver", kFixture);
    auto before = Tree(home);
    ToolRun run = Vexa(home, "install --dry-run '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Tree(home), before);
    for (const char *line : {"would install ", "would add to ", "would write ", "nothing was written"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST_F(Install, AnySaverFileIsInstalledJoinedToThisRuntime) {
    // An old saver's program part, another Linux program, a saver file alone: each goes in
    // behind our runtime, so that the host never runs the program it came with.
    for (const std::string &program : {std::string("MZ\x90\0old windows runtime", 23),
                                       std::string("\177ELF\2\1\1 some other program"), std::string()}) {
        // The first program part is built with its length, 23, because it holds a null byte that
        // would end it early. Each round uses the same name, so the second and third also replace
        // an installed saver.
        std::string saver = MakeSaver("other.scr", "Other", "D", program);
        ToolRun run = Vexa(home, "install '" + saver + "'");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(Read(Data() + "/vexa/savers/other"), installed_bytes);
        EXPECT_NE(run.out.find("carries another program part"), std::string::npos) << run.out;
    }
    // Ours already: installed as it is, without the note.
    std::string ours = MakeSaver("ours.scr", "Ours", "D");
    ToolRun run = Vexa(home, "install '" + ours + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Read(Data() + "/vexa/savers/ours"), Read(ours));
    EXPECT_EQ(run.out.find("carries another program part"), std::string::npos) << run.out;
}

// Refusals must come before the first write: the trees are checked for being empty, which a stray
// new folder would already break.
TEST_F(Install, RefusesWhatCannotBeInstalledAndWritesNothing) {
    ToolRun run;
    std::string saver = MakeSaver("cut.scr", "C", "D");
    std::string bytes = Read(saver);
    // Cutting ten bytes off the end leaves the program part and the header as they were, so it is
    // the incomplete saver file that must be noticed.
    Write(saver, bytes.substr(0, bytes.size() - 10));
    run = Vexa(home, "install '" + saver + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("does not load"), std::string::npos) << run.out;
    EXPECT_EQ(Vexa(home, "install '" + (root / "missing.scr").string() + "'").status, 1);
    EXPECT_TRUE(Tree(home).empty());

    // A blank in the path of the executable cannot go into the command lines unquoted ...
    std::string blank = (root / "my home").string();
    fs::create_directories(blank);
    saver = MakeSaver("ok.scr", "Ok", "D");
    run = Vexa(blank, "install '" + saver + "'");
    EXPECT_EQ(run.status, 1);
    // The message has to name the option that gets round the blank in the home path.
    EXPECT_NE(run.out.find("--prefix"), std::string::npos) << run.out;
    EXPECT_TRUE(Tree(blank).empty());
    // ... and --prefix puts it elsewhere; only ~/.xscreensaver stays in the home folder.
    std::string prefix = (root / "prefix").string();
    run = Vexa(blank, "install --prefix '" + prefix + "' '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(prefix + "/share/vexa/savers/ok"));
    EXPECT_TRUE(fs::exists(prefix + "/share/applications/screensavers/ok.desktop"));
    EXPECT_NE(Read(blank + "/.xscreensaver").find(prefix + "/share/vexa/savers/ok -root"), std::string::npos);
    // Without --prefix the command looks under the home folder, where no saver was installed, so
    // the same prefix has to be given again to uninstall.
    EXPECT_EQ(Vexa(blank, "uninstall ok").status, 1);
    EXPECT_EQ(Vexa(blank, "uninstall --prefix '" + prefix + "' ok").status, 0);
    // Install made this file in the home folder although the rest went to the prefix, so uninstall
    // has to clear it from there.
    EXPECT_FALSE(fs::exists(blank + "/.xscreensaver"));
}

// By the time the last step fails, the saver is installed and the list edited, so both have to be
// taken back.
TEST_F(Install, AFailureLaterOnUndoesWhatWasWritten) {
    std::string saver = MakeSaver("late.scr", "Late", "D");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    // 0640 is neither the mode of a new list file nor the one used in the first test, so it can
    // only come out right by being kept or put back.
    Write(xfile, kFixture, fs::perms(0640));
    // The desktop entry is written last; a file where its folder should be makes it fail.
    Write(Data() + "/applications", "in the way");
    ToolRun run = Vexa(home, "install '" + saver + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("nothing was installed"), std::string::npos) << run.out;
    EXPECT_EQ(Read(xfile), kFixture);
    EXPECT_EQ(Mode(xfile), 0640u);
    // Undoing includes the folders made for the saver, not just the file.
    EXPECT_FALSE(fs::exists(Data() + "/vexa"));
}

// Two savers share one copy of the helper, so it may go only with the second of them.
TEST_F(Install, HelpersBesideTheToolGoBesideTheSaversAndLeaveWithTheLast) {
    // A copy of the tool with a screen lock helper beside it (and the other one missing).
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    std::error_code ec;
    // A hard link needs no second copy of the program but works only within one file system, so a
    // real copy is made when linking fails.
    fs::create_hard_link(VEXA_TOOL_PATH, bin / "vexa", ec);
    if (ec) fs::copy_file(VEXA_TOOL_PATH, bin / "vexa");
    Write(bin / "vexa-guard", "#!/bin/sh\n", fs::perms(0755));
    const std::string tool = (bin / "vexa").string();

    std::string one = MakeSaver("one.scr", "One", "D"), two = MakeSaver("two.scr", "Two", "D");
    ToolRun run = Vexa(home, "install '" + one + "'", tool);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string savers = Data() + "/vexa/savers";
    EXPECT_EQ(Read(savers + "/vexa-guard"), "#!/bin/sh\n");
    EXPECT_EQ(Mode(savers + "/vexa-guard"), 0755u);
    EXPECT_NE(run.out.find("installed " + savers + "/vexa-guard"), std::string::npos) << run.out;
    // A missing helper is worth a note but does not stop the install, which ended with status 0.
    EXPECT_NE(run.out.find("note: no vexa-check beside " + bin.string()), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(savers + "/vexa-check"));
    ASSERT_EQ(Vexa(home, "install '" + two + "'", tool).status, 0);

    // Uninstall runs from the usual tool, not the copy with the helper beside it, so removal
    // cannot depend on finding the helper there.
    ASSERT_EQ(Vexa(home, "uninstall one").status, 0);
    EXPECT_TRUE(fs::exists(savers + "/vexa-guard"));
    run = Vexa(home, "uninstall two");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("removed " + savers + "/vexa-guard"), std::string::npos) << run.out;
    // With the last saver gone the helper must not keep the folder alive.
    EXPECT_FALSE(fs::exists(savers));
}

}  // namespace

namespace {

// `--system` into a staging root: the hosts' own folders, files that were there before left
// byte for byte, and what the hosts' own checkers say of ours.
TEST_F(Install, SystemInstallGoesIntoTheHostsFoldersAndUninstallLeavesOthersAsTheyWere) {
    const fs::path stage = root / "stage";
    // One program in each host's folder, with its description or desktop entry, stands for what a
    // distribution has put there. The same map is what must be left at the end.
    const std::map<std::string, std::string> others = {
        {"usr/libexec/xscreensaver/qix", "hack"},
        {"usr/share/xscreensaver/config/qix.xml", "<screensaver/>"},
        {"usr/lib/mate-screensaver/mate-screensaver/popsquares", "theme"},
        {"usr/share/applications/screensavers/popsquares.desktop", "[Desktop Entry]\n"}};
    for (const auto &[file, bytes] : others) Write(stage / file, bytes);
    // A foreign program part makes the source file differ from `installed_bytes`, so the
    // comparisons below also show that a system install joins the runtime.
    std::string saver = MakeSaver("Old Night.SCR", "Night <Sky>", "Stars & more", std::string("MZ old program"));
    ToolRun run = Vexa(home, "install --system --prefix '" + stage.string() + "' '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;

    const fs::path hack = stage / "usr/libexec/xscreensaver/old-night";
    const fs::path mate = stage / "usr/lib/mate-screensaver/mate-screensaver/old-night";
    const fs::path xml = stage / "usr/share/xscreensaver/config/old-night.xml";
    const fs::path desktop = stage / "usr/share/applications/screensavers/old-night.desktop";
    EXPECT_EQ(Read(hack), installed_bytes);
    EXPECT_EQ(Read(mate), installed_bytes);
    EXPECT_EQ(Mode(hack), 0755u);
    // The staging root is not part of what the hosts run.
    EXPECT_NE(Read(desktop).find("Exec=/usr/lib/mate-screensaver/mate-screensaver/old-night -root\n"),
              std::string::npos)
        << Read(desktop);
    EXPECT_NE(Read(desktop).find("OnlyShowIn=MATE;\n"), std::string::npos);
    // A system install leaves the user's list alone, so the line to add to it is printed instead,
    // again without the staging root.
    EXPECT_NE(run.out.find("\"Night <Sky>\"  /usr/libexec/xscreensaver/old-night -root"), std::string::npos) << run.out;
    const std::string description = Read(xml);
    for (const char *part : {"<screensaver name=\"old-night\" _label=\"Night &lt;Sky&gt;\">", "<command arg=\"-root\"/>",
                             "<select id=\"scale\">", "arg-set=\"--scale integer\"", "arg-set=\"--scale native\"",
                             "<_description>Stars &amp; more</_description>"})
        EXPECT_NE(description.find(part), std::string::npos) << part << "\n" << description;
    // The checkers are optional: where one is not installed its part is left out and the test
    // still passes.
    if (OnPathTool("desktop-file-validate")) {
        const ToolRun check = vexa::test::RunCommand("desktop-file-validate '" + desktop.string() + "'");
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out.find("error"), std::string::npos) << check.out;
    }
    if (OnPathTool("xmllint")) {
        EXPECT_EQ(std::system(("xmllint --noout '" + xml.string() + "'").c_str()), 0);
    }
    EXPECT_TRUE(Tree(home).empty()) << "a system install writes nothing of the user's";

    run = Vexa(home, "uninstall --system --prefix '" + stage.string() + "' old-night");
    ASSERT_EQ(run.status, 0) << run.out;
    std::map<std::string, std::string> left;
    // Only files are compared; `others` lists no folders, so the markers from Tree have to be left
    // out.
    for (const auto &[file, bytes] : Tree(stage))
        if (bytes != "<folder>") left[file] = bytes;
    EXPECT_EQ(left, others);

    // A saver named as one of the hosts' own programs neither replaces nor removes it.
    for (const char *command : {"install --system --name qix", "install --system --name popsquares", "uninstall --system"}) {
        std::string args = std::string(command) + " --prefix '" + stage.string() + "' ";
        // `rfind(x, 0) == 0` asks whether the command starts with x: uninstall takes an installed
        // name, install the path of a saver. `qix` meets a program in the one host's folder and
        // `popsquares` one in the other's, so both are tried.
        args += std::string(command).rfind("uninstall", 0) == 0 ? "qix" : "'" + saver + "'";
        run = Vexa(home, args);
        EXPECT_EQ(run.status, 1) << command << "\n" << run.out;
        EXPECT_NE(run.out.find("is a program of the host's own"), std::string::npos) << run.out;
    }
    // Without this, files found in the first pass would stay in the map and hide that one has
    // since been removed.
    left.clear();
    for (const auto &[file, bytes] : Tree(stage))
        if (bytes != "<folder>") left[file] = bytes;
    EXPECT_EQ(left, others);
}

// --only changes two more settings than a plain install, the mode and the selected entry, and
// uninstall has to undo those along with the list.
TEST_F(Install, OnlyMakesItTheOneSaverAndUninstallPutsTheModeBack) {
    fs::path xfile = fs::path(home) / ".xscreensaver";
    Write(xfile, kFixture);
    std::string saver = MakeSaver("solo.scr", "Solo", "D");
    ToolRun run = Vexa(home, "install --only '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string text = Read(xfile);
    // Ours is the fifth entry of the list (index 4; disabled entries count).
    EXPECT_NE(text.find("mode:\t\tone\n"), std::string::npos) << text;
    // The new entry goes before the last one, which has no separator: qix is 0, lament 1, gears 2,
    // attraction 3 and ours 4.
    EXPECT_NE(text.find("selected:\t4\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("random"), std::string::npos) << text;
    ASSERT_EQ(Vexa(home, "uninstall solo").status, 0);
    // The fixture has no `selected:` line, so the one that --only added must be gone as well as
    // the mode put back.
    EXPECT_EQ(Read(xfile), kFixture);
}

TEST_F(Install, ConvertJoinsOneSaverOrAFolderOfThemAndSaysWhyNot) {
    // The length is given because the program part holds a null byte.
    std::string old = MakeSaver("old.scr", "Old", "D", std::string("MZ\x90\0 old runtime", 17));
    auto convert = [&](const std::string &args) { return Vexa(home, "convert " + args); };
    const fs::path made = root / "new.scr";
    ToolRun run = convert("'" + old + "' -o '" + made.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    // The saver file's bytes behind the runtime, with an end record of their own.
    const std::string bytes = Read(made);
    // Convert and install must make the same bytes of a saver, so the value from MakeSaver serves
    // for both.
    EXPECT_EQ(bytes, installed_bytes);
    EXPECT_EQ(Mode(made), 0755u);
    // Writing the output over its own input would destroy the only original, so this is refused.
    EXPECT_EQ(convert("'" + old + "' -o '" + old + "'").status, 1) << "converting onto the original";

    // A folder with a file that holds no saver: a line for each, and status 1.
    const fs::path in = root / "in", out = root / "out";
    fs::create_directories(in);
    fs::copy_file(old, in / "a.scr");
    // This one is already joined to the runtime, so it has to arrive in the output folder
    // unchanged.
    fs::copy_file(made, in / "b.scr");
    Write(in / "c.txt", "not a saver");
    Write(in / ".hidden", "skipped");
    run = convert("'" + in.string() + "' --out-dir '" + out.string() + "'");
    // One bad file gives the run status 1 but does not stop it: both savers are still written, as
    // checked below.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("converted " + (in / "a.scr").string() + " -> " + (out / "a.scr").string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("b.scr (already a saver of this runtime)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not converted: " + (in / "c.txt").string() + ": does not load: "), std::string::npos)
        << run.out;
    EXPECT_EQ(Read(out / "a.scr"), bytes);
    EXPECT_EQ(Read(out / "b.scr"), bytes);
    EXPECT_FALSE(fs::exists(out / "c.txt"));
    EXPECT_FALSE(fs::exists(out / ".hidden"));
    // Usage errors.
    EXPECT_EQ(convert("'" + old + "'").status, 2);
    // `-o` names a single file and cannot take a folder's worth. Wrong usage gives status 2,
    // unlike the 1 for files that fail.
    EXPECT_EQ(convert("'" + in.string() + "' -o x").status, 2);
}

}  // namespace
