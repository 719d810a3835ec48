// `vexa play FILE`: the full-screen show of a saver file or saver executable, in a window or
// full screen on the desktop.
#include <cstdio>
#include <sys/stat.h>

#include "platform/audio/mixer.h"
#include "platform/host_options.h"
#include "tools/commands.h"
#include "tools/session_options.h"

namespace vexa::tools {
namespace {

struct PlayFlags {
    std::string file;
    std::string window;
    bool fullscreen = false;
    std::string scale;
    bool span = false;
    SessionFlags session;
};

int Play(const PlayFlags &flags) {
    struct stat info;
    if (::stat(flags.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "vexa play: cannot read %s\n", flags.file.c_str());
        return 2;
    }
    platform::Options options;
    options.backend = platform::BackendKind::Sdl;
    options.module_path = flags.file;
    std::string error;
    if (!ApplySessionFlags(flags.session, &options, &error)) {
        std::fprintf(stderr, "vexa play: %s\n", error.c_str());
        return 2;
    }
    options.span = flags.span;
    if (!flags.scale.empty()) {
        if (!platform::ParseScaleMode(flags.scale, &options.scale)) {
            std::fprintf(stderr, "vexa play: --scale wants fit, integer, stretch or native, not '%s'\n",
                         flags.scale.c_str());
            return 2;
        }
    } else {
        platform::ScaleFromSettings(&options.scale);
    }
    if (flags.fullscreen) {
        options.window_mode = platform::WindowMode::Fullscreen;
    } else {
        options.window_mode = platform::WindowMode::Windowed;
        if (!flags.window.empty() && !ParseSize(flags.window, &options.window_width, &options.window_height)) {
            std::fprintf(stderr, "vexa play: --window wants WxH, not '%s'\n", flags.window.c_str());
            return 2;
        }
    }
    if (!platform::Initialize(options, &error)) {
        std::fprintf(stderr, "vexa play: %s\n", error.c_str());
        return 1;
    }
    // The show goes on silent without a device or a soundfont; the user hears why once.
    platform::audio::SetNoSoundNotice(
        [](const std::string &why) { std::fprintf(stderr, "vexa play: no sound: %s\n", why.c_str()); });
    if (!platform::audio::TheMixer().Available()) platform::audio::NoteNoSound();
    int code = RunSaverFile(flags.file);
    platform::Shutdown();
    return code == 1 ? 0 : code;
}

}  // namespace

void RegisterPlayCommand(CLI::App &app) {
    auto flags = std::make_shared<PlayFlags>();
    CLI::App *play = app.add_subcommand("play", "play a saver file or saver executable");
    play->add_option("FILE", flags->file, "the saver")->required();
    play->add_option("--window", flags->window, "play in a window of this size (WxH)");
    play->add_flag("--fullscreen", flags->fullscreen, "play full screen on the desktop");
    play->add_option("--scale", flags->scale,
                     "how the screen fills the output: fit, integer, stretch or native (default: the Scale "
                     "setting, else fit)");
    play->add_flag("--span", flags->span, "full screen across every display, not the primary one only");
    AddSessionFlags(*play, flags->session, "saver");
    play->callback([flags] { ExitWith(Play(*flags)); });
}

}  // namespace vexa::tools
