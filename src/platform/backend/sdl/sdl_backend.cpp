// The SDL backend: the real clock, an SDL window (full screen on the desktop, a window of its
// own, or a foreign X11 window), input, and the virtual screen scaled to the window with its
// aspect kept and the border colour around it.
#include <SDL2/SDL.h>

#include <algorithm>
#include <ctime>

#include "platform/backend/backend.h"
#include "platform/backend/sdl/sdl_keys.h"
#include "platform/screen.h"

namespace vexa::platform {
namespace {

class SdlBackend final : public Backend {
public:
    bool Start(const Options &options, std::string *error) override {
        options_ = options;
        foreign_ = options.window_mode == WindowMode::Foreign;
        // A hosted saver must not keep its host from blanking; a stand-alone one does.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, foreign_ ? "1" : "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return Fail(error, "cannot start the display");
        started_ = true;

        int width = options.screen_width, height = options.screen_height;
        SDL_Rect bounds{0, 0, 640, 480};
        SDL_GetDisplayBounds(0, &bounds);
        if (foreign_) {
            window_ = SDL_CreateWindowFrom(reinterpret_cast<void *>(options.foreign_window));
            if (!window_) return Fail(error, "cannot draw in window " + std::to_string(options.foreign_window));
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (width <= 0 || height <= 0) width = w, height = h;
        } else {
            if (width <= 0 || height <= 0) width = bounds.w, height = bounds.h;
            Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
            int ww = width, wh = height;
            if (options.window_mode == WindowMode::Fullscreen) {
                flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            } else {
                flags |= SDL_WINDOW_RESIZABLE;
                if (options.window_width > 0 && options.window_height > 0) ww = options.window_width, wh = options.window_height;
            }
            window_ = SDL_CreateWindow("Vexa", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
            if (!window_) return Fail(error, std::string("cannot open a window: ") + SDL_GetError());
        }
        // On a foreign window OpenGL may not be had: present through the software path there.
        renderer_ = SDL_CreateRenderer(window_, -1, foreign_ ? SDL_RENDERER_SOFTWARE : 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return Fail(error, std::string("cannot draw: ") + SDL_GetError());
        TheScreen().Resize(width, height, options.bits);
        SDL_RenderSetLogicalSize(renderer_, width, height);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) return Fail(error, std::string("cannot make the screen texture: ") + SDL_GetError());
        SDL_StartTextInput();
        start_ = SDL_GetPerformanceCounter();
        frequency_ = SDL_GetPerformanceFrequency();
        Present();
        return true;
    }

    void Stop() override {
        CloseAudio();
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        started_ = false;
    }

    ~SdlBackend() override { Stop(); }

    std::uint64_t NowUs() override {
        Uint64 ticks = SDL_GetPerformanceCounter() - start_;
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
        if (channels != 2) return Fail(error, "the audio output is stereo");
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

    void WakeForAudio() override {
        if (wake_event_ == 0 || wake_event_ == static_cast<Uint32>(-1)) return;
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }

    void PollInput(std::vector<BackendInput> &out) override {
        if (audio_source_) audio_source_->DeliverCompletions();
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e, out);
    }

    void Wait(std::uint64_t until_us, bool timed) override {
        Present();
        int timeout = 250;
        if (timed) {
            std::uint64_t now = NowUs();
            timeout = until_us <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until_us - now + 999) / 1000, 250));
        }
        if (timeout > 0) SDL_WaitEventTimeout(nullptr, timeout);
    }

    void Charge(std::uint64_t) override {
        // A busy loop still shows its drawing now and then.
        std::uint64_t now = NowUs();
        if (now - last_present_ >= 16000) Present();
    }

    void SleepMs(std::uint32_t ms) override {
        Present();
        SDL_Delay(ms);
    }

    bool SessionEnded() override { return false; }

    void Present() override {
        Screen &screen = TheScreen();
        if (!renderer_ || !screen.TakeDirty()) return;
        last_present_ = NowUs();
        SDL_UpdateTexture(texture_, nullptr, screen.Pixels(), screen.Width() * 4);
        std::uint32_t border = screen.border_colour;
        SDL_SetRenderDrawColor(renderer_, (border >> 16) & 0xFF, (border >> 8) & 0xFF, border & 0xFF, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    bool PointerPosition(int *x, int *y) override {
        if (!window_ || !renderer_) return false;
        SDL_PumpEvents();
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(renderer_, wx, wy, &lx, &ly);
        *x = static_cast<int>(lx);
        *y = static_cast<int>(ly);
        return true;
    }

    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    void SetScreenSaverRunning(bool running) override {
        if (foreign_) return;
        if (running) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }

    std::int64_t CalendarSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }

private:
    static bool Fail(std::string *error, const std::string &why) {
        if (error) *error = why;
        return false;
    }

    void Translate(const SDL_Event &e, std::vector<BackendInput> &out) {
        BackendInput in;
        switch (e.type) {
        case SDL_MOUSEMOTION:
            in.kind = BackendInput::Kind::MouseMove, in.x = e.motion.x, in.y = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            in.kind = e.type == SDL_MOUSEBUTTONDOWN ? BackendInput::Kind::ButtonDown : BackendInput::Kind::ButtonUp;
            in.button = e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : 0;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            in.kind = e.type == SDL_KEYDOWN ? BackendInput::Kind::KeyDown : BackendInput::Kind::KeyUp;
            in.vk = VirtualKeyFromSdl(e.key.keysym.sym);
            in.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            break;
        case SDL_TEXTINPUT: {
            // Text comes as UTF-8; the platform's texts are code page 1252 (Latin-1 part here).
            const unsigned char *s = reinterpret_cast<const unsigned char *>(e.text.text);
            while (*s) {
                unsigned c = *s++;
                if (c >= 0xC0 && c < 0xE0 && *s) c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
                else if (c >= 0x80) {
                    while ((*s & 0xC0) == 0x80) ++s;
                    c = '?';
                }
                BackendInput ch;
                ch.kind = BackendInput::Kind::Char;
                ch.vk = c <= 0xFF ? c : '?';
                out.push_back(ch);
            }
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) in.kind = BackendInput::Kind::Activate;
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.kind = BackendInput::Kind::Deactivate;
            else if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.kind = BackendInput::Kind::Close;
            else {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    TheScreen().MarkDirty();
                return;
            }
            break;
        case SDL_QUIT: in.kind = BackendInput::Kind::Close; break;
        default: return;
        }
        out.push_back(in);
    }

    Options options_;
    bool foreign_ = false;
    bool started_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    Uint64 start_ = 0, frequency_ = 1;
    std::uint64_t last_present_ = 0;
    SDL_AudioDeviceID audio_device_ = 0;
    AudioSource *audio_source_ = nullptr;
    Uint32 wake_event_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace vexa::platform
