// vexa-saver: the runtime. It plays the saver file appended to its own executable, by the
// screen saver switches on its command line, stand-alone or inside a screen saver host's
// window; with a password set, full-screen play runs under the lock guard.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_options.h"
#include "platform/kernel/inflate_module.h"
#include "platform/password/password_store.h"
#include "platform/runtime.h"
#include "platform/termination.h"
#include "saverfile/loader.h"
#include "shell/saver_shell.h"

namespace {

using vexa::platform::HostOptions;
using vexa::platform::HostPlacement;

std::string OwnExecutable() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

// What the saver's header says of the screen it was made for and its background.
struct SaverLook {
    int width = 0, height = 0;  // 0: not sane, the display's own size serves
    std::uint32_t background = 0;  // 0x00RRGGBB
};

SaverLook ReadSaverLook(const std::string &path) {
    SaverLook look;
    BLOCK header;
    std::memset(&header, 0, sizeof header);
    if (path.empty() || !LoadHeaderBlock(0, &header, path.c_str(), nullptr)) return look;
    const SCRHEADER &h = header.head;
    if (h.screenwide >= 1 && h.screendeep >= 1 && h.screenwide <= 16384 && h.screendeep <= 16384)
        look.width = h.screenwide, look.height = h.screendeep;
    COLORREF c = h.backcolour;
    look.background = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    DestroyBlock(&header);
    return look;
}

// "p ID" from a host names an X window the way -window-id does.
bool PreviewWindowId(const std::string &command_line, unsigned long *id) {
    std::size_t at = command_line.find_first_of("pPlL");
    if (at == std::string::npos) return false;
    at = command_line.find_first_not_of(" :", at + 1);
    if (at == std::string::npos) return false;
    std::string word = command_line.substr(at, command_line.find(' ', at) - at);
    return vexa::platform::ParseWindowId(word, id);
}

// The guard beside this executable, or where the build or the installation put it.
std::string FindGuard(const std::string &self) {
    std::vector<std::string> places;
    if (std::size_t slash = self.rfind('/'); slash != std::string::npos) places.push_back(self.substr(0, slash));
#ifdef VEXA_BUILD_BIN_DIR
    places.push_back(VEXA_BUILD_BIN_DIR);
#endif
#ifdef VEXA_LIBEXEC_DIR
    places.push_back(VEXA_LIBEXEC_DIR);
#endif
    places.push_back("/usr/libexec/vexa");  // where `vexa install --system` puts it
    for (const std::string &dir : places) {
        std::string guard = dir + "/vexa-guard";
        if (::access(guard.c_str(), X_OK) == 0) return guard;
    }
    return "";
}

// Full-screen play with a password: the guard takes the screen and runs this executable as its
// player. Returns only when the guard cannot be started.
void RunUnderGuard(const std::string &self, std::uint32_t background) {
    std::string guard = FindGuard(self);
    if (guard.empty()) {
        std::fprintf(stderr, "vexa-saver: the lock guard (vexa-guard) is not installed; locking in this process\n");
        return;
    }
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", background & 0xFFFFFF);
    vexa::platform::UnblockTerminationSignals();
    ::execl(guard.c_str(), "vexa-guard", "--player", self.c_str(), "--background", colour, static_cast<char *>(nullptr));
    vexa::platform::HandleTermination();
    std::fprintf(stderr, "vexa-saver: cannot start the lock guard %s; locking in this process\n", guard.c_str());
}

const char kUsage[] =
    "usage: vexa-saver [SWITCH] [HOST OPTIONS]\n"
    "The saver appended to this executable, by the screen saver switches:\n"
    "  s                  the full-screen saver (locks under vexa-guard when a password is set)\n"
    "  c                  the saver's configuration dialog\n"
    "  p ID, l ID         the preview, drawn in the X window ID\n"
    "  a                  change the screen saver password\n"
    "  (a switch may follow '/' or '-', in either case: /S, -c)\n"
    "Host options (XScreenSaver, xsecurelock, mate-screensaver and their kin):\n"
    "  -root              draw in the window $XSCREENSAVER_WINDOW names, else the root window\n"
    "  -window-id ID      draw in the X window ID (0x... or decimal)\n"
    "  -window            a window of its own; -geometry WxH sets its size\n"
    "  -display NAME      the X display\n"
    "  --scale MODE       fit (default), integer, stretch or native\n"
    "  --screen SIZE      the saver's screen: saver (its own), native (the window's) or WxH\n"
    "  --span             full screen across every monitor\n"
    "  -visual, -fps, -install, -mono, -pair, -verbose, -quiet   accepted, no effect\n"
    "  --help, --version\n"
    "SIGTERM, SIGINT or SIGHUP end the run cleanly (exit status 0).\n";

// An option of neither kind: "--anything" not known, or "-x..." whose letter is no switch.
bool IsUnknownOption(const std::string &arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg[1] == '-') return true;
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
    return std::strchr("scpla", letter) == nullptr;
}

// Without a user bus (a bare X session, some lockers), SDL's video start-up asks libdbus for the
// session bus, which then autolaunches a bus daemon that outlives the run. Such a request fails
// instead.
void KeepFromStartingABus() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address) return;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        struct stat st;
        if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-no-session-bus", 1);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string &a : args) {
        if (a == "--help" || a == "-help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version" || a == "-version") {
            std::printf("vexa-saver %s\n", VEXA_SAVER_VERSION);
            return 0;
        }
    }
    HostOptions host;
    std::string error;
    if (!vexa::platform::ParseHostOptions(args, std::getenv("XSCREENSAVER_WINDOW"), &host, &error)) {
        std::fprintf(stderr, "vexa-saver: %s (see --help)\n", error.c_str());
        return 2;
    }
    for (const std::string &word : host.rest) {
        if (IsUnknownOption(word)) {
            std::fprintf(stderr, "vexa-saver: unknown option '%s' (see --help)\n", word.c_str());
            return 2;
        }
    }
    // From here on a termination signal ends the run cleanly (exit status 0), in any state.
    vexa::platform::HandleTermination();
    KeepFromStartingABus();
    if (!host.display.empty()) ::setenv("DISPLAY", host.display.c_str(), 1);
    std::string command_line = host.command_line;
    char mode = GetSaverModeLetter(command_line.c_str());
    if (host.placement == HostPlacement::Standalone && host.guard_fd < 0 && mode == 'p' &&
        PreviewWindowId(command_line, &host.window_id))
        host.placement = HostPlacement::WindowId;

    const std::string self = OwnExecutable();
    const SaverLook look = ReadSaverLook(self);
    const bool in_window = host.placement != HostPlacement::Standalone || host.guard_fd >= 0;
    if (in_window) {
        command_line.assign(1, 's');
        mode = 's';
    }

    vexa::platform::Options options;
    options.backend = vexa::platform::BackendKind::Sdl;
    options.module_path = self;
    options.screen_width = look.width, options.screen_height = look.height;
    if (host.screen == "native") {
        options.screen_width = options.screen_height = 0;
    } else if (!host.screen.empty() && host.screen != "saver") {
        std::sscanf(host.screen.c_str(), "%dx%d", &options.screen_width, &options.screen_height);
    }
    options.scale = host.scale;
    if (!host.scale_given) vexa::platform::ScaleFromSettings(&options.scale);
    options.span = host.span;
    options.border_colour = look.background;
    options.guard_fd = host.guard_fd;
    options.hosted = host.placement != HostPlacement::Standalone && host.guard_fd < 0;
    switch (host.placement) {
    case HostPlacement::Root:
    case HostPlacement::WindowId:
        options.window_mode = vexa::platform::WindowMode::Foreign;
        options.foreign_window = host.window_id;  // 0 with -root: the root window
        break;
    case HostPlacement::OwnWindow:
        options.window_mode = vexa::platform::WindowMode::Windowed;
        options.window_width = host.window_width, options.window_height = host.window_height;
        break;
    case HostPlacement::Standalone:
        if (mode == 's') {
            options.window_mode = vexa::platform::WindowMode::Fullscreen;
        } else {
            // A dialog is laid out on a screen of the display's size and shown one pixel a pixel.
            options.window_mode = vexa::platform::WindowMode::Dialog;
            options.screen_width = options.screen_height = 0;
            options.scale = vexa::platform::ScaleMode::Native;
        }
        break;
    }

    // The lock is asked for by the setting alone: a missing or damaged verifier keeps the screen
    // locked (the guard says so), it never opens it.
    if (mode == 's' && !in_window && vexa::platform::password::PasswordRequested())
        RunUnderGuard(self, look.background);

    // The show's pictures inflate on worker threads while the display opens; the load after it
    // takes them.
    if (mode == 's') {
        vexa::platform::RegisterInflateModule();
        InflateScrFileAhead(self.c_str());
    }
    // The switches that show something open the display; "p" without a window has none.
    if (mode == 's' || mode == 'c' || mode == 'a') {
        if (!vexa::platform::Initialize(options, &error)) {
            std::fprintf(stderr, "vexa-saver: %s\n", error.c_str());
            return 1;
        }
    }
    int code = WinMain(GetModuleHandleA(nullptr), 0, command_line.data(), SW_SHOWNORMAL);
    vexa::platform::Shutdown();
    // Ended by the host (its signal, or its window gone): a clean end, which hosts expect as
    // status 0.
    return vexa::platform::EndedByHost() ? 0 : code;
}
