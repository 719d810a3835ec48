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
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

struct BuildOptions {
    std::string manifest;
    std::string output;
    bool contentonly = false;
};

int RunBuild(const BuildOptions &options) {
    Manifest manifest;
    std::string error;
    if (!ReadManifest(options.manifest, &manifest, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::vector<unsigned char> runtime;
    if (!options.contentonly) {
        const char *override = std::getenv("VEXA_SAVER_RUNTIME");
        std::string path = override != nullptr && *override ? override : VEXA_SAVER_PATH;
        std::vector<std::uint8_t> bytes;
        if (std::string why; !ReadRegularFile(path, &bytes, &why)) {
            std::cerr << "vexa build: cannot read the runtime " << path << ": " << why
                      << " (set VEXA_SAVER_RUNTIME, or use --content-only)\n";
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
    build->callback([options] { ExitWith(RunBuild(*options)); });
}

}  // namespace vexa::tools
