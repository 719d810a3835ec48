// Options that `vexa play` and `vexa render` share, and how they set up the platform.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "platform/runtime.h"

namespace vexa::tools {

struct SessionFlags {
    std::string screen;          // "saver", "native" or WxH
    int bits = 32;
    unsigned timer_resolution = 55;
};

void AddSessionFlags(CLI::App &command, SessionFlags &flags, const std::string &default_screen);
// Fills the platform options from the flags; false with a message when a value is off.
bool ApplySessionFlags(const SessionFlags &flags, platform::Options *options, std::string *error);
// Parses "WxH".
bool ParseSize(const std::string &text, int *width, int *height);
// Runs the saver of `file` through the runtime's own start (mode "s"); returns the exit code.
int RunSaverFile(const std::string &file);

}  // namespace vexa::tools
