// The edit loop: a manifest played or rendered as it is, started at a chosen item, and played
// again whenever a file it names changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/test_files.h"
#include "support/tool_run.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using vexa::test::RunTool;

std::string Slurp(const fs::path &p) { return vexa::test::ReadFile(p); }

const char *kThreePages = R"([saver]
title = "Three pages"
[[item]]
type = "text"
text = "one"
display = 1
[[item]]
type = "text"
text = "two"
display = 1
[[item]]
type = "text"
text = "three"
display = 1
)";

class EditLoop : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vexa-edit-loop-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The tmp subfolder becomes the player's TMPDIR in the watch test, so that what it leaves
        // behind can be checked apart from the other files.
        fs::create_directories(dir / "tmp");
        std::ofstream(dir / "m.toml") << kThreePages;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &name) { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(EditLoop, TheShowStartsAtTheChosenItem) {
    for (int item : {1, 3}) {
        std::string trace = P("trace-" + std::to_string(item));
        vexa::test::ToolResult r = RunTool("render " + P("m.toml") + " --seconds 0.5 --out " + P("last.png") +
                                           " --trace " + trace + " --start-item " + std::to_string(item));
        ASSERT_EQ(r.status, 0) << r.out;
        std::string events = Slurp(trace);
        // The first page shown is the chosen one (the header, list item 0, shows nothing).
        std::size_t first = events.find("\"tag\": \"TEXT\"");
        ASSERT_NE(first, std::string::npos) << events;
        std::string index = "\"index\": " + std::to_string(item) + ", ";
        // The index text ends exactly where the tag begins, so a match must start its own length
        // before the first TEXT event. For item 3 that is 12 characters earlier; if another page
        // came first, the two positions would differ.
        EXPECT_EQ(events.find(index + "\"tag\": \"TEXT\""), first - index.size()) << events;
    }
    // Item 4 is one past the last page. It is refused with status 2 and the valid range.
    vexa::test::ToolResult past = RunTool("render " + P("m.toml") + " --out " + P("x.png") + " --start-item 4");
    EXPECT_EQ(past.status, 2) << past.out;
    EXPECT_NE(past.out.find("--start-item wants 1 to 3"), std::string::npos) << past.out;
}

// Waits until `file` holds `text`; false after a generous time.
bool WaitFor(const fs::path &file, const std::string &text, std::size_t from = 0) {
    // Polls up to 600 times with 100 ms between, about a minute in all. Only text at or after
    // offset `from` counts, so a caller can skip messages already in the log.
    for (int i = 0; i < 600; i++) {
        std::string now = Slurp(file);
        if (now.size() > from && now.find(text, from) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(EditLoop, WatchRebuildsAndRestartsAndKeepsTheLastGoodShow) {
    if (!vexa::testing::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    vexa::testing::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    std::string log = P("play.log");
    pid_t play = ::fork();
    if (play == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
        // The player's messages go to stderr, which is sent to the log that the parent polls. If
        // this or the exec fails, the child leaves by _exit, so it neither runs the rest of the
        // test nor removes the shared folder.
        FILE *out = std::freopen(log.c_str(), "w", stderr);
        if (out == nullptr) ::_exit(126);
        ::execl(VEXA_TOOL_PATH, VEXA_TOOL_PATH, "play", P("m.toml").c_str(), "--watch", "--window", "320x240",
                nullptr);
        ::_exit(127);
    }
    // A failed fork returns -1, and kill with -1 further down would signal every process the user
    // may signal, so the test must stop here.
    ASSERT_GT(play, 0);
    // The manifest may be edited only once the watch is reported, or the change could come too
    // early to be noticed.
    EXPECT_TRUE(WaitFor(log, "watching 1 files")) << Slurp(log);

    // The added comment changes the file but not the show, so a restart here comes from the edit
    // alone.
    std::ofstream(dir / "m.toml") << kThreePages << "# changed\n";
    EXPECT_TRUE(WaitFor(log, "restarting the show")) << Slurp(log);

    // The log's length before the bad edit is the starting offset for the next wait, so only a
    // message written after this point can satisfy it.
    std::size_t seen = Slurp(log).size();
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = 5\n";
    EXPECT_TRUE(WaitFor(log, "the show goes on with the last saver that built", seen)) << Slurp(log);
    EXPECT_NE(Slurp(log).find("m.toml:2: error: 'title' must be a text"), std::string::npos) << Slurp(log);

    ::kill(play, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(play, &status, 0), play);
    // The player must catch SIGTERM and exit by itself with 128 + 15 = 143. Death by the signal
    // would fail WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << "\n" << Slurp(log);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the built savers are removed";
}

}  // namespace
