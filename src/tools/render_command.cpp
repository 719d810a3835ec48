// `vexa render FILE --out DIR|FILE.png`: the runtime on the headless backend, frames taken at
// chosen virtual times.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "platform/png_writer.h"
#include "platform/screen.h"
#include "tools/commands.h"
#include "tools/show_trace.h"
#include "tools/session_options.h"

namespace vexa::tools {
namespace {

struct RenderFlags {
    std::string file;
    std::string out;
    std::string mode = "saver";
    double seconds = 10;
    double fps = 0;
    std::vector<double> at;
    std::vector<std::string> input;
    std::string trace;
    long long seed = -1;
    SessionFlags session;
};

int Fail(const std::string &why) {
    std::fprintf(stderr, "vexa render: %s\n", why.c_str());
    return 2;
}

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int Render(RenderFlags &flags) {
    struct stat info;
    if (::stat(flags.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Fail("cannot read " + flags.file);
    if (flags.mode != "saver") return Fail("--mode " + flags.mode + " is not available yet; use saver");
    if (flags.seconds <= 0 || flags.seconds > 24 * 3600) return Fail("--seconds wants a time above 0 and within a day");

    platform::Options options;
    options.backend = platform::BackendKind::Headless;
    options.module_path = flags.file;
    std::string error;
    if (!ApplySessionFlags(flags.session, &options, &error)) return Fail(error);
    options.end_ms = static_cast<std::uint64_t>(std::llround(flags.seconds * 1000));

    bool single = EndsWith(flags.out, ".png");
    if (single) {
        // One picture: the screen when the run ends.
    } else {
        std::error_code ec;
        std::filesystem::create_directories(flags.out, ec);
        if (ec) return Fail("cannot make the folder " + flags.out);
        options.capture_dir = flags.out;
        if (!flags.at.empty()) {
            for (double t : flags.at) {
                if (t < 0 || t > flags.seconds) return Fail("--at times must lie within --seconds");
                options.capture_ms.push_back(static_cast<std::uint64_t>(std::llround(t * 1000)));
            }
        } else {
            double fps = flags.fps > 0 ? flags.fps : 10;
            std::uint64_t step = static_cast<std::uint64_t>(std::max(1.0, std::round(1000 / fps)));
            for (std::uint64_t t = 0; t <= options.end_ms; t += step) options.capture_ms.push_back(t);
        }
    }
    for (const std::string &text : flags.input)
        if (!platform::ParseInputEvent(text, &options.input, &error)) return Fail(error);
    // The runtime seeds its generator from the clock at start; the seed picks the virtual
    // clock's starting second, so the same seed repeats a run exactly.
    if (flags.seed >= 0) options.start_time_s = static_cast<std::uint32_t>(946684800 + flags.seed % 86400);

    ShowTrace trace;
    if (!flags.trace.empty() && !trace.Open(flags.trace, &error)) return Fail(error);
    if (!platform::Initialize(options, &error)) return Fail(error);
    if (!flags.trace.empty()) platform::SetObserver(&trace);
    int code = RunSaverFile(flags.file);
    if (!flags.trace.empty()) trace.Ended(code);
    platform::SetObserver(nullptr);
    if (single) {
        const platform::Screen &screen = platform::TheScreen();
        if (!platform::WritePng(flags.out, screen.Pixels(), screen.Width(), screen.Height(), &error)) {
            platform::Shutdown();
            return Fail(error);
        }
    }
    platform::Shutdown();
    return 0;
}

}  // namespace

void RegisterRenderCommand(CLI::App &app) {
    auto flags = std::make_shared<RenderFlags>();
    CLI::App *render = app.add_subcommand("render", "render a saver without a display, to PNG frames");
    render->add_option("FILE", flags->file, "the saver")->required();
    render->add_option("--out", flags->out, "a folder for frames, or FILE.png for the last screen")->required();
    render->add_option("--mode", flags->mode, "saver")->capture_default_str();
    render->add_option("--seconds", flags->seconds, "virtual seconds to run")->capture_default_str();
    render->add_option("--fps", flags->fps, "frames per virtual second (default 10)");
    render->add_option("--at", flags->at, "frames at these virtual times in seconds")->delimiter(',');
    render->add_option("--trace", flags->trace, "write the show's events to this file, one JSON object a line");
    render->add_option("--seed", flags->seed, "seed of the run (0 to 86399): the same seed gives the same show");
    render->add_option("--input", flags->input, "timed input: T:mousemove:X,Y, T:key:NAME, T:click, T:type:TEXT (T in ms)");
    AddSessionFlags(*render, flags->session, "saver");
    render->callback([flags] { ExitWith(Render(*flags)); });
}

}  // namespace vexa::tools
