/*
 * Turns command line settings into platform options and starts the saver. AddSessionFlags binds
 * the options to a SessionFlags, which must outlive the parse; ApplySessionFlags then combines the
 * parsed values with the saver's header. It reads module_path and backend from the platform
 * options, so the caller sets those first.
 */
#include "tools/session_options.h"

#include <cstdio>
#include <cstring>

#include "saverfile/loader.h"
#include "shell/saver_shell.h"

namespace vexa::tools {

void AddSessionFlags(CLI::App &command, SessionFlags &flags, const std::string &default_screen) {
    // Set before capture_default_str, which records the current value for the help text.
    flags.screen = default_screen;
    command.add_option("--screen", flags.screen, "screen size: saver (the saver's own), native, or WxH")
        ->capture_default_str();
    command.add_option("--bits", flags.bits, "colour depth of the display (8 or less: palette display)")
        ->check(CLI::IsMember({4, 8, 16, 24, 32}))
        ->capture_default_str();
    command.add_option("--timer-resolution", flags.timer_resolution, "tick of the timer clock in milliseconds")
        ->check(CLI::Range(1u, 1000u))
        ->capture_default_str();
}

bool ParseSize(const std::string &text, int *width, int *height) {
    int w = 0, h = 0;
    char tail;
    // The extra %c catches trailing characters: "800x600" converts 2 items, "800x600a" 3 and
    // "800x" 1. The outputs stay untouched on failure.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    *width = w, *height = h;
    return true;
}

bool ApplySessionFlags(const SessionFlags &flags, platform::Options *options, std::string *error) {
    options->bits = flags.bits;
    options->timer_resolution_ms = flags.timer_resolution;
    // The size the saver was made for and its background colour, from its header.
    int saver_width = 640, saver_height = 480;
    BLOCK header;
    std::memset(&header, 0, sizeof header);
    if (!options->module_path.empty() && LoadHeaderBlock(0, &header, options->module_path.c_str(), nullptr)) {
        // A size outside these bounds is ignored and 640x480 stays.
        if (header.head.screenwide >= 64 && header.head.screendeep >= 48 && header.head.screenwide <= 16384 &&
            header.head.screendeep <= 16384)
            saver_width = header.head.screenwide, saver_height = header.head.screendeep;
        COLORREF c = header.head.backcolour;
        // A COLORREF has red in its low byte, the border colour in its high one: 0x0080FF becomes
        // 0xFF8000.
        options->border_colour = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        DestroyBlock(&header);
    }
    if (flags.screen == "native") {
        options->screen_width = options->screen_height = 0;
    } else if (flags.screen == "saver") {
        options->screen_width = saver_width, options->screen_height = saver_height;
    } else if (!ParseSize(flags.screen, &options->screen_width, &options->screen_height)) {
        *error = "--screen wants saver, native or WxH (e.g. 800x600), not '" + flags.screen + "'";
        return false;
    }
    // A headless screen has no native size to take over.
    if (options->backend == platform::BackendKind::Headless && options->screen_width == 0)
        options->screen_width = 640, options->screen_height = 480;
    return true;
}

int RunSaverFile(const std::string &) {
    char command_line[] = "s";
    return WinMain(GetModuleHandleA(nullptr), 0, command_line, SW_SHOWNORMAL);
}

}  // namespace vexa::tools
