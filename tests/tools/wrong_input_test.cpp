// Every command given what it cannot use: a missing file, a folder, an empty file, a file that
// is no saver, a saver where a manifest is wanted and a manifest where only a saver will do.
// Each says what is wrong, naming the file, and exits with status 1; a wrong command line exits
// with status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using vexa::test::RunTool;

// Holds the folder of inputs that the tests share. The files are made once, before the first test,
// and removed after the last, so a test must leave them as they are. P turns a file's name into
// its full path for a command line, and Run starts the tool with a home inside the same folder, so
// whatever is installed or set disappears with it.
class WrongInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process number keeps test runs going on at the same time apart; the folder is
        // cleared first in case an earlier process had the same number.
        dir = fs::temp_directory_path() / ("vexa-wrong-input-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        // Opening the stream creates the file, and nothing is written, so it stays at 0 bytes.
        std::ofstream(dir / "empty.scr").flush();
        std::ofstream(dir / "notes.txt") << "not a saver at all, just some words of text\n";
        std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"From a manifest\"\n[[item]]\ntype = \"text\"\ntext = \"hi\"\n";
        std::ofstream(dir / "bad.toml") << "[saver]\ntitle = 3\n";
        // 300 characters, over the limit of 255 for a password.
        std::ofstream(dir / "long.txt") << std::string(300, 'x') << "\n";
        // The real saver comes from the tool itself, so m.toml has to be written first. The case
        // that hands a.scr to build as a manifest depends on it.
        RunTool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static std::string P(const std::string &name) { return (dir / name).string(); }
    // A private home and settings, so that install and password touch nothing of the user's.
    static vexa::test::ToolResult Run(const std::string &args) {
        // The second argument sets the environment: settings go to home/config and data to
        // home/data, where the install test looks for the saver.
        return RunTool(
            args, "HOME=" + P("home") + " XDG_CONFIG_HOME=" + P("home/config") + " XDG_DATA_HOME=" + P("home/data"));
    }
    static fs::path dir;
};
// A static member needs this definition outside the class; it stays empty until SetUpTestSuite
// sets it.
fs::path WrongInput::dir;

struct Case {
    // OUT, where present, marks the place of the output path.
    const char *command;  // with FILE where the input goes
    // A name inside the shared folder; the output must contain it as well as the message.
    const char *input;
    const char *message;  // part of what the tool says, after the input's path
};

TEST_F(WrongInput, EveryCommandNamesTheFaultAndFails) {
    const Case cases[] = {
        {"info FILE", "missing.scr", ": no such file"},
        {"info FILE", "folder", ": is a folder"},
        {"info FILE", "empty.scr", ": the file is empty"},
        {"info FILE", "notes.txt", ": does not load: "},
        {"info FILE", "notes.txt", "it is no saver file"},
        {"info FILE", "bad.toml", "bad.toml:2: error: 'title' must be a text"},
        {"extract FILE OUT", "missing.scr", ": no such file"},
        {"extract FILE OUT", "folder", ": is a folder"},
        {"extract FILE OUT", "empty.scr", ": the file is empty"},
        {"extract FILE OUT", "notes.txt", ": does not load: "},
        {"play FILE", "missing.scr", ": no such file"},
        {"play FILE", "folder", ": is a folder"},
        {"play FILE", "empty.scr", ": the file is empty"},
        {"play FILE", "notes.txt", ": does not load: "},
        {"play FILE", "bad.toml", "bad.toml:2: error:"},
        {"render FILE --out OUT.png", "missing.scr", ": no such file"},
        {"render FILE --out OUT.png", "folder", ": is a folder"},
        {"render FILE --out OUT.png", "empty.scr", ": the file is empty"},
        {"render FILE --out OUT.png", "notes.txt", ": does not load: "},
        {"build FILE -o OUT", "missing.toml", ": no such file"},
        {"build FILE -o OUT", "folder", ": is a folder"},
        {"build FILE -o OUT", "empty.scr", "needs a [saver] table"},
        {"build FILE -o OUT", "a.scr", " is a saver file, not a manifest"},
        {"script run FILE", "missing.txt", ": no such file"},
        {"script run FILE", "folder", ": is a folder"},
        {"install FILE --dry-run", "missing.scr", ": no such file"},
        {"install FILE --dry-run", "folder", ": is a folder"},
        {"install FILE --dry-run", "empty.scr", ": the file is empty"},
        {"install FILE --dry-run", "notes.txt", ": does not load: "},
        {"install FILE --dry-run", "notes.txt", "it is no saver file"},
        {"install FILE --dry-run", "bad.toml", "bad.toml:2: error: 'title' must be a text"},
        {"uninstall FILE", "folder", ": is a folder"},
        {"convert FILE -o OUT", "missing.scr", ": no such file"},
        {"convert FILE -o OUT", "empty.scr", ": the file is empty"},
        {"convert FILE -o OUT", "notes.txt", ": does not load: "},
        {"convert FILE -o OUT", "m.toml", ": is a manifest, not a saver"},
    };
    for (const Case &c : cases) {
        std::string args = c.command;
        // Only the first FILE is replaced, and it must be there: without it find gives npos and
        // replace throws.
        args.replace(args.find("FILE"), 4, P(c.input));
        // Optional, since info, play and others write no output. Just the three letters are
        // replaced, so OUT.png becomes out.png.
        if (std::size_t out = args.find("OUT"); out != std::string::npos) args.replace(out, 3, P("out"));
        vexa::test::ToolResult r = Run(args);
        EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.input), std::string::npos) << args << ": the input is named\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << args << "\n" << r.out;
        // A byte offset means something only when a file was read as a saver and did not load; for
        // a missing file, a folder or a manifest it must not appear.
        if (r.out.find("does not load") == std::string::npos) {
            EXPECT_EQ(r.out.find("byte offset"), std::string::npos) << args << "\n" << r.out;
        }
    }
    // Cases share this path and nothing clears it between them, so one look at the end covers
    // every command that was given it.
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing written for a wrong input";
}

TEST_F(WrongInput, AManifestIsBuiltWhereASaverIsWanted) {
    // info and render take the manifest directly; the title in the output shows that its content
    // was used.
    vexa::test::ToolResult info = RunTool("info " + P("m.toml"));
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("\"From a manifest\""), std::string::npos) << info.out;
    vexa::test::ToolResult render = RunTool("render " + P("m.toml") + " --seconds 1 --out " + P("m.png"));
    EXPECT_EQ(render.status, 0) << render.out;
    EXPECT_TRUE(fs::exists(dir / "m.png"));
    // Installed under the manifest's own name, as the saver it builds.
    vexa::test::ToolResult install = Run("install " + P("m.toml"));
    EXPECT_EQ(install.status, 0) << install.out;
    // The installed saver is m, from m.toml without its ending, below the data folder that Run
    // sets. Reading it by its full path shows that it loads and carries the manifest's title.
    vexa::test::ToolResult shown = RunTool("info " + P("home/data/vexa/savers/m"));
    EXPECT_EQ(shown.status, 0) << install.out << shown.out;
    EXPECT_NE(shown.out.find("\"From a manifest\""), std::string::npos) << shown.out;
    // Uninstall is given the manifest again, not the installed file, and must arrive at the same
    // name m. It has to come after the check above, which needs the saver in place.
    EXPECT_EQ(Run("uninstall " + P("m.toml")).status, 0);
    EXPECT_FALSE(fs::exists(dir / "home/data/vexa/savers/m"));
}

TEST_F(WrongInput, CommandLineFaultsAreUsageErrors) {
    // The status is part of each case because not all are usage errors: --version and --help
    // succeed with 0, and a well-formed password command with unusable input gives 1. The
    // redirections supply that input: /dev/null holds no password and long.txt one that is too
    // long.
    struct Usage {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"script frobnicate x", 2, "unknown command 'frobnicate'"},
        {"", 2, "a command is needed"},
        {"info", 2, "file is required"},
        {"info --no-such-flag x", 2, "--no-such-flag"},
        {"info a b", 2, "not expected"},
        {"--version", 0, "vexa 0."},
        {"--help", 0, "Subcommands:"},
        {"password", 2, "vexa password: a command is needed (set, clear)"},
        {"password set extra", 2, "not expected"},
        {"password set < /dev/null", 1, "no password given"},
        {"password set < " + P("long.txt"), 1, "a password has at most 255 characters"},
        {"convert " + P("folder") + " -o " + P("out"), 2, "use --out-dir"},
        {"install", 2, "saver is required"},
    };
    for (const Usage &c : cases) {
        // Through Run, because the password and install commands would otherwise work on the
        // user's own settings.
        vexa::test::ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

}  // namespace
