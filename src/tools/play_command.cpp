// `vexa play FILE`: the full-screen show of a saver file, saver executable or manifest, in a
// window or full screen on the desktop. With a manifest and --watch, the saver is built again
// and the show restarted whenever a file the manifest names changes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/runtime.h"
#include "tools/commands.h"
#include "tools/saver_input.h"
#include "tools/session_options.h"
#include "tools/start_item.h"

namespace vexa::tools {
namespace {

// The strings stay empty when their option is not given, which is how PlayOptions tells a missing
// --scale or --window from one with a bad value.
struct PlayFlags {
    std::string file;
    std::string window;
    bool fullscreen = false;
    std::string scale;
    bool span = false;
    bool watch = false;
    int start_item = 1;
    SessionFlags session;
};

// Returns 2, the exit status for wrong usage, so Watch can return the call directly, while the
// bool helpers write `return Usage(...), false` to print the message and drop the number.
int Usage(const std::string &why) {
    std::fprintf(stderr, "vexa play: %s\n", why.c_str());
    return 2;
}

// Platform options from the flags for the saver at `path`; false after a usage message.
bool PlayOptions(const PlayFlags &flags, const std::string &path, platform::Options *options) {
    options->backend = platform::BackendKind::Sdl;
    options->module_path = path;
    std::string error;
    if (!ApplySessionFlags(flags.session, options, &error)) return Usage(error), false;
    options->span = flags.span;
    if (!flags.scale.empty()) {
        if (!platform::ParseScaleMode(flags.scale, &options->scale))
            return Usage("--scale wants fit, integer, stretch or native, not '" + flags.scale + "'"), false;
    } else {
        // The stored setting is read only when --scale is absent, so the command line takes
        // precedence over it.
        platform::ScaleFromSettings(&options->scale);
    }
    // --fullscreen wins over --window: with both given, the window size is not even parsed. With
    // neither, the show is windowed and the width and height keep what the options already held.
    if (flags.fullscreen) {
        options->window_mode = platform::WindowMode::Fullscreen;
    } else {
        options->window_mode = platform::WindowMode::Windowed;
        if (!flags.window.empty() && !ParseSize(flags.window, &options->window_width, &options->window_height))
            return Usage("--window wants WxH, not '" + flags.window + "'"), false;
    }
    return true;
}

// One show of the saver at `path`; the exit status of `vexa play`.
int PlayOnce(const platform::Options &options, int start_item) {
    std::string error;
    if (!platform::Initialize(options, &error)) {
        std::fprintf(stderr, "vexa play: %s\n", error.c_str());
        return 1;
    }
    // The show goes on silent without a device or a soundfont; the user hears why once.
    platform::WatchSound([](const std::string &why) { std::fprintf(stderr, "vexa play: no sound: %s\n", why.c_str()); });
    // The platform holds a bare pointer to this local observer, so it must be unset again before
    // the function returns.
    StartItemObserver start(start_item);
    platform::SetObserver(&start);
    int code = RunSaverFile(options.module_path);
    platform::SetObserver(nullptr);
    platform::Shutdown();
    // A result of 1 from RunSaverFile becomes exit status 0, and other results pass through
    // unchanged. Status 1 from this function therefore means that Initialize failed.
    return code == 1 ? 0 : code;
}

// Whether the start item lies within the saver's items; false after a usage message.
bool CheckStartItem(const PlayFlags &flags, const SaverInput &input) {
    // Item 1 is accepted without looking at the count, so the default passes even if the saver
    // reports no items. Zero and negative numbers fail both tests.
    if (flags.start_item == 1 || (flags.start_item > 1 && flags.start_item <= input.Items())) return true;
    return Usage("--start-item wants 1 to " + std::to_string(input.Items()) + " (the saver's items), not " +
                 std::to_string(flags.start_item)),
           false;
}

// --- The watch loop: the show runs in a child process, which is replaced on every change. ---

volatile std::sig_atomic_t stop_signal = 0;
// Only stores the number, since little else is allowed in a signal handler; the loop in Watch sees
// it and does the actual stopping.
void OnStopSignal(int signal) { stop_signal = signal; }

// A file that cannot be read by stat keeps -1 in both fields, so deleting a watched file or
// bringing it back counts as a change too.
struct Stamp {
    long long mtime_ns = -1, size = -1;
    bool operator==(const Stamp &o) const { return mtime_ns == o.mtime_ns && size == o.size; }
};

// Gives one stamp per file in the order of `files`, unreadable ones included, so two results for
// the same list can be compared position by position.
std::vector<Stamp> Stamps(const std::vector<std::string> &files) {
    std::vector<Stamp> out;
    for (const std::string &f : files) {
        struct stat info;
        Stamp s;
        if (::stat(f.c_str(), &info) == 0)
            s = {(long long)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec, (long long)info.st_size};
        out.push_back(s);
    }
    return out;
}

// Returns the child's process id, or a negative number when fork fails. The child takes back the
// default signal actions, because it would otherwise inherit handlers that merely set a flag. It
// leaves through _exit, so the destructors of Watch's objects, such as its SaverInput, do not run
// a second time in the child.
pid_t StartShow(const platform::Options &options, int start_item) {
    // Output still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::_exit(PlayOnce(options, start_item));
    }
    return child;
}

// Ends the show: asked first, then forced after a while.
void StopShow(pid_t child) {
    // To kill(), 0 means the whole process group and -1 every process that may be signalled, so a
    // failed fork's result must not get that far.
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    // Forty polls of 50 ms give the show about two seconds to end by itself. Both ways out wait
    // for the child, so no zombie is left behind.
    for (int i = 0; i < 40; i++) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

int Watch(const PlayFlags &flags) {
    auto input = std::make_unique<SaverInput>();
    std::string error;
    if (!input->OpenLoaded("vexa play", flags.file, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!input->FromManifest()) return Usage("--watch wants a manifest (a .toml file), not a saver file");
    if (!CheckStartItem(flags, *input)) return 2;
    platform::Options options;
    if (!PlayOptions(flags, input->Path(), &options)) return 2;
    ::signal(SIGINT, OnStopSignal);
    ::signal(SIGTERM, OnStopSignal);
    // The list comes from the loaded manifest, so it can change with each build; `sources` and
    // `stamps` must be replaced together.
    std::vector<std::string> sources = input->Sources();
    std::vector<Stamp> stamps = Stamps(sources);
    pid_t child = StartShow(options, flags.start_item);
    if (child < 0) return std::fprintf(stderr, "vexa play: cannot start the show\n"), 1;
    std::fprintf(stderr, "vexa play: watching %zu files of %s; the show restarts when one changes\n",
                 sources.size(), flags.file.c_str());
    // The signal flag is tested once per round, so a stop request takes effect after the sleeps,
    // and any rebuild, of the current round.
    while (!stop_signal) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;  // the user ended the show
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::vector<Stamp> now = Stamps(sources);
        if (now == stamps) continue;
        // Let an editor finish writing before building.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Stamps are taken before building, so when the build fails it is not tried again until a
        // file changes once more.
        stamps = Stamps(sources);
        auto rebuilt = std::make_unique<SaverInput>();
        // The new saver is built in a separate object while the old show keeps running; a failed
        // build leaves `input`, `options` and the child as they were.
        if (!rebuilt->OpenLoaded("vexa play", flags.file, &error)) {
            std::fprintf(stderr, "%s\nvexa play: the show goes on with the last saver that built\n", error.c_str());
            continue;
        }
        sources = rebuilt->Sources();
        stamps = Stamps(sources);
        // With --start-item 5 and a rebuilt saver of 3 items, the show starts at 1. The flag
        // itself is kept, so a later build with 5 items starts at 5 again.
        int start = flags.start_item <= rebuilt->Items() ? flags.start_item : 1;
        // The old show must have ended before `input` is replaced, because that destroys the
        // SaverInput whose file the child is playing.
        StopShow(child);
        input = std::move(rebuilt);
        options.module_path = input->Path();
        std::fprintf(stderr, "vexa play: rebuilt %s, restarting the show\n", flags.file.c_str());
        child = StartShow(options, start);
        if (child < 0) return std::fprintf(stderr, "vexa play: cannot start the show\n"), 1;
    }
    StopShow(child);
    // Follows the shell's convention for a death by signal: SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143.
    return 128 + stop_signal;
}

// `input` stays alive until PlayOnce has returned, as the options name the file by its path.
int Play(const PlayFlags &flags) {
    if (flags.watch) return Watch(flags);
    SaverInput input;
    std::string error;
    if (!input.OpenLoaded("vexa play", flags.file, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!CheckStartItem(flags, input)) return 2;
    platform::Options options;
    if (!PlayOptions(flags, input.Path(), &options)) return 2;
    return PlayOnce(options, flags.start_item);
}

}  // namespace

void RegisterPlayCommand(CLI::App &app) {
    // The options write into this object and the callback reads it after this function has
    // returned, so the callback's copy of the shared pointer keeps it alive.
    auto flags = std::make_shared<PlayFlags>();
    CLI::App *play = app.add_subcommand("play", "play a saver file, saver executable or manifest");
    play->add_option("FILE", flags->file, "the saver, or a manifest (built for the show)")->required();
    play->add_option("--window", flags->window, "play in a window of this size (WxH)");
    play->add_flag("--fullscreen", flags->fullscreen, "play full screen on the desktop");
    play->add_option("--scale", flags->scale,
                     "how the screen fills the output: fit, integer, stretch or native (default: the Scale "
                     "setting, else fit)");
    play->add_flag("--span", flags->span, "full screen across every display, not the primary one only");
    play->add_flag("--watch", flags->watch,
                   "with a manifest: build again and restart the show when a file it names changes");
    play->add_option("--start-item", flags->start_item, "start the show at this item (1 for the first)")
        ->capture_default_str();
    AddSessionFlags(*play, flags->session, "saver");
    play->callback([flags] { ExitWith(Play(*flags)); });
}

}  // namespace vexa::tools
