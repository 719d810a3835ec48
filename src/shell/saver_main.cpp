// vexa-saver: the runtime. It plays the saver file appended to its own executable, by the
// screen saver switches on its command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "shell/saver_shell.h"

int main(int argc, char **argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    vexa::platform::Options options;
    options.backend = vexa::platform::BackendKind::Sdl;
    options.screen_width = 0;  // the display's own size
    options.screen_height = 0;
    options.window_mode = vexa::platform::WindowMode::Fullscreen;
    if (GetSaverModeLetter(command_line.c_str()) == 's') {
        std::string error;
        if (!vexa::platform::Initialize(options, &error)) {
            std::fprintf(stderr, "vexa-saver: %s\n", error.c_str());
            return 1;
        }
    }
    int code = WinMain(GetModuleHandleA(nullptr), 0, command_line.data(), SW_SHOWNORMAL);
    vexa::platform::Shutdown();
    return code;
}
