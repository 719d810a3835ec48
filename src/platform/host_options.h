// The command line of vexa-saver: the options screen saver hosts pass (XScreenSaver and its
// kin), our own display options, and what is left for the runtime's switches ("s", "c", "p N").
#pragma once

#include <string>
#include <vector>

#include "platform/backend/scaling.h"

namespace vexa::platform {

enum class HostPlacement {
    Standalone,  // the runtime's own switches decide (full screen for "s")
    Root,        // -root: the window XSCREENSAVER_WINDOW names, else the root window
    WindowId,    // -window-id ID (or "p ID"): draw in that window
    OwnWindow,   // -window: a window of its own on the desktop
};

struct HostOptions {
    HostPlacement placement = HostPlacement::Standalone;
    unsigned long window_id = 0;  // WindowId; Root when XSCREENSAVER_WINDOW names one
    std::string screen;           // --screen: "saver", "native" or WxH; empty: the saver's own
    bool scale_given = false;
    ScaleMode scale = ScaleMode::Fit;
    bool span = false;
    int guard_fd = -1;            // --guard-fd N
    int window_width = 0, window_height = 0;  // -geometry WxH for -window
    std::string display;          // -display NAME
    std::vector<std::string> rest;  // the words that are no host option
    std::string command_line;     // the rest, joined by spaces, for the runtime's switch rules
};

// Parses argv[1..]. `xscreensaver_window` is the value of XSCREENSAVER_WINDOW (null when unset).
// False with a message for a malformed option value.
bool ParseHostOptions(const std::vector<std::string> &args, const char *xscreensaver_window, HostOptions *out,
                      std::string *error);

// "0x1a00007" or "27262983"; false for anything else or 0.
bool ParseWindowId(const std::string &text, unsigned long *id);

// The "Scale" setting (HKEY_CURRENT_USER\Software\Vexa, a text: fit, integer, stretch or native);
// false, `mode` untouched, when it is not set or not one of those.
bool ScaleFromSettings(ScaleMode *mode);

}  // namespace vexa::platform
