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
        const std::string path = ManifestFile(manifest, item.file);
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // the assembler names a file it cannot read
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    if (!ReadManifest(options.manifest, &manifest, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    if (!options.nocheck && CheckScripts(manifest) > 0) {
        std::cerr << "vexa build: the scripts have errors; nothing written (--no-check builds anyway)\n";
        return 1;
    }
    std::vector<unsigned char> runtime;
    if (!options.contentonly) {
        const char *override = std::getenv("VEXA_SAVER_RUNTIME");
        std::string path = override != nullptr && *override ? override : VEXA_SAVER_PATH;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "vexa build: cannot read the runtime " << path
                      << " (set VEXA_SAVER_RUNTIME, or use --content-only)\n";
            return 1;
        }
        runtime.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<unsigned char> file;
    if (!AssembleSaverFile(manifest, runtime, &file, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::string temp = options.output + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "vexa build: cannot write " << options.output << "\n";
            return 1;
        }
        out.write((const char *)file.data(), (std::streamsize)file.size());
        if (!out.flush()) {
            std::cerr << "vexa build: cannot write " << options.output << "\n";
            std::remove(temp.c_str());
            return 1;
        }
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
