// The man pages and the bash completion against what the programs accept: every option a
// command's --help prints is in the man page and in the completion of that command, and the
// completion offers no option the command does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "support/test_files.h"
#include "support/tool_run.h"

namespace {

std::string ReadSource(const std::string &name) {
    return vexa::test::ReadFile(std::string(VEXA_SOURCE_DIR) + "/" + name);
}

// The options named in a text: "--long" and "-x", each once; --help and -h are left out.
std::set<std::string> OptionsIn(const std::string &text) {
    std::set<std::string> found;
    static const std::regex option(R"((^|[\s,\[|])(--?[a-z][a-z0-9-]*))");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
        std::string name = (*i)[2];
        while (name.back() == '-') name.pop_back();
        if (name != "--help" && name != "-h") found.insert(name);
    }
    return found;
}

// A man page as plain text: "\-" is a minus, font changes are dropped.
std::string ManText(const std::string &page) {
    std::string text = std::regex_replace(ReadSource(page), std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

// The options the completion offers for a command: its `COMMAND) options="..."` line.
std::set<std::string> CompletionOptions(const std::string &script, const std::string &command) {
    std::smatch m;
    const std::regex line("\\n\\s*" + command + R"(\)[^\n]*options="([^"]*)\")");
    if (!std::regex_search(script, m, line)) return {};
    return OptionsIn(" " + m[1].str());
}

// The paragraph of vexa(1) on one command: from its heading to the next heading.
std::string Section(const std::string &man, const std::string &command) {
    const std::size_t start = man.find("\"" + command + " ");
    if (start == std::string::npos) return "";
    const std::size_t end = std::min(man.find("\n.TP\n.B", start), man.find("\n.SH", start));
    return man.substr(start, end - start);
}

bool Mentions(const std::string &text, const std::string &option) {
    const std::regex word("(^|[^a-z0-9-])" + option + "($|[^a-z0-9-])");
    return std::regex_search(text, word);
}

TEST(ManPage, EveryOptionOfEveryCommandIsDocumentedAndCompleted) {
    const std::string man = ManText("docs/man/vexa.1");
    const std::string completion = ReadSource("scripts/completion/vexa.bash");
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(completion.empty());
    struct Command {
        const char *args;        // what --help is asked of
        const char *section;     // the heading of its paragraph in the man page
        const char *completion;  // the completion's case for it
    } commands[] = {
        {"build", "build", "build"},
        {"info", "info", "info"},
        {"extract", "extract", "extract"},
        {"play", "play", "play"},
        {"render", "render", "render"},
        {"script run", "script run", "run"},
        {"script check", "script check", "check"},
        {"convert", "convert", "convert"},
        {"install", "install", "install"},
        {"uninstall", "uninstall", "uninstall"},
        {"password set", "password", ""},
        {"password clear", "password", ""},
    };
    for (const Command &c : commands) {
        vexa::test::ToolResult help = vexa::test::RunTool(std::string(c.args) + " --help");
        ASSERT_EQ(help.status, 0) << c.args << "\n" << help.out;
        const std::string usage = help.out.substr(0, help.out.find("Subcommands:"));
        const std::set<std::string> accepted = OptionsIn(usage);
        const std::string section = Section(man, c.section);
        EXPECT_FALSE(section.empty()) << "vexa(1) has no paragraph on " << c.args;
        for (const std::string &option : accepted)
            EXPECT_TRUE(Mentions(section, option)) << "vexa " << c.args << " " << option << " is not in vexa(1)";
        if (*c.completion == 0) continue;
        const std::set<std::string> completed = CompletionOptions(completion, c.completion);
        EXPECT_EQ(completed, accepted) << "the completion of vexa " << c.args;
    }
}

TEST(ManPage, TheRuntimeOptionsAreDocumented) {
    const std::string man = ManText("docs/man/vexa-saver.6");
    const vexa::test::ToolResult help = vexa::test::RunCommand(std::string(VEXA_SAVER_PATH) + " --help");
    ASSERT_EQ(help.status, 0) << help.out;
    const std::set<std::string> accepted = OptionsIn(help.out);
    EXPECT_FALSE(accepted.empty()) << help.out;
    for (const std::string &option : accepted)
        EXPECT_TRUE(Mentions(man, option)) << "vexa-saver " << option << " is not in vexa-saver(6)";
}

}  // namespace
