// `vexa`: the tools that build, inspect, extract, play and render savers and check scripts.
//
// Exit status of every command: 0 success, 1 the job failed, 2 the command line was wrong.
#include <cstring>
#include <iostream>
#include <string>

#include "tools/commands.h"

namespace {

constexpr int kUsageError = 2;

// An unknown or missing command word, found before the parser reports it in its own terms: the deepest
// command that takes subcommands, given a word that names none of them.
bool UnknownCommand(CLI::App &app, int argc, char **argv) {
    CLI::App *at = &app;
    std::string path = "vexa";
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (word[0] == '-' || at->get_subcommands({}).empty()) return false;
        CLI::App *next = nullptr;
        for (CLI::App *sub : at->get_subcommands({}))
            if (sub->check_name(word)) next = sub;
        if (next == nullptr) {
            std::cerr << path << ": unknown command '" << word << "'\n\n" << at->help();
            return true;
        }
        at = next;
        path += std::string(" ") + word;
    }
    if (at->get_subcommands({}).empty() || at->get_require_subcommand_min() == 0) return false;
    std::string names;
    for (CLI::App *sub : at->get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
    std::cerr << path << ": a command is needed (" << names << ")\n\n" << at->help();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"vexa: build, inspect, extract, play and render Vexa screen savers"};
    app.name("vexa");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("vexa ") + VEXA_VERSION);
    vexa::tools::RegisterBuildCommand(app);
    vexa::tools::RegisterInfoCommand(app);
    vexa::tools::RegisterExtractCommand(app);
    vexa::tools::RegisterPlayCommand(app);
    vexa::tools::RegisterRenderCommand(app);
    vexa::tools::RegisterScriptCommands(app);
    vexa::tools::RegisterPasswordCommand(app);
    vexa::tools::RegisterInstallCommands(app);
    vexa::tools::RegisterConvertCommand(app);
    if (UnknownCommand(app, argc, argv)) return kUsageError;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kUsageError;
    } catch (const vexa::tools::ExitStatus &status) {
        return status.code;
    }
    return 0;
}
