// `vexa`: the tools that build, inspect, extract, play and render savers and check scripts.
#include "tools/commands.h"

int main(int argc, char **argv) {
    CLI::App app{"vexa: build, inspect, extract, play and render Vexa screen savers"};
    app.require_subcommand(1);
    vexa::tools::RegisterBuildCommand(app);
    vexa::tools::RegisterInfoCommand(app);
    vexa::tools::RegisterExtractCommand(app);
    vexa::tools::RegisterPlayCommand(app);
    vexa::tools::RegisterRenderCommand(app);
    vexa::tools::RegisterScriptCommands(app);
    vexa::tools::RegisterPasswordCommand(app);
    vexa::tools::RegisterInstallCommands(app);
    vexa::tools::RegisterConvertCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    } catch (const vexa::tools::ExitStatus &status) {
        return status.code;
    }
    return 0;
}
