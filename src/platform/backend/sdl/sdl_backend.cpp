// The SDL backend: the real clock, an SDL window (full screen on the desktop, a window of its
// own, a foreign X11 window of a screen saver host, or a window the size of a dialog), input,
// and the virtual screen scaled to the output by the scaling mode, the border colour around it.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/backend/backend.h"
#include "platform/backend/sdl/sdl_keys.h"
#include "platform/backend/sdl/sdl_output.h"
#include "platform/backend/sdl/x11_window_watch.h"
#include "platform/gdi/blit_batch.h"
#include "platform/guard_link.h"
#include "platform/screen.h"
#include "platform/termination.h"
#include "platform/user/top_level_view.h"

namespace vexa::platform {
namespace {

// How often a busy message loop looks at SDL's events (a look costs microseconds).
constexpr std::uint64_t kInputPollIntervalUs = 500;
// The longest a wait sleeps without looking around (a signal also wakes it).
constexpr int kLongestWaitMs = 250;

class SdlBackend final : public Backend {
public:
    bool Start(const Options &options, std::string *error) override {
        options_ = options;
        foreign_ = options.window_mode == WindowMode::Foreign;
        // A hosted saver must not keep its host from blanking; a stand-alone one does.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, foreign_ || options.hosted ? "1" : "0");
        if (foreign_) {
            // SDL takes a foreign window that carries the full-screen state (as XScreenSaver's
            // does) for a full-screen window of its own: on every focus change it would set the
            // display mode to the window's size and iconify the window on focus loss. The
            // host's screen is not ours to change: SDL gets no mode-setting extension at all,
            // whatever the environment says.
            for (const char *hint : {SDL_HINT_VIDEO_X11_XRANDR, SDL_HINT_VIDEO_X11_XVIDMODE,
                                     SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS})
                SDL_SetHintWithPriority(hint, "0", SDL_HINT_OVERRIDE);
        }
        // Termination signals are handled by the runtime when it asked for it (a watchdog thread).
        if (TerminationFd() >= 0) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            SetTerminationWaker([] {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            });
        }
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return Fail(error, std::string("cannot start the display: ") + SDL_GetError());
        started_ = true;
        if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;

        int width = options.screen_width, height = options.screen_height;
        SDL_Window *window = nullptr;
        if (foreign_) {
            foreign_id_ = options.foreign_window ? options.foreign_window : X11WindowWatch::DisplayRoot();
            if (!foreign_id_ || !watch_.Open(foreign_id_))
                return Fail(error, "cannot draw in window " + std::to_string(foreign_id_) + ": no such window on the display");
            window = SDL_CreateWindowFrom(reinterpret_cast<void *>(foreign_id_));
            if (!window) return Fail(error, "cannot draw in window " + std::to_string(foreign_id_));
            if (width <= 0 || height <= 0) watch_.Size(&width, &height);
        } else {
            SDL_Rect bounds = OutputBounds(options);
            if (width <= 0 || height <= 0) width = bounds.w, height = bounds.h;
            // With no window manager, a window is placed exactly where it asks and nobody
            // answers a full-screen request: SDL would wait 100 ms for a change that never
            // comes. A plain window over the display shows the same, at once.
            const char *driver = SDL_GetCurrentVideoDriver();
            unmanaged_ = options.window_mode == WindowMode::Fullscreen && driver && SDL_strcmp(driver, "x11") == 0 &&
                         !X11WindowWatch::WindowManagerRunning();
            window = OpenOwnWindow(options, bounds, width, height, error);
            if (!window) return false;
        }
        FlushGdiBatch();
        TheScreen().Resize(width, height, options.bits);
        TheScreen().border_colour = options.border_colour;
        // On a foreign window OpenGL may not be had: present through the software path there.
        if (!output_.Create(window, foreign_, options.scale, error)) return false;
        if (options.window_mode == WindowMode::Fullscreen && !options.span)
            borders_.Create(SDL_GetWindowDisplayIndex(window), options.border_colour, !unmanaged_);
        SDL_DisplayMode mode;
        int refresh = SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0
                          ? mode.refresh_rate
                          : 0;
        frame_interval_us_ = 1000000 / static_cast<std::uint64_t>(refresh > 0 ? refresh : 60);
        if (!options.hosted && options.guard_fd < 0) SDL_StartTextInput();
        start_ = SDL_GetPerformanceCounter();
        frequency_ = SDL_GetPerformanceFrequency();
        Present();
        return true;
    }

    void Stop() override {
        CloseAudio();
        borders_.Destroy();
        FlushGdiBatch();  // the window's image may hold the screen: queued copies land first
        output_.Destroy();
        watch_.Close();
        for (int &fd : wake_pipe_) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        started_ = false;
    }

    ~SdlBackend() override { Stop(); }

    std::uint64_t NowUs() override {
        Uint64 ticks = SDL_GetPerformanceCounter() - start_;
        // The counter mostly counts nanoseconds: a division by a constant, no 64-bit divides.
        if (frequency_ == 1000000000) [[likely]]
            return static_cast<std::uint64_t>(ticks / 1000);
        return static_cast<std::uint64_t>(ticks / frequency_ * 1000000 + ticks % frequency_ * 1000000 / frequency_);
    }

    // Audio: SDL's device pulls the mixer on its own thread.
    bool OpenAudio(int rate, int channels, AudioSource *source, std::string *error) override {
        CloseAudio();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(error, std::string("no audio: ") + SDL_GetError());
        // SDL falls back to its file-writing and silent drivers when no sound system answers;
        // those are for tests that ask for them by name, never a user's sound.
        const char *driver = SDL_GetCurrentAudioDriver();
        const char *asked = SDL_getenv("SDL_AUDIODRIVER");
        if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "disk") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(error, "no audio device (no sound system answered)");
        }
        if (channels != 2) return Fail(error, "the audio output is stereo");
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        want.callback = [](void *user, Uint8 *stream, int len) {
            static_cast<AudioSource *>(user)->Mix(reinterpret_cast<std::int16_t *>(stream),
                                                  static_cast<std::size_t>(len) / sizeof(std::int16_t) /
                                                      static_cast<std::size_t>(2));
        };
        want.userdata = source;
        audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!audio_device_) {
            std::string why = std::string("no audio device: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(error, why);
        }
        audio_source_ = source;
        if (wake_event_ == 0) wake_event_ = SDL_RegisterEvents(1);
        SDL_PauseAudioDevice(audio_device_, 0);
        return true;
    }

    void CloseAudio() override {
        if (!audio_device_) return;
        SDL_CloseAudioDevice(audio_device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_device_ = 0;
        audio_source_ = nullptr;
    }

    // From the audio thread: wakes a wait of either kind.
    void WakeForAudio() override {
        if (wake_pipe_[1] >= 0) {
            char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
        }
        if (wake_event_ == 0 || wake_event_ == static_cast<Uint32>(-1)) return;
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }

    void PollInput(std::vector<BackendInput> &out) override {
        // The pace of the looks needs no fine clock: the coarse one costs a fraction of a
        // fine reading, and a busy loop asks here several times a message.
        timespec coarse;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        const std::uint64_t now = static_cast<std::uint64_t>(coarse.tv_sec) * 1000000u +
                                  static_cast<std::uint64_t>(coarse.tv_nsec) / 1000u;
        if (now - last_poll_ < kInputPollIntervalUs && !woken_) return;
        last_poll_ = now;
        woken_ = false;
        if (audio_source_) audio_source_->DeliverCompletions();
        if (foreign_) WatchForeignWindow();
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e, out);
        if (options_.guard_fd >= 0) {
            std::size_t first = out.size();
            GuardLinkPollInput(out);
            for (std::size_t i = first; i < out.size(); ++i)
                if (out[i].kind == BackendInput::Kind::MouseMove) output_.WindowToScreen(out[i].x, out[i].y, &out[i].x, &out[i].y);
        }
    }

    void Wait(std::uint64_t until_us, bool timed) override {
        Present();
        int timeout = kLongestWaitMs;
        std::uint64_t now = NowUs();
        if (timed) timeout = until_us <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until_us - now + 999) / 1000, kLongestWaitMs));
        // A frame held back by the refresh rate is shown when its time comes.
        if (TheScreen().Dirty() && output_.Window()) {
            std::uint64_t due = last_present_ + frame_interval_us_;
            timeout = std::min(timeout, due <= now ? 0 : static_cast<int>((due - now + 999) / 1000));
        }
        woken_ = true;  // whatever ends the wait, the next look at input is not skipped
        if (timeout <= 0) return;
        if (foreign_ || options_.guard_fd >= 0) WaitForDescriptors(timeout);
        else SDL_WaitEventTimeout(nullptr, timeout);
    }

    void Charge(std::uint64_t) override {
        // A busy loop still shows its drawing, at the display's pace.
        if (TheScreen().Dirty() && NowUs() - last_present_ >= frame_interval_us_) Present();
    }

    // A script's sleep: cut short when the run is ended (a signal, the host's window gone).
    void SleepMs(std::uint32_t ms) override {
        Present();
        const std::uint64_t until = NowUs() + static_cast<std::uint64_t>(ms) * 1000;
        for (std::uint64_t now = NowUs(); now < until && !SessionEnded(); now = NowUs()) {
            pollfd fds[2];
            nfds_t n = 0;
            if (TerminationFd() >= 0) fds[n++] = {TerminationFd(), POLLIN, 0};
            if (foreign_ && watch_.Descriptor() >= 0) fds[n++] = {watch_.Descriptor(), POLLIN, 0};
            int left = static_cast<int>((until - now + 999) / 1000);
            if (n == 0) {
                SDL_Delay(static_cast<Uint32>(left));
                break;
            }
            ::poll(fds, n, left);
            if (foreign_) WatchForeignWindow();
        }
    }

    // SIGTERM, SIGINT or SIGHUP, the host's window gone, or the close box of a dialog's window:
    // the run ends as a session does, every window destroyed, with no question asked.
    bool SessionEnded() override { return quit_requested_ || TerminationRequested(); }

    void Present() override {
        FlushGdiBatch();
        Screen &screen = TheScreen();
        if (options_.window_mode == WindowMode::Dialog) FollowTopLevels();
        if (!output_.Window() || !screen.Dirty()) return;
        std::uint64_t now = NowUs();
        if (now - last_present_ < frame_interval_us_ && last_present_ != 0) return;
        last_present_ = now ? now : 1;
        output_.Present(screen);
    }

    bool PointerPosition(int *x, int *y) override {
        // A hosted or guarded show has no pointer of its own.
        if (!output_.Window() || foreign_ || options_.hosted || options_.guard_fd >= 0) return false;
        SDL_PumpEvents();
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        output_.WindowToScreen(wx, wy, x, y);
        return true;
    }

    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    void SetScreenSaverRunning(bool running) override {
        if (foreign_ || options_.hosted) return;
        if (running) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }

    std::int64_t CalendarSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }

private:
    static bool Fail(std::string *error, const std::string &why) {
        if (error) *error = why;
        return false;
    }

    // Full screen: the primary display, or all of them with --span.
    static SDL_Rect OutputBounds(const Options &options) {
        SDL_Rect bounds{0, 0, 640, 480};
        SDL_GetDisplayBounds(0, &bounds);
        if (options.window_mode == WindowMode::Fullscreen && options.span) {
            for (int i = 1; i < SDL_GetNumVideoDisplays(); ++i) {
                SDL_Rect b;
                if (SDL_GetDisplayBounds(i, &b) == 0) SDL_UnionRect(&bounds, &b, &bounds);
            }
        }
        return bounds;
    }

    SDL_Window *OpenOwnWindow(const Options &options, const SDL_Rect &bounds, int width, int height, std::string *error) {
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = width, h = height;
        switch (options.window_mode) {
        case WindowMode::Fullscreen:
            if (options.span || unmanaged_) {
                flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
                x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
            } else {
                flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            }
            break;
        case WindowMode::Dialog:
            // Shown once a top-level window is, at its size.
            flags |= SDL_WINDOW_HIDDEN;
            w = 1, h = 1;
            break;
        default:
            flags |= SDL_WINDOW_RESIZABLE;
            if (options.window_width > 0 && options.window_height > 0) w = options.window_width, h = options.window_height;
            break;
        }
        SDL_Window *window = SDL_CreateWindow("Vexa", x, y, w, h, flags);
        if (!window) Fail(error, std::string("cannot open a window: ") + SDL_GetError());
        return window;
    }

    // A dialog-sized window follows the visible top-level windows: their part of the screen at
    // one pixel a pixel, the caption of the top one as its title.
    void FollowTopLevels() {
        TopLevelView view;
        SDL_Window *window = output_.Window();
        if (!window) return;
        if (!VisibleTopLevels(&view)) {
            if (dialog_shown_) SDL_HideWindow(window), dialog_shown_ = false;
            return;
        }
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w != view.width || h != view.height) {
            SDL_SetWindowSize(window, view.width, view.height);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            TheScreen().MarkDirty();
        }
        if (view.title != dialog_title_) SDL_SetWindowTitle(window, (dialog_title_ = view.title).c_str());
        output_.SetSource(view.x, view.y, view.width, view.height);
        if (!dialog_shown_) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            dialog_shown_ = true;
            output_.Invalidate();
            TheScreen().MarkDirty();
        }
    }

    // A host's window changed size or was exposed: draw it all again at the new size. SDL
    // knows nothing of a foreign window's size, so it is taken anew.
    void WatchForeignWindow() {
        bool resized = false, exposed = false, gone = false;
        int w = 0, h = 0;
        watch_.Poll(&resized, &w, &h, &exposed, &gone);
        if (gone) {
            // The host took its window away: the run is over, as on SIGTERM.
            quit_requested_ = true;
            NoteHostEnded();
            return;
        }
        if (resized) {
            std::string ignored;
            SDL_Window *window = SDL_CreateWindowFrom(reinterpret_cast<void *>(foreign_id_));
            FlushGdiBatch();
            output_.Destroy();
            if (window) output_.Create(window, true, options_.scale, &ignored);
        }
        if (resized || exposed) {
            output_.Invalidate();
            TheScreen().MarkDirty();
        }
    }

    void WaitForDescriptors(int timeout_ms) {
        pollfd fds[4];
        nfds_t n = 0;
        if (watch_.Descriptor() >= 0) fds[n++] = {watch_.Descriptor(), POLLIN, 0};
        if (TerminationFd() >= 0) fds[n++] = {TerminationFd(), POLLIN, 0};
        if (GuardLinkFd() >= 0) fds[n++] = {GuardLinkFd(), POLLIN, 0};
        if (wake_pipe_[0] >= 0) fds[n++] = {wake_pipe_[0], POLLIN, 0};
        // A termination signal ends the wait early.
        ::poll(fds, n, timeout_ms);
        char drain[64];
        if (wake_pipe_[0] >= 0)
            while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
            }
    }

    void Translate(const SDL_Event &e, std::vector<BackendInput> &out) {
        // Hosted, the host owns input: only closing and the window's own events count. Guarded,
        // input comes from the guard.
        const bool input_allowed = !options_.hosted && options_.guard_fd < 0;
        BackendInput in;
        switch (e.type) {
        case SDL_MOUSEMOTION:
            if (!input_allowed) return;
            in.kind = BackendInput::Kind::MouseMove;
            output_.WindowToScreen(e.motion.x, e.motion.y, &in.x, &in.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!input_allowed) return;
            in.kind = e.type == SDL_MOUSEBUTTONDOWN ? BackendInput::Kind::ButtonDown : BackendInput::Kind::ButtonUp;
            in.button = e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : 0;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!input_allowed) return;
            in.kind = e.type == SDL_KEYDOWN ? BackendInput::Kind::KeyDown : BackendInput::Kind::KeyUp;
            in.vk = VirtualKeyFromSdl(e.key.keysym.sym);
            in.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            break;
        case SDL_TEXTINPUT:
            if (input_allowed) TranslateText(e.text.text, out);
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) borders_.Repaint(e.window.windowID);
            if (output_.Window() && e.window.windowID != SDL_GetWindowID(output_.Window())) return;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // A dialog of the original has no close box; its window on the desktop has one.
                if (options_.window_mode == WindowMode::Dialog) {
                    quit_requested_ = true;
                    return;
                }
                in.kind = BackendInput::Kind::Close;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                if (!input_allowed) return;
                in.kind = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? BackendInput::Kind::Activate
                                                                         : BackendInput::Kind::Deactivate;
            } else {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    output_.Invalidate();
                    TheScreen().MarkDirty();
                }
                return;
            }
            break;
        case SDL_QUIT:
            quit_requested_ = true;
            return;
        default: return;
        }
        out.push_back(in);
    }

    // Text comes as UTF-8; the platform's texts are code page 1252 (Latin-1 part here).
    static void TranslateText(const char *text, std::vector<BackendInput> &out) {
        const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
        while (*s) {
            unsigned c = *s++;
            if (c >= 0xC0 && c < 0xE0 && *s) {
                c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
            } else if (c >= 0x80) {
                while ((*s & 0xC0) == 0x80) ++s;
                c = '?';
            }
            BackendInput ch;
            ch.kind = BackendInput::Kind::Char;
            ch.vk = c <= 0xFF ? c : '?';
            out.push_back(ch);
        }
    }

    Options options_;
    bool foreign_ = false;
    bool unmanaged_ = false;  // full screen on a display without a window manager
    unsigned long foreign_id_ = 0;
    bool started_ = false;
    SdlOutput output_;
    SdlBorderWindows borders_;
    X11WindowWatch watch_;
    bool dialog_shown_ = false;
    std::string dialog_title_;
    Uint64 start_ = 0, frequency_ = 1;
    std::uint64_t last_present_ = 0, last_poll_ = 0;
    std::uint64_t frame_interval_us_ = 16666;
    bool woken_ = true;
    bool quit_requested_ = false;
    int wake_pipe_[2] = {-1, -1};
    SDL_AudioDeviceID audio_device_ = 0;
    AudioSource *audio_source_ = nullptr;
    Uint32 wake_event_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace vexa::platform
