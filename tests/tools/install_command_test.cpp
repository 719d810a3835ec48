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

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs `vexa ARGS` (or another copy of it) with HOME set and XDG_DATA_HOME unset.
ToolRun Vexa(const std::string &home, const std::string &args, const std::string &tool = VEXA_TOOL_PATH) {
    ToolRun r;
    std::string command = "cd / && HOME='" + home + "' XDG_DATA_HOME= '" + tool + "' " + args + " 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) r.out.append(buffer, n);
        int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

std::string Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

unsigned Mode(const fs::path &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Tree(const fs::path &dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? Read(e.path()) : "<folder>";
    return out;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/vexa-install-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        root = path;
        home = (root / "home").string();
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(root); }

    // A saver executable: the runtime's place is taken by an ELF magic and padding, which is all
    // that install looks at before it loads the saver file behind it.
    std::string MakeSaver(const std::string &file, const char *title, const char *description, bool elf = true) {
        saverfixture::SaverFile saver;
        if (elf) {
            saver.runtime.assign(64, 0);
            std::memcpy(saver.runtime.data(), "\177ELF", 4);
        }
        saver.header = saverfixture::MakeHeader(title);
        std::snprintf(saver.header.description, sizeof saver.header.description, "%s", description);
        saver.AddText("Hello");
        SAVERBYTES bytes = saver.Bytes();
        fs::path path = root / file;
        Write(path, std::string(bytes.begin(), bytes.end()), fs::perms(0755));
        return path.string();
    }
    std::string Data() const { return home + "/.local/share"; }

    fs::path root;
    std::string home;
};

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

TEST_F(Install, EditsTheProgramsListAndUninstallGivesTheOriginalBytesBack) {
    std::string saver = MakeSaver("My Saver.scr", "Fixture Title", "A saver made in a test");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    Write(xfile, kFixture, fs::perms(0600));

    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/my-saver";
    std::string expected = kFixture;
    expected.insert(expected.find("\t\t\t\tsuperquadrics"),
                    "\t\t\t\t\"Fixture Title\"  " + installed + " -root \\n\\\n");
    EXPECT_EQ(Read(xfile), expected);
    EXPECT_EQ(Mode(xfile), 0600u);
    EXPECT_EQ(Read(installed), Read(saver));
    EXPECT_EQ(Mode(installed), 0755u);
    const std::string xml = Data() + "/vexa/xscreensaver/config/my-saver.xml";
    const std::string desktop = Data() + "/applications/screensavers/my-saver.desktop";
    for (const std::string &line : {"installed " + installed, "added to " + xfile.string() + ": ", "wrote " + xml,
                                    "wrote " + desktop, std::string("/usr/share/xscreensaver/config/")})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_TRUE(fs::exists(xml));
    EXPECT_TRUE(fs::exists(desktop));

    // Installing again replaces the files and leaves the list as it is.
    run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Read(xfile), expected);
    EXPECT_NE(run.out.find("already in " + xfile.string()), std::string::npos) << run.out;

    run = Vexa(home, "uninstall my-saver");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Read(xfile), kFixture);
    EXPECT_EQ(Mode(xfile), 0600u);
    for (const std::string &gone : {installed, xml, desktop}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_NE(run.out.find("removed " + gone), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("removed from " + xfile.string()), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(Data() + "/vexa"));

    run = Vexa(home, "uninstall my-saver");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("nothing named my-saver is installed"), std::string::npos) << run.out;
    EXPECT_EQ(Read(xfile), kFixture);
}

TEST_F(Install, CreatesAMissingFileAndKeepsALinkedOneALink) {
    std::string saver = MakeSaver("night.scr", "Night", "Stars");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/night";
    EXPECT_EQ(Read(xfile), "programs:\t\\\n\t\t\"Night\"  " + installed + " -root \\n\\\n\n");
    EXPECT_EQ(Mode(xfile), 0644u);
    // Uninstalling by the saver file's path takes away the file it made.
    run = Vexa(home, "uninstall '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(xfile));

    // A file kept elsewhere and linked in: the target is edited, the link stays.
    fs::path target = root / "dotfiles" / "xscreensaver";
    Write(target, kFixture);
    fs::create_symlink(target, xfile);
    ASSERT_EQ(Vexa(home, "install '" + saver + "'").status, 0);
    EXPECT_TRUE(fs::is_symlink(xfile));
    EXPECT_NE(Read(target).find(installed), std::string::npos);
    ASSERT_EQ(Vexa(home, "uninstall night").status, 0);
    EXPECT_TRUE(fs::is_symlink(xfile));
    EXPECT_EQ(Read(target), kFixture);
}

TEST_F(Install, SettingsDescriptionsCarryTheHeaderTextsEscaped) {
    // Title and description are code page 1252 in the saver file (0x80 is the euro sign).
    std::string saver = MakeSaver("rock.scr", "Rock \"n\" <Roll> & Co \x80", "Line one\r\nLine\ttwo \\ end");
    ToolRun run = Vexa(home, "install '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string installed = Data() + "/vexa/savers/rock";
    EXPECT_EQ(Read(Data() + "/vexa/xscreensaver/config/rock.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
              "<screensaver name=\"rock\" _label=\"Rock &quot;n&quot; &lt;Roll&gt; &amp; Co \u20ac\">\n"
              "  <command arg=\"-root\"/>\n"
              "  <_description>Line one\nLine two \\ end</_description>\n"
              "</screensaver>\n");
    EXPECT_EQ(Read(Data() + "/applications/screensavers/rock.desktop"),
              "[Desktop Entry]\nType=Application\nName=Rock \"n\" <Roll> & Co \u20ac\n"
              "Comment=Line one\\nLine two \\\\ end\nTryExec=" +
                  installed + "\nExec=" + installed + " -root\nCategories=Screensaver;\nNoDisplay=true\n");
    // No quote of the title may end the quoted name of the list entry early.
    EXPECT_NE(Read(fs::path(home) / ".xscreensaver").find("\"Rock 'n' <Roll> & Co \u20ac\"  " + installed + " -root"),
              std::string::npos);
}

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
        home = (root / ("home" + std::to_string(n++))).string();
        fs::create_directories(home);
        std::string saver = MakeSaver(c.file, "T", "D");
        ToolRun run = Vexa(home, "install " + c.options + " '" + saver + "'");
        if (c.name == nullptr) {
            EXPECT_EQ(run.status, 1) << c.file << " " << c.options << "\n" << run.out;
            EXPECT_TRUE(Tree(home).empty()) << c.options;
        } else {
            EXPECT_EQ(run.status, 0) << c.file << "\n" << run.out;
            EXPECT_TRUE(fs::exists(Data() + "/vexa/savers/" + c.name)) << c.name << "\n" << run.out;
            EXPECT_EQ(Vexa(home, std::string("uninstall ") + c.name).status, 0) << c.name;
        }
        EXPECT_FALSE(fs::exists("/pwned"));
        fs::remove(saver);
    }
}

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

TEST_F(Install, RefusesWhatCannotBeInstalledAndWritesNothing) {
    std::string contentonly = MakeSaver("content.scr", "C", "D", false);
    ToolRun run = Vexa(home, "install '" + contentonly + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("not a saver executable"), std::string::npos) << run.out;

    std::string saver = MakeSaver("cut.scr", "C", "D");
    std::string bytes = Read(saver);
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
    EXPECT_NE(run.out.find("--prefix"), std::string::npos) << run.out;
    EXPECT_TRUE(Tree(blank).empty());
    // ... and --prefix puts it elsewhere; only ~/.xscreensaver stays in the home folder.
    std::string prefix = (root / "prefix").string();
    run = Vexa(blank, "install --prefix '" + prefix + "' '" + saver + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(prefix + "/share/vexa/savers/ok"));
    EXPECT_TRUE(fs::exists(prefix + "/share/applications/screensavers/ok.desktop"));
    EXPECT_NE(Read(blank + "/.xscreensaver").find(prefix + "/share/vexa/savers/ok -root"), std::string::npos);
    EXPECT_EQ(Vexa(blank, "uninstall ok").status, 1);
    EXPECT_EQ(Vexa(blank, "uninstall --prefix '" + prefix + "' ok").status, 0);
    EXPECT_FALSE(fs::exists(blank + "/.xscreensaver"));
}

TEST_F(Install, AFailureLaterOnUndoesWhatWasWritten) {
    std::string saver = MakeSaver("late.scr", "Late", "D");
    fs::path xfile = fs::path(home) / ".xscreensaver";
    Write(xfile, kFixture, fs::perms(0640));
    // The desktop entry is written last; a file where its folder should be makes it fail.
    Write(Data() + "/applications", "in the way");
    ToolRun run = Vexa(home, "install '" + saver + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("nothing was installed"), std::string::npos) << run.out;
    EXPECT_EQ(Read(xfile), kFixture);
    EXPECT_EQ(Mode(xfile), 0640u);
    EXPECT_FALSE(fs::exists(Data() + "/vexa"));
}

TEST_F(Install, HelpersBesideTheToolGoBesideTheSaversAndLeaveWithTheLast) {
    // A copy of the tool with a screen lock helper beside it (and the other one missing).
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    std::error_code ec;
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
    EXPECT_NE(run.out.find("note: no vexa-check beside " + bin.string()), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(savers + "/vexa-check"));
    ASSERT_EQ(Vexa(home, "install '" + two + "'", tool).status, 0);

    ASSERT_EQ(Vexa(home, "uninstall one").status, 0);
    EXPECT_TRUE(fs::exists(savers + "/vexa-guard"));
    run = Vexa(home, "uninstall two");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("removed " + savers + "/vexa-guard"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(savers));
}

}  // namespace
