// The subcommands of `vexa`: each file of this folder registers one on the parser.
#pragma once

#include <CLI/CLI.hpp>

namespace vexa::tools {

// Each registers its subcommand; the callback it sets returns through ExitWith.
void RegisterBuildCommand(CLI::App &app);
void RegisterInfoCommand(CLI::App &app);
void RegisterExtractCommand(CLI::App &app);
void RegisterPlayCommand(CLI::App &app);
void RegisterRenderCommand(CLI::App &app);
void RegisterScriptCommands(CLI::App &app);
void RegisterPasswordCommand(CLI::App &app);
void RegisterInstallCommands(CLI::App &app);
void RegisterConvertCommand(CLI::App &app);

// A subcommand's exit status, carried out of CLI11's callback.
struct ExitStatus {
    int code;
};
[[noreturn]] inline void ExitWith(int code) { throw ExitStatus{code}; }

}  // namespace vexa::tools
