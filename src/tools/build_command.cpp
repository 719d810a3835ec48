// `vexa build MANIFEST.toml -o OUT [--content-only] [--no-check]`: a saver executable (a copy
// of the runtime with the saver file appended) or the saver file alone. Every script is checked
// first, as `vexa script check` does; an error stops the build unless --no-check is given.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/commands.h"
#include "tools/manifest.h"
#include "tools/manifest_assemble.h"
#include "tools/manifest_text.h"
#include "tools/regular_file.h"
#include "tools/saver_conversion.h"
#include "tools/saver_input.h"
#include "tools/script_check.h"

namespace vexa::tools {
namespace {

struct BuildOptions {
    std::string manifest;
    std::string output;
    bool contentonly = false;
    bool nocheck = false;
};

// Checks the program of every script item; prints what it finds and returns 0 when nothing.
int CheckScripts(const Manifest &manifest) {
    int problems = 0;
    for (const ManifestItem &item : manifest.items) {
        if (item.type != "script") continue;
        const std::string path = ManifestFile(manifest, item.picture.file);
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // the assembler names a file it cannot read
        const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program as the saver file keeps it, in code page 1252 (the assembler names a
        // character that has no place there).
        std::string text, bad;
        if (!Utf8ToCp1252(utf8, &text, &bad)) continue;
        for (const ScriptProblem &p : CheckScript(text)) {
            std::cerr << path << ":" << p.line << ": error: " << p.message << "\n";
            ++problems;
        }
    }
    return problems;
}

int RunBuild(const BuildOptions &options) {
    Manifest manifest;
    std::string error;
    if (!CheckInputFile(options.manifest, true, &error)) {
        std::cerr << "vexa build: " << error << "\n";
        return 1;
    }
    if (LooksLikeSaverFile(options.manifest)) {
        std::cerr << "vexa build: " << options.manifest
                  << " is a saver file, not a manifest (vexa extract makes a manifest of a saver)\n";
        return 1;
    }
    if (!ReadManifest(options.manifest, &manifest, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    for (const std::string &warning : manifest.warnings) std::cerr << warning << "\n";
    if (!options.nocheck && CheckScripts(manifest) > 0) {
        std::cerr << "vexa build: the scripts have errors; nothing written (--no-check builds anyway)\n";
        return 1;
    }
    std::vector<unsigned char> runtime;
    if (!options.contentonly) {
        std::string bytes, path;
        if (!ReadRuntime(&bytes, &path, &error)) {
            std::cerr << "vexa build: " << error << ", or use --content-only\n";
            return 1;
        }
        runtime.assign(bytes.begin(), bytes.end());
    }
    // The output is written beside its place and renamed over it: only over a regular file.
    if (!AbsentOrRegularFile(options.output, &error)) {
        std::cerr << "vexa build: will not replace " << options.output << ": it " << error << "\n";
        return 1;
    }
    std::vector<unsigned char> file;
    if (!AssembleSaverFile(manifest, runtime, &file, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::string temp = options.output + ".part";
    if (!WriteRegularFile(temp, file.data(), file.size(), 0644, &error)) {
        std::cerr << "vexa build: cannot write " << temp << ": " << error << "\n";
        if (AbsentOrRegularFile(temp, nullptr)) std::remove(temp.c_str());
        return 1;
    }
    if (!options.contentonly) ::chmod(temp.c_str(), 0755);
    std::error_code ec;
    std::filesystem::rename(temp, options.output, ec);
    if (ec) {
        std::cerr << "vexa build: cannot write " << options.output << ": " << ec.message() << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void RegisterBuildCommand(CLI::App &app) {
    auto options = std::make_shared<BuildOptions>();
    CLI::App *build = app.add_subcommand("build", "make a saver executable (or saver file) from a manifest");
    build->add_option("manifest", options->manifest, "the manifest (TOML)")->required();
    build->add_option("-o,--output", options->output, "the file to write")->required();
    build->add_flag("--content-only", options->contentonly, "write the saver file alone, without the runtime");
    build->add_flag("--no-check", options->nocheck, "build even when a script has errors");
    build->callback([options] { ExitWith(RunBuild(*options)); });
}

}  // namespace vexa::tools
