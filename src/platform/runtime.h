// Starting and stopping the platform: the launchers (vexa-saver, the tools, tests) choose a
// backend and the screen before any system code runs. Not part of the Win32-shaped API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/scaling.h"
#include "platform/win32/user.h"

namespace vexa::platform {

enum class BackendKind { Headless, Sdl };

// Where the SDL backend shows the screen. Dialog: a window on the desktop that shows just the
// top-level windows of the run (a configuration dialog), sized to them.
enum class WindowMode { Fullscreen, Windowed, Foreign, Dialog };

// One timed input event for the headless backend ("T:mousemove:X,Y", "T:key:NAME", "T:click",
// "T:type:TEXT" on the command line).
struct InputEvent {
    enum class Kind { MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Char };
    std::uint64_t at_ms = 0;
    Kind kind = Kind::MouseMove;
    int x = 0, y = 0;    // MouseMove: screen position
    int button = 0;      // 0 left, 1 right, 2 middle
    unsigned vk = 0;     // KeyDown/KeyUp: virtual key; Char: the character (code page 1252)
    bool alt = false;    // a key with Alt held comes as WM_SYSKEYDOWN
};

struct Options {
    BackendKind backend = BackendKind::Headless;
    int screen_width = 640;   // 0: the display's own size (SDL full screen)
    int screen_height = 480;
    int bits = 32;
    unsigned timer_resolution_ms = 55;

    // SDL backend
    WindowMode window_mode = WindowMode::Fullscreen;
    int window_width = 0, window_height = 0;  // Windowed: size of the window on the desktop
    unsigned long foreign_window = 0;         // Foreign: X11 window id to draw in (0: the root window)
    ScaleMode scale = ScaleMode::Fit;         // how the screen is laid on the output
    bool span = false;                        // Fullscreen: across every display, not the primary only
    std::uint32_t border_colour = 0;          // 0x00RRGGBB shown around the scaled screen
    // Hosted by a screen saver host: input never reaches the show (the host owns input, locking
    // and passwords), and the host's own blanking is not inhibited.
    bool hosted = false;
    // The lock guard's socket: the show's input comes from the guard, and the password check
    // is asked of it (-1: none).
    int guard_fd = -1;

    // Headless backend
    std::uint64_t message_cost_us = 20;       // virtual time one dispatched message takes
    std::uint64_t end_ms = 0;                 // 0: run until the program ends
    std::vector<InputEvent> input;            // sorted by at_ms
    std::vector<std::uint64_t> capture_ms;    // virtual times at which frames are taken
    std::string capture_dir;                  // frames go here as frame-<ms, 9 digits>.png
    // When set, frames go to this function instead: the virtual time and the screen's pixels
    // (0x00RRGGBB, top-down; valid only during the call).
    std::function<void(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height)> capture_sink;
    std::string audio_capture;                // what was played goes to this WAV file
    // When it points at a value that becomes non-zero (a signal handler's flag), the session
    // ends at its next look for a message, as at end_ms.
    const volatile int *end_when_set = nullptr;

    // Kernel
    std::string module_path;                  // GetModuleFileNameA; empty: the running executable
    std::uint32_t start_time_s = 0;           // headless calendar time at start (0: a fixed date)
};

// What the tools watch of a run (for traces): every dispatched message before and after its
// window procedure ran, and every message box shown.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void BeforeDispatch(const MSG &msg) {}
    virtual void AfterDispatch(const MSG &msg) {}
    virtual void MessageBoxShown(const char *text, const char *caption) {}
    // A sound began or ended playing: action "start" or "end", kind "wave" or "midi".
    virtual void SoundEvent(const char *action, const char *kind) {}
    // A window was created, or is about to be destroyed.
    virtual void WindowOpened(HWND hwnd, const char *class_name) {}
    virtual void WindowClosing(HWND hwnd) {}
};
// The observer of the run, or null; not owned.
void SetObserver(Observer *observer);
extern Observer *current_observer;
inline Observer *CurrentObserver() { return current_observer; }

// Parses one --input event text into the events it stands for (a click is a press and a
// release, a typed text a key press, character and release per letter); appends them to `out`.
// False with a message when the text is malformed.
bool ParseInputEvent(const std::string &text, std::vector<InputEvent> *out, std::string *error);

// Starts the platform; false with a message when the backend cannot start.
bool Initialize(const Options &options, std::string *error);
// Destroys what is left (windows, objects) and stops the backend.
void Shutdown();
extern Options current_options;
inline const Options &CurrentOptions() { return current_options; }

// What the tools use of the platform besides starting and stopping it.

// Prints the first reason sound cannot play, once, through `notice`; the reason is given at
// once when the platform started without sound. False when sound is unavailable.
bool WatchSound(std::function<void(const std::string &)> notice);
// The scale mode the settings file names; false when it names none.
bool ScaleFromSettings(ScaleMode *mode);
// Why sound cannot play in this run, or empty when it can.
std::string SoundUnavailable();
// The screen as it is now, as a PNG file.
bool WriteScreenPng(const std::string &path, std::string *error);
// Pixels (0x00RRGGBB, top-down) as 8-bit RGB PNG bytes (the same pixels always give the same
// bytes), and as a PNG file.
bool EncodePixelsPng(const std::uint32_t *pixels, int width, int height, std::vector<std::uint8_t> *png);
bool WritePixelsPng(const std::string &path, const std::uint32_t *pixels, int width, int height, std::string *error);
// Writes `bytes` to `path` whole; false with a message naming the path.
bool WriteBytesFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string *error);
// Sets or removes the screen saver password (its verifier in the settings).
bool SetScreenSaverPassword(const char *password, std::size_t length, std::string *error);
bool ClearScreenSaverPassword(std::string *error);

}  // namespace vexa::platform
