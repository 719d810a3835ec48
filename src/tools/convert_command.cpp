// `vexa convert OLD.SCR -o NEW` and `vexa convert DIR|FILES... --out-dir DIR`: savers whose
// program part is not this runtime (old Windows savers, a saver file behind another program)
// made into savers of this runtime, with the saver file's bytes kept.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tools/commands.h"
#include "tools/install_files.h"
#include "tools/saver_conversion.h"

namespace vexa::tools {
namespace {

namespace fs = std::filesystem;

// RunConvert accepts exactly one of `output` and `outdir` filled; an empty string stands for an
// option that was not given.
struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string output, outdir;
};

// The files to convert: each file named, and the files of each folder named (not its
// subfolders, nor hidden files), in name order.
std::vector<std::string> Expand(const std::vector<std::string> &inputs) {
    std::vector<std::string> files;
    for (const std::string &in : inputs) {
        std::error_code ec;
        // A path that does not exist is no directory either, so it stays in the list and goes on
        // to ConvertOne instead of vanishing here.
        if (!fs::is_directory(in, ec)) {
            files.push_back(in);
            continue;
        }
        std::vector<std::string> found;
        // When the folder cannot be opened the iterator equals the end iterator, so the folder
        // adds no files.
        for (const fs::directory_entry &e : fs::directory_iterator(in, ec)) {
            std::string name = e.path().filename().string();
            if (name.empty() || name[0] == '.' || e.is_directory(ec)) continue;
            found.push_back(e.path().string());
        }
        // Directory order is unspecified, so the names are sorted within each folder; the inputs
        // themselves keep their command-line order.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// Compares the files themselves, not the spelling of their paths, so a link to the input counts as
// the same file. An output that does not exist yet is never the same.
bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Converts one file; prints its line.
bool ConvertOne(const std::string &input, const std::string &output, const std::string &runtime) {
    std::string bytes, error;
    bool same = false;
    if (SameFile(input, output)) {
        error = input + ": the output is the file itself (the original would be lost); name another";
    } else if (JoinToRuntime(input, runtime, &bytes, &same, &error) &&
               WriteFileAtomically(output, bytes, 0755, &error)) {
        std::cout << "converted " << input << " -> " << output << (same ? " (already a saver of this runtime)" : "")
                  << "\n";
        return true;
    }
    std::cerr << "vexa convert: not converted: " << error << "\n";
    return false;
}

// Returns 2 for a wrong combination of arguments, 1 when something could not be converted, and 0
// when every file was.
int RunConvert(const ConvertOptions &o) {
    // The two tests are equal when both options are missing or both are given. With only -o they
    // are false and true, and the run goes on.
    if (o.output.empty() == o.outdir.empty()) {
        std::cerr << "vexa convert: give either -o NEW (one saver) or --out-dir DIR\n";
        return 2;
    }
    std::string runtime, runtimepath, error;
    if (!ReadRuntime(&runtime, &runtimepath, &error)) {
        std::cerr << "vexa convert: " << error << "\n";
        return 1;
    }
    if (!o.output.empty()) {
        std::error_code ec;
        if (o.inputs.size() != 1 || fs::is_directory(o.inputs[0], ec)) {
            std::cerr << "vexa convert: -o takes one saver file; use --out-dir DIR for several or a folder\n";
            return 2;
        }
        return ConvertOne(o.inputs[0], o.output, runtime) ? 0 : 1;
    }
    std::error_code ec;
    fs::create_directories(o.outdir, ec);
    // The folder itself decides, not the result of creating it: one that was there before is as
    // good as a new one.
    if (!fs::is_directory(o.outdir, ec)) {
        std::cerr << "vexa convert: cannot make the folder " << o.outdir << "\n";
        return 1;
    }
    std::vector<std::string> files = Expand(o.inputs);
    if (files.empty()) {
        std::cerr << "vexa convert: no files to convert\n";
        return 1;
    }
    int failed = 0;
    // A failed file is counted and the rest are still converted; each new saver keeps only the
    // file name of its input.
    for (const std::string &f : files)
        if (!ConvertOne(f, (fs::path(o.outdir) / fs::path(f).filename()).string(), runtime)) failed++;
    if (failed > 0) std::cerr << "vexa convert: " << failed << " of " << files.size() << " files not converted\n";
    return failed > 0 ? 1 : 0;
}

}  // namespace

void RegisterConvertCommand(CLI::App &app) {
    // The parser fills these options after this function has returned, so the callback shares
    // ownership of them.
    auto options = std::make_shared<ConvertOptions>();
    CLI::App *c = app.add_subcommand("convert", "join savers of another runtime (old .SCR files) to this one");
    c->add_option("saver", options->inputs, "saver files, or folders of them")->required();
    c->add_option("-o,--output", options->output, "the new saver (one input)");
    c->add_option("--out-dir", options->outdir, "the folder for the new savers (same file names)");
    c->callback([options] { ExitWith(RunConvert(*options)); });
}

}  // namespace vexa::tools
