// `vexa render FILE --out DIR|FILE.png|FILE.gif|FILE.mp4`: the runtime on the headless
// backend in any of its modes, frames taken at chosen virtual times.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/audio/mixer.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "shell/saver_shell.h"
#include "tools/commands.h"
#include "tools/render_video.h"
#include "tools/saver_input.h"
#include "tools/session_options.h"
#include "tools/show_trace.h"
#include "tools/start_item.h"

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
    std::string audio;
    long long seed = -1;
    int start_item = 1;
    SessionFlags session;
};

int Fail(const std::string &why) {
    std::fprintf(stderr, "vexa render: %s\n", why.c_str());
    return 2;
}

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Watches the run: the trace, and a progress line on a terminal for long renders.
class RenderWatch final : public platform::Observer {
public:
    RenderWatch(ShowTrace *trace, std::uint64_t end_ms, int start_item)
        : trace_(trace), end_ms_(end_ms), tty_(::isatty(2)), start_(start_item) {}
    ~RenderWatch() override {
        if (shown_) std::fprintf(stderr, "\n");
    }
    void BeforeDispatch(const MSG &msg) override {
        if (trace_) trace_->BeforeDispatch(msg);
    }
    void AfterDispatch(const MSG &msg) override {
        if (trace_) trace_->AfterDispatch(msg);
        start_.AfterDispatch(msg);
        if (!tty_ || ++messages_ % 4096) return;
        DWORD now = GetTickCount();
        if (now < next_ms_) return;
        next_ms_ = now + 5000;
        shown_ = true;
        std::fprintf(stderr, "\rvexa render: %.0f of %.0f seconds", now / 1000.0, end_ms_ / 1000.0);
        std::fflush(stderr);
    }
    void MessageBoxShown(const char *text, const char *caption) override {
        if (trace_) trace_->MessageBoxShown(text, caption);
    }
    void SoundEvent(const char *action, const char *kind) override {
        if (trace_) trace_->SoundEvent(action, kind);
    }
    void WindowOpened(HWND hwnd, const char *class_name) override {
        if (trace_) trace_->WindowOpened(hwnd, class_name);
    }
    void WindowClosing(HWND hwnd) override {
        if (trace_) trace_->WindowClosing(hwnd);
    }

private:
    ShowTrace *trace_;
    std::uint64_t end_ms_;
    bool tty_;
    bool shown_ = false;
    unsigned long messages_ = 0;
    DWORD next_ms_ = 5000;
    StartItemObserver start_;
};

LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Runs the runtime in the chosen mode; returns its exit code.
int RunMode(const std::string &mode) {
    if (mode == "preview") {
        // The pane the preview draws into, as the display settings would give it.
        WNDCLASSA wc{};
        wc.lpfnWndProc = PaneProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "VexaPreviewPane";
        RegisterClassA(&wc);
        HWND pane = CreateWindowExA(0, "VexaPreviewPane", "", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                    GetSystemMetrics(SM_CYSCREEN), 0, 0, 0, nullptr);
        std::string command = "p " + std::to_string(pane);
        return WinMain(GetModuleHandleA(nullptr), 0, command.data(), SW_SHOWNORMAL);
    }
    std::string command = mode == "config" ? "c" : "s";
    return WinMain(GetModuleHandleA(nullptr), 0, command.data(), SW_SHOWNORMAL);
}

int Render(RenderFlags &flags) {
    SaverInput input;
    std::string error;
    if (!input.OpenLoaded("vexa render", flags.file, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (flags.mode != "saver" && flags.mode != "preview" && flags.mode != "config")
        return Fail("--mode must be saver, preview or config, not '" + flags.mode + "'");
    if (flags.start_item < 1 || (flags.start_item > 1 && flags.start_item > input.Items()))
        return Fail("--start-item wants 1 to " + std::to_string(input.Items()) + " (the saver's items)");
    if (flags.seconds <= 0 || flags.seconds > 24 * 3600) return Fail("--seconds wants a time above 0 and within a day");

    platform::Options options;
    options.backend = platform::BackendKind::Headless;
    options.module_path = input.Path();
    if (flags.mode == "preview" && flags.session.screen == "saver") flags.session.screen = "152x112";
    if (!ApplySessionFlags(flags.session, &options, &error)) return Fail(error);
    options.end_ms = static_cast<std::uint64_t>(std::llround(flags.seconds * 1000));

    enum class Output { Folder, Png, Gif, Mp4 } output = Output::Folder;
    if (EndsWith(flags.out, ".png")) output = Output::Png;
    else if (EndsWith(flags.out, ".gif")) output = Output::Gif;
    else if (EndsWith(flags.out, ".mp4")) output = Output::Mp4;

    std::string frames = flags.out;
    std::filesystem::path scratch;
    if (output == Output::Gif || output == Output::Mp4) {
        char pattern[] = "/tmp/vexa-render-XXXXXX";
        if (!::mkdtemp(pattern)) return Fail("cannot make a temporary folder for the frames");
        scratch = pattern;
        frames = scratch.string();
    }
    double fps = flags.fps > 0 ? flags.fps : 10;
    if (output != Output::Png) {
        std::error_code ec;
        std::filesystem::create_directories(frames, ec);
        if (ec) return Fail("cannot make the folder " + frames);
        options.capture_dir = frames;
        if (!flags.at.empty()) {
            for (double t : flags.at) {
                if (t < 0 || t > flags.seconds) return Fail("--at times (seconds) must lie within --seconds");
                options.capture_ms.push_back(static_cast<std::uint64_t>(std::llround(t * 1000)));
            }
        } else {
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
    options.audio_capture = flags.audio;
    if (!platform::Initialize(options, &error)) return Fail(error);
    if (!flags.audio.empty() && !platform::audio::TheMixer().Available()) {
        const std::string why = platform::audio::TheMixer().Unavailable();
        platform::Shutdown();
        return Fail(why);
    }
    int code;
    {
        RenderWatch watch(flags.trace.empty() ? nullptr : &trace, options.end_ms, flags.start_item);
        platform::SetObserver(&watch);
        code = RunMode(flags.mode);
        if (!flags.trace.empty()) trace.Ended(code);
        platform::SetObserver(nullptr);
    }
    bool ok = true;
    if (output == Output::Png) {
        const platform::Screen &screen = platform::TheScreen();
        ok = platform::WritePng(flags.out, screen.Pixels(), screen.Width(), screen.Height(), &error);
    }
    platform::Shutdown();
    if (output == Output::Gif) ok = FramesToGif(frames, fps, flags.out, &error);
    if (output == Output::Mp4) ok = FramesToMp4(frames, fps, flags.out, &error);
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    if (!ok) {
        std::fprintf(stderr, "vexa render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void RegisterRenderCommand(CLI::App &app) {
    auto flags = std::make_shared<RenderFlags>();
    CLI::App *render = app.add_subcommand("render", "render a saver without a display, to frames, a GIF or an MP4");
    render->add_option("FILE", flags->file, "the saver, or a manifest (built for the render)")->required();
    render->add_option("--out", flags->out, "a folder for frames, FILE.png for the last screen, FILE.gif or FILE.mp4")
        ->required();
    render->add_option("--mode", flags->mode, "saver, preview (a 152x112 pane by default) or config (the dialog)")
        ->capture_default_str();
    render->add_option("--seconds", flags->seconds, "virtual seconds to run")->capture_default_str();
    render->add_option("--fps", flags->fps, "frames per virtual second (default 10)");
    render->add_option("--at", flags->at, "frames at these virtual times in seconds (T1,T2,...)")->delimiter(',');
    render->add_option("--trace", flags->trace, "write the show's events to this file, one JSON object a line");
    render->add_option("--audio", flags->audio, "write what was played to this WAV file (44100 Hz, 16-bit stereo)");
    render->add_option("--seed", flags->seed, "seed of the run (0 to 86399): the same seed gives the same show");
    render->add_option("--input", flags->input, "timed input: T:mousemove:X,Y, T:key:NAME, T:click, T:type:TEXT (T in ms)");
    render->add_option("--start-item", flags->start_item, "start the show at this item (1 for the first)");
    AddSessionFlags(*render, flags->session, "saver");
    render->callback([flags] { ExitWith(Render(*flags)); });
}

}  // namespace vexa::tools
