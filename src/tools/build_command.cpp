// `vexa build MANIFEST.toml -o OUT [--content-only]`: a saver executable (a copy of the
// runtime with the saver file appended) or the saver file alone.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/commands.h"
#include "tools/manifest.h"
#include "tools/manifest_assemble.h"
#include "tools/saver_input.h"

namespace vexa::tools {
namespace {

struct BuildOptions {
    std::string manifest;
    std::string output;
    bool contentonly = false;
};

// The runtime a saver is joined to: VEXA_SAVER_RUNTIME when set; else the vexa-saver installed
// beside this program (an installed copy of the tools); else the build's own.
std::string RuntimePath() {
    const char *override = std::getenv("VEXA_SAVER_RUNTIME");
    if (override != nullptr && *override) return override;
    std::error_code ec;
    std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vexa-saver";
    if (!ec && std::filesystem::is_regular_file(beside, ec)) return beside.string();
    return VEXA_SAVER_PATH;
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
    std::vector<unsigned char> runtime;
    if (!options.contentonly) {
        std::string path = RuntimePath();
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
    build->callback([options] { ExitWith(RunBuild(*options)); });
}

}  // namespace vexa::tools
