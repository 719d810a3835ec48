// `vexa render FILE --out DIR|FILE.png|FILE.gif|FILE.mp4`: the runtime on the headless
// backend in any of its modes, frames taken at chosen virtual times.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/runtime.h"
#include "shell/saver_shell.h"
#include "tools/commands.h"
#include "tools/frame_pool.h"
#include "tools/output_file.h"
#include "tools/progress_line.h"
#include "tools/render_gif.h"
#include "tools/render_video.h"
#include "tools/saver_input.h"
#include "tools/session_options.h"
#include "tools/show_trace.h"
#include "tools/start_item.h"

namespace vexa::tools {
namespace {

// The values of one command line, with their defaults. The three option pointers tell a value the
// user typed from a default: `--fps 10` and no --fps leave the same number, but only the first may
// clash with --at.
struct RenderFlags {
    std::string file;
    std::string out;
    std::string mode = "saver";
    double seconds = 10;
    double fps = 10;
    std::vector<double> at;
    std::vector<std::string> input;
    std::string trace;
    std::string audio;
    // Negative means no seed, and the start time is then left alone.
    long long seed = -1;
    // 0 stands for the pool's default number of threads; a 0 typed by the user is refused in
    // PlanFrames.
    int jobs = 0;
    int start_item = 1;
    SessionFlags session;
    CLI::Option *seconds_given = nullptr, *fps_given = nullptr, *jobs_given = nullptr;
};

// A usage error: exit status 2.
int Fail(const std::string &why) {
    std::fprintf(stderr, "vexa render: %s\n", why.c_str());
    return 2;
}

// The job failed: exit status 1.
std::string Number(double value) {
    char text[64];
    // %g drops the zeros that std::to_string would add: 0.5 prints as 0.5, not 0.500000.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

int JobFailed(const std::string &why) {
    std::fprintf(stderr, "vexa render: %s\n", why.c_str());
    return 1;
}

// Set by SIGINT, SIGTERM or SIGHUP: the run ends at its next message and nothing is kept.
volatile int interrupted = 0;

// Storing the number is all that is done inside the handler. The frame sink and Render read it,
// and the platform gets its address in the options.
void Interrupt(int signal) { interrupted = signal; }

// A second signal of the same kind ends the process at once, as without the handler.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = Interrupt;
    // Without SA_RESTART a blocking system call may return early with EINTR, which the write and
    // wait loops of the tools answer by trying again.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

enum class Output { Folder, Png, Gif, Mp4 };

// What --out names: FILE.png, FILE.gif, FILE.mp4 (any case), or a folder (one that exists, a
// name ending in '/', or a name without an extension).
bool ParseOut(const std::string &out, Output *kind, std::string *error) {
    const std::filesystem::path path(out);
    // The extension is compared in lower case, so SHOW.GIF is a GIF. A name such as shots.v2 that
    // is not an existing folder has an unknown extension and is refused.
    std::string ext = path.filename().extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code ec;
    // Tested before the extension: an existing folder called shots.png, or a name like shots.gif/,
    // gets frames as a folder. The error_code form does not throw, and a missing path simply
    // counts as no folder.
    if (!out.empty() && (out.back() == '/' || std::filesystem::is_directory(path, ec))) *kind = Output::Folder;
    else if (ext == ".png") *kind = Output::Png;
    else if (ext == ".gif") *kind = Output::Gif;
    else if (ext == ".mp4") *kind = Output::Mp4;
    else if (!out.empty() && ext.empty() && path.filename() != "." && path.filename() != "..") *kind = Output::Folder;
    else {
        *error = "--out takes a folder for PNG frames, FILE.png for one frame, FILE.gif or FILE.mp4, not '" + out + "'";
        return false;
    }
    return true;
}

// Watches the run: the trace, whether any sound played, and a progress line on a terminal.
class RenderWatch final : public platform::Observer {
public:
    RenderWatch(ShowTrace *trace, ProgressLine *progress, std::uint64_t end_ms, const std::size_t *frames,
                int start_item)
        : trace_(trace), progress_(progress), end_ms_(end_ms), frames_(frames), start_(start_item) {}
    void BeforeDispatch(const MSG &msg) override {
        if (trace_) trace_->BeforeDispatch(msg);
    }
    void AfterDispatch(const MSG &msg) override {
        if (trace_) trace_->AfterDispatch(msg);
        start_.AfterDispatch(msg);
        // Asking on one message in 4096 keeps the clock check off the others; Due() then decides
        // whether a line is printed.
        if (++messages_ % 4096 == 0) ShowProgress();
    }
    void ShowProgress() {
        if (!progress_->Due()) return;
        char line[128];
        // Both times are in milliseconds: 2500 of 10000 shows as 2.5 of 10.0 seconds.
        std::snprintf(line, sizeof line, "%.1f of %.1f seconds, %zu frames", GetTickCount() / 1000.0, end_ms_ / 1000.0,
                      *frames_);
        progress_->Show(line);
    }
    void MessageBoxShown(const char *text, const char *caption) override {
        if (trace_) trace_->MessageBoxShown(text, caption);
    }
    void SoundEvent(const char *action, const char *kind) override {
        // Noted with or without a trace, because an MP4 gets a sound track only when something was
        // started.
        if (std::strcmp(action, "start") == 0) sounded_ = true;
        if (trace_) trace_->SoundEvent(action, kind);
    }
    void WindowOpened(HWND hwnd, const char *class_name) override {
        if (trace_) trace_->WindowOpened(hwnd, class_name);
    }
    void WindowClosing(HWND hwnd) override {
        if (trace_) trace_->WindowClosing(hwnd);
    }
    bool Sounded() const { return sounded_; }

private:
    // The pointers are borrowed from Render, whose objects outlive the watch. The trace is null
    // without --trace, hence the test in each method that passes an event on.
    ShowTrace *trace_;
    ProgressLine *progress_;
    std::uint64_t end_ms_;
    // The counter inside FrameOutputs, raised by its sink while the run goes on; through the
    // pointer the progress line shows the current count.
    const std::size_t *frames_;
    unsigned long messages_ = 0;
    bool sounded_ = false;
    StartItemObserver start_;
};

// The pane has no behaviour of its own; default handling paints its background with the class
// brush.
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
        // As large as the virtual screen, so the preview fills the whole frame: 152x112 pixels
        // unless another screen was chosen.
        HWND pane = CreateWindowExA(0, "VexaPreviewPane", "", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                    GetSystemMetrics(SM_CYSCREEN), 0, 0, 0, nullptr);
        // The handle follows the letter in decimal, as in `p 1234`. The string is a local because
        // WinMain takes a writable buffer.
        std::string command = "p " + std::to_string(pane);
        return WinMain(GetModuleHandleA(nullptr), 0, command.data(), SW_SHOWNORMAL);
    }
    // Render has already refused unknown modes, so what is left here besides config is saver.
    std::string command = mode == "config" ? "c" : "s";
    return WinMain(GetModuleHandleA(nullptr), 0, command.data(), SW_SHOWNORMAL);
}

// Checks the output options and fills the run's length and frame times; 0 or a usage error.
int PlanFrames(RenderFlags &flags, Output output, platform::Options *options) {
    // The conflicts are tested through count(), since --fps has a value even when the user gave
    // none.
    if (flags.fps_given->count() && !flags.at.empty()) return Fail("--fps and --at cannot be used together");
    if (flags.fps_given->count() && output == Output::Png)
        return Fail("FILE.png holds one frame; --fps makes frames for a folder, a GIF or an MP4");
    // The finite test is needed for NaN, which compares false with both bounds and would slip
    // through.
    if (!std::isfinite(flags.fps) || flags.fps <= 0 || flags.fps > 1000)
        return Fail("--fps wants frames per virtual second above 0 and at most 1000, not " + Number(flags.fps));
    if (output == Output::Gif && flags.fps > 50)
        return Fail("--fps above 50 cannot be kept in a GIF, whose frames last at least 1/50 s");
    // Checked only when given, because the default 0 is outside the range on purpose.
    if (flags.jobs_given->count() && (flags.jobs < 1 || flags.jobs > 1024)) return Fail("--jobs wants 1 to 1024 threads");
    if (!flags.at.empty()) {
        if (output == Output::Png && flags.at.size() > 1) return Fail("FILE.png holds one frame: give one --at time");
        // The times may come in any order, so the largest is looked for: --at 3,1 gives last = 3
        // and end_ms = 3001.
        double last = 0;
        for (double t : flags.at) {
            if (!std::isfinite(t) || t < 0 || t > 24 * 3600) return Fail("--at times are seconds from 0 to a day, not " + Number(t));
            if (flags.seconds_given->count() && t > flags.seconds) return Fail("--at times (seconds) must lie within --seconds");
            options->capture_ms.push_back(static_cast<std::uint64_t>(std::llround(t * 1000)));
            last = std::max(last, t);
        }
        // The run stops once the last frame is taken: a millisecond after it, so that the
        // frame shows every message due at its time handled.
        options->end_ms = static_cast<std::uint64_t>(std::llround(last * 1000)) + 1;
        return 0;
    }
    // The run length in virtual milliseconds; 2.5 seconds become 2500.
    options->end_ms = static_cast<std::uint64_t>(std::llround(flags.seconds * 1000));
    // No capture times: Prepare then sets no sink, and the PNG is made from the screen at the end
    // of the run.
    if (output == Output::Png) return 0;
    // Frame i at i/fps seconds, rounded to the millisecond, so the rate holds on average.
    for (std::uint64_t i = 0;; ++i) {
        // Computed from i each time instead of adding a rounded step, so errors do not pile up: at
        // 30 fps the times are 0, 33, 67, 100.
        const auto t = static_cast<std::uint64_t>(std::llround(static_cast<double>(i) * 1000.0 / flags.fps));
        // A frame due exactly at the end still counts: 10 seconds at 10 fps make 101 frames, from
        // 0 to 10000 ms.
        if (t > options->end_ms) break;
        // Keeps the times strictly rising, so no moment is captured twice.
        if (options->capture_ms.empty() || options->capture_ms.back() != t) options->capture_ms.push_back(t);
    }
    return 0;
}

// The frames of a folder render: each a PNG file named by its time, encoded and written by
// the pool's workers.
std::unique_ptr<FramePool> FolderPool(const std::string &folder, int threads) {
    // The first function does all the work, writing included: each frame has its own file, so the
    // order in which workers finish does not matter and the delivery step has nothing left to do.
    // The folder name is copied into the function, which outlives this call.
    return std::make_unique<FramePool>(
        threads,
        [folder](const Frame &frame, const Frame *, std::vector<std::uint8_t> *bytes, std::string *error) {
            char name[64];
            // Nine digits make the names sort by time: 1500 ms gives frame-000001500.png, and a
            // whole day, 86400000 ms, needs only eight.
            std::snprintf(name, sizeof name, "/frame-%09llu.png", static_cast<unsigned long long>(frame.at_ms));
            if (!platform::EncodePixelsPng(frame.pixels.data(), frame.width, frame.height, bytes)) {
                *error = std::string("cannot encode ") + (name + 1);
                return false;
            }
            return platform::WriteBytesFile(folder + name, *bytes, error);
        },
        [](const Frame &, std::vector<std::uint8_t> &, std::string *) { return true; });
}

// Where the frames of the run go: the sink the headless backend calls with each frame, and
// what completes the output after the run.
class FrameOutputs {
public:
    // Makes the output ready and sets the sink; 0, or the exit status of a failure.
    int Prepare(const RenderFlags &flags, Output output, platform::Options *options) {
        // One thread count for whichever pool the output uses.
        const int threads = flags.jobs > 0 ? flags.jobs : FramePool::DefaultThreads();
        std::string error;
        if (output == Output::Mp4) {
            // Made before the output, which puts its silent video there; the sound captured for
            // the video goes there too. An empty path means the folder could not be made.
            scratch_ = std::make_unique<ScratchFolder>(&error);
            if (scratch_->Path().empty()) return JobFailed(error);
        }
        switch (output) {
        case Output::Folder: {
            // A folder that already exists is no error, so frames can be added to it.
            std::error_code ec;
            std::filesystem::create_directories(flags.out, ec);
            if (ec) return JobFailed("cannot make the folder " + flags.out);
            folder_ = FolderPool(flags.out, threads);
            // This sink and those below keep `this`, so the object must stay where it is until the
            // platform has stopped calling them.
            Sink(options, [this](std::uint64_t at, const std::uint32_t *p, int w, int h) { folder_->Submit(at, p, w, h); });
            break;
        }
        case Output::Png:
            if (!options->capture_ms.empty())
                options->capture_sink = [this](std::uint64_t at, const std::uint32_t *pixels, int w, int h) {
                    // Copied, since the frame is written only after the run. PlanFrames lets a
                    // single --at time through for a PNG, so nothing overwrites it.
                    last_.at_ms = at, last_.width = w, last_.height = h;
                    last_.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
                };
            break;
        case Output::Gif:
            // The last frame has no successor to end it and is shown for one frame interval: 100
            // ms at 10 fps. With --at the default rate serves for this.
            gif_ = std::make_unique<GifOutput>(flags.out, 1000.0 / flags.fps, threads);
            if (!gif_->Ready(&error)) return JobFailed(error);
            Sink(options, [this](std::uint64_t at, const std::uint32_t *p, int w, int h) { gif_->Frame(at, p, w, h); });
            break;
        case Output::Mp4:
            mp4_ = std::make_unique<Mp4Output>(flags.out, flags.fps, scratch_->Path(), threads);
            if (!mp4_->Ready(&error)) return JobFailed(error);
            Sink(options, [this](std::uint64_t at, const std::uint32_t *p, int w, int h) { mp4_->Frame(at, p, w, h); });
            // The show's sound goes into the video: captured beside it unless --audio keeps it.
            sound_ = flags.audio.empty() ? scratch_->Path() + "/sound.wav" : flags.audio;
            options->audio_capture = sound_;
            break;
        }
        return 0;
    }
    const std::size_t *Frames() const { return &frames_; }
    // FILE.png with --at: the frame taken, else the screen as the run left it.
    bool WriteLastFrame(const std::string &out, std::string *error) const {
        // Without a captured frame this reads the platform's screen, so it has to be called before
        // Shutdown.
        return last_.pixels.empty()
                   ? platform::WriteScreenPng(out, error)
                   : platform::WritePixelsPng(out, last_.pixels.data(), last_.width, last_.height, error);
    }
    // After the platform stopped: the queued frames encoded, the file completed.
    bool Finish(bool sounded, ProgressLine &progress, std::string *error) {
        // At most one of the three outputs exists. For a PNG none does, and the result is true
        // with `error` left untouched.
        auto show = [&](const std::string &line) { progress.Show(line); };
        if (folder_) return folder_->Finish(error, show);
        if (gif_) return gif_->Finish(error, show);
        // An empty sound name tells the MP4 to stay silent, even though a capture file was asked
        // for.
        if (mp4_) return mp4_->Finish(sounded ? sound_ : std::string(), error, show);
        return true;
    }
    // Interrupted: a folder gets the frames taken so far; a file is not written.
    void Abandon() { folder_.reset(), gif_.reset(), mp4_.reset(); }

private:
    void Sink(platform::Options *options, std::function<void(std::uint64_t, const std::uint32_t *, int, int)> take) {
        // Wraps the output's own function: each frame is counted, but after an interrupt none is
        // passed on, so a run that is ending queues no more work.
        options->capture_sink = [this, take](std::uint64_t at, const std::uint32_t *pixels, int w, int h) {
            ++frames_;
            if (!interrupted) take(at, pixels, w, h);
        };
    }

    // Declared before mp4_ so that it is destroyed after it: the encoder is stopped while the
    // folder it writes into still exists.
    std::unique_ptr<ScratchFolder> scratch_;
    std::unique_ptr<FramePool> folder_;
    std::unique_ptr<GifOutput> gif_;
    std::unique_ptr<Mp4Output> mp4_;
    // Empty pixels mean that no frame was captured.
    Frame last_;
    std::string sound_;
    std::size_t frames_ = 0;
};

// Runs the command and returns its exit status: 0 when done, 1 for a failed job, 2 for a usage
// error, 128 plus the signal number when interrupted. The options are checked first, then the
// outputs are made, then the platform is started; after a successful Initialize, each return comes
// after a Shutdown.
int Render(RenderFlags &flags) {
    SaverInput input;
    std::string error;
    // Loaded before the options are checked, because the limit of --start-item is the saver's own
    // number of items.
    if (!input.OpenLoaded("vexa render", flags.file, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (flags.mode != "saver" && flags.mode != "preview" && flags.mode != "config")
        return Fail("--mode must be saver, preview or config, not '" + flags.mode + "'");
    // Item 1 is accepted even when the saver lists no items; a higher number must exist.
    if (flags.start_item < 1 || (flags.start_item > 1 && flags.start_item > input.Items()))
        return Fail("--start-item wants 1 to " + std::to_string(input.Items()) + " (the saver's items)");
    if (!std::isfinite(flags.seconds) || flags.seconds <= 0 || flags.seconds > 24 * 3600)
        return Fail("--seconds wants a time above 0 and within a day");

    platform::Options options;
    options.backend = platform::BackendKind::Headless;
    options.module_path = input.Path();
    // `saver` is the default registered for the screen, so here it is taken as no choice made, and
    // the preview gets its small pane.
    if (flags.mode == "preview" && flags.session.screen == "saver") flags.session.screen = "152x112";
    if (!ApplySessionFlags(flags.session, &options, &error)) return Fail(error);
    Output output;
    if (!ParseOut(flags.out, &output, &error)) return Fail(error);
    // Needs the kind of output, since the limits for a PNG or a GIF differ from those for a
    // folder.
    if (int code = PlanFrames(flags, output, &options)) return code;
    for (const std::string &text : flags.input)
        if (!platform::ParseInputEvent(text, &options.input, &error)) return Fail(error);
    // The runtime seeds its generator from the clock at start; the seed picks the virtual
    // clock's starting second, so the same seed repeats a run exactly.
    if (flags.seed >= 0) options.start_time_s = static_cast<std::uint32_t>(946684800 + flags.seed % 86400);
    // Asked before anything is created, so a missing encoder costs no run and leaves no files
    // behind.
    if (output == Output::Mp4 && !OnPath("ffmpeg"))
        return JobFailed("MP4 output needs ffmpeg, and there is none on the PATH (on Debian: apt-get install ffmpeg); "
                         "a folder, a .png or a .gif needs nothing more");

    // Caught from before the outputs are made, so that an interrupt leads to the tidy ending below
    // instead of killing the process halfway.
    CatchInterrupts();
    options.end_when_set = &interrupted;
    FrameOutputs outputs;
    // Comes before Initialize, because the sink and the sound file it chooses travel in the
    // options.
    if (int code = outputs.Prepare(flags, output, &options)) return code;
    ShowTrace trace;
    if (!flags.trace.empty() && !trace.Open(flags.trace, &error)) return JobFailed(error);
    // Sound is captured for the other outputs too when --audio asks for it; for an MP4 this
    // repeats what Prepare has set.
    if (!flags.audio.empty()) options.audio_capture = flags.audio;
    if (!platform::Initialize(options, &error)) return JobFailed(error);
    // Matters only when the user asked for a sound file. A reason in the string ends the command
    // before the show starts.
    if (const std::string why = flags.audio.empty() ? std::string() : platform::SoundUnavailable(); !why.empty()) {
        platform::Shutdown();
        return JobFailed(why);
    }
    ProgressLine progress("vexa render: ");
    bool sounded;
    {
        // The watch lives only in this block. The observer is set back to null before the block
        // ends, so the platform is not left with a pointer to a destroyed object, and Sounded() is
        // read while the watch still exists.
        RenderWatch watch(flags.trace.empty() ? nullptr : &trace, &progress, options.end_ms, outputs.Frames(),
                          flags.start_item);
        platform::SetObserver(&watch);
        int code = RunMode(flags.mode);
        if (!flags.trace.empty()) trace.Ended(code);
        platform::SetObserver(nullptr);
        sounded = watch.Sounded();
    }
    // Tested before the PNG is written or an output finished, so a cut-off run is not published as
    // a complete one.
    if (interrupted) {
        platform::Shutdown();
        outputs.Abandon();
        progress.Clear();
        std::fprintf(stderr, "vexa render: %s; %s\n", ::strsignal(interrupted),
                     output == Output::Folder ? "the frames taken so far are in the folder"
                                              : (flags.out + " was not written").c_str());
        // The status a shell reports for a process ended by that signal: 130 for SIGINT, which is
        // 2.
        return 128 + interrupted;
    }
    // Still before Shutdown, as the picture may come from the live screen.
    bool ok = output != Output::Png || outputs.WriteLastFrame(flags.out, &error);
    platform::Shutdown();
    // Finish stands on the left so that it runs even when the PNG failed; with a PNG it does not
    // touch the error already set.
    ok = outputs.Finish(sounded, progress, &error) && ok;
    // Cleared first, so that an error message does not land on the progress line.
    progress.Clear();
    if (!ok) return JobFailed(error);
    return 0;
}

}  // namespace

void RegisterRenderCommand(CLI::App &app) {
    // Shared, because the parser writes into these fields and runs the callback after this
    // function has returned; the callback's copy keeps them alive.
    auto flags = std::make_shared<RenderFlags>();
    CLI::App *render = app.add_subcommand("render", "render a saver without a display, to frames, a GIF or an MP4");
    render->add_option("FILE", flags->file, "the saver, or a manifest (built for the render)")->required();
    render->add_option("--out", flags->out, "a folder for frames, FILE.png for the last screen, FILE.gif or FILE.mp4")
        ->required();
    render->add_option("--mode", flags->mode, "saver, preview (a 152x112 pane by default) or config (the dialog)")
        ->capture_default_str();
    // The returned option is kept so that PlanFrames can ask whether it was given.
    flags->seconds_given =
        render->add_option("--seconds", flags->seconds, "virtual seconds to run (with --at: until the last frame)")
            ->capture_default_str();
    flags->fps_given = render->add_option("--fps", flags->fps, "frames per virtual second (default 10)");
    // The delimiter lets one argument carry several times: 0.5,2 gives two values.
    render->add_option("--at", flags->at, "frames at these virtual times in seconds (T1,T2,...); the run stops after the last")
        ->delimiter(',');
    flags->jobs_given = render->add_option("--jobs,-j", flags->jobs, "threads encoding frames (default: one a processor)");
    render->add_option("--trace", flags->trace, "write the show's events to this file, one JSON object a line");
    render->add_option("--audio", flags->audio, "write what was played to this WAV file (44100 Hz, 16-bit stereo)");
    render->add_option("--seed", flags->seed, "seed of the run (0 to 86399): the same seed gives the same show");
    render->add_option("--input", flags->input, "timed input: T:mousemove:X,Y, T:key:NAME, T:click, T:type:TEXT (T in ms)");
    render->add_option("--start-item", flags->start_item, "start the show at this item (1 for the first)");
    AddSessionFlags(*render, flags->session, "saver");
    // Runs once the command line has been parsed, and turns the returned status into the exit of
    // the program.
    render->callback([flags] { ExitWith(Render(*flags)); });
}

}  // namespace vexa::tools
