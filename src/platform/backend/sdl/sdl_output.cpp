#include "platform/backend/sdl/sdl_output.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa::platform {

PresentPath RequestedPresentPath(std::string *error) {
    const char *asked = std::getenv("VEXA_PRESENT");
    if (!asked || !*asked || std::strcmp(asked, "auto") == 0) return PresentPath::Auto;
    if (std::strcmp(asked, "framebuffer") == 0) return PresentPath::Framebuffer;
    if (std::strcmp(asked, "gl") == 0) return PresentPath::OpenGl;
    if (error) *error = std::string("VEXA_PRESENT=") + asked + ": not auto, framebuffer or gl; deciding as auto";
    return PresentPath::Auto;
}

bool SoftwareRenderer(const char *renderer) {
    if (!renderer || !*renderer) return true;
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char *soft : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

namespace {

// Pixels of 4 bytes with red, green and blue where the screen keeps them.
bool ScreenOrder(const SDL_PixelFormat &f) {
    return f.BytesPerPixel == 4 && f.Rmask == 0xFF0000 && f.Gmask == 0xFF00 && f.Bmask == 0xFF;
}

// Hardware OpenGL needs a graphics device: a DRM node (Mesa's drivers) or NVIDIA's own. With
// neither, only a software rasteriser can answer, and asking one costs tens of megabytes.
bool GraphicsDevicePresent() {
    if (DIR *dri = ::opendir("/dev/dri")) {
        bool found = false;
        while (dirent *e = ::readdir(dri))
            if (std::strncmp(e->d_name, "renderD", 7) == 0 || std::strncmp(e->d_name, "card", 4) == 0) found = true;
        ::closedir(dri);
        if (found) return true;
    }
    return ::access("/dev/nvidiactl", F_OK) == 0;
}

// The renderer of an OpenGL context on a hidden window of its own, so the show's window
// never becomes an OpenGL one for the question.
PresentPath ProbeOpenGl() {
    if (!GraphicsDevicePresent()) return PresentPath::Framebuffer;
    SDL_Window *probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return PresentPath::Framebuffer;
    const char *renderer = nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (context) {
        using GetString = const unsigned char *(*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
            renderer = reinterpret_cast<const char *>(get(kGlRenderer));
    }
    const bool software = SoftwareRenderer(renderer);
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(probe);
    return software ? PresentPath::Framebuffer : PresentPath::OpenGl;
}

}  // namespace

PresentPath ChosenPresentPath() {
    static PresentPath chosen = [] {
        std::string error;
        PresentPath asked = RequestedPresentPath(&error);
        if (!error.empty()) std::fprintf(stderr, "vexa: %s\n", error.c_str());
        return asked == PresentPath::Auto ? ProbeOpenGl() : asked;
    }();
    return chosen;
}

bool SdlOutput::Create(SDL_Window *window, bool foreign, ScaleMode mode, std::string *error) {
    Destroy();
    window_ = window;
    mode_ = mode;
    full_ = true;
    const bool framebuffer = ChosenPresentPath() == PresentPath::Framebuffer;
    // The window's surface is then SDL's own memory sent with X's shared-memory images, not
    // a texture of an OpenGL renderer behind it. (A variable of SDL's own still wins.)
    if (framebuffer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    software_ = foreign || framebuffer;
    if (!software_) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) software_ = true;  // no accelerated renderer: the surface path serves
    }
    if (software_ && !SDL_GetWindowSurface(window_)) {
        if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void SdlOutput::Destroy() {
    TakeBackSurface();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    // A window made from a foreign one is only let go of; X keeps the window itself.
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
    texture_width_ = texture_height_ = 0;
    mapped_ = OutputRect{};
}

void SdlOutput::SetSource(int x, int y, int width, int height) {
    SDL_Rect s{x, y, width, height};
    if (has_source_ && s.x == source_.x && s.y == source_.y && s.w == source_.w && s.h == source_.h) return;
    has_source_ = true;
    source_ = s;
    full_ = true;
}

namespace {

// A present of this many pixels (1 MiB) or more is written past the caches: it would only push
// out what the next tick draws from, and the display reads it from memory anyway.
constexpr std::int64_t kStreamedPixels = 1 << 18;

// One row of screen pixels to the window's 0x00RRGGBB surface with its alpha bits set;
// `streamed` writes it around the caches, when it is long enough to fill whole cache lines.
void CopyRow(std::uint32_t *dst, const std::uint32_t *src, int n, std::uint32_t alpha, bool streamed) {
    int i = 0;
#if defined(__SSE2__)
    if (streamed && n >= 64) {
        for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15); ++i) dst[i] = (src[i] & 0xFFFFFF) | alpha;
        const __m128i mask = _mm_set1_epi32(0xFFFFFF), bits = _mm_set1_epi32(static_cast<int>(alpha));
        for (; i + 4 <= n; i += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i), _mm_or_si128(_mm_and_si128(v, mask), bits));
        }
    }
#else
    (void)streamed;
#endif
    for (; i < n; ++i) dst[i] = (src[i] & 0xFFFFFF) | alpha;
}

}  // namespace

OutputRect SdlOutput::Layout(int ow, int oh) const {
    return ScaledOutputRect(mode_, source_.w, source_.h, ow, oh);
}

void SdlOutput::Present(Screen &screen) {
    if (!window_) return;
    // Each rectangle is one request to the display on the framebuffer path, one texture
    // upload to OpenGL, which pays more per call.
    const bool dirty = screen.TakeDirty(nullptr, &rects_, software_ ? Screen::kMaxRects : 32);
    if (!dirty && !full_) return;
    if (!has_source_) source_ = {0, 0, screen.Width(), screen.Height()};
    // The source lies inside the screen.
    source_.x = std::clamp(source_.x, 0, screen.Width() - 1);
    source_.y = std::clamp(source_.y, 0, screen.Height() - 1);
    source_.w = std::clamp(source_.w, 1, screen.Width() - source_.x);
    source_.h = std::clamp(source_.h, 1, screen.Height() - source_.y);
    if (software_) PresentSurface(screen);
    else PresentRenderer(screen);
    full_ = false;
}

void SdlOutput::MapLayout(const OutputRect &r) {
    const SDL_Rect &s = source_;
    if (r == mapped_ && s.x == mapped_source_.x && s.y == mapped_source_.y && s.w == mapped_source_.w &&
        s.h == mapped_source_.h && !columns_.empty())
        return;
    mapped_ = r, mapped_source_ = s;
    // Nearest pixel, sampled at the centre of each output pixel.
    columns_.resize(static_cast<std::size_t>(r.width));
    rows_.resize(static_cast<std::size_t>(r.height));
    for (int i = 0; i < r.width; ++i)
        columns_[static_cast<std::size_t>(i)] = s.x + static_cast<int>((std::int64_t{2 * i + 1} * s.w) / (2 * std::int64_t{r.width}));
    for (int j = 0; j < r.height; ++j)
        rows_[static_cast<std::size_t>(j)] = s.y + static_cast<int>((std::int64_t{2 * j + 1} * s.h) / (2 * std::int64_t{r.height}));
}

bool SdlOutput::ScaleArea(Screen &screen, SDL_Surface *surface, const OutputRect &r, const Screen::Area &area,
                          bool streamed, SDL_Rect *out) {
    const int sw = source_.w, sh = source_.h;
    // The changed part in source coordinates, then the output pixels that sample it (a pixel
    // more on every side: the same mapping drawn again changes nothing).
    int ax0 = std::max(area.left - source_.x, 0), ay0 = std::max(area.top - source_.y, 0);
    int ax1 = std::min(area.right - source_.x, sw), ay1 = std::min(area.bottom - source_.y, sh);
    if (ax0 >= ax1 || ay0 >= ay1) return false;
    const std::uint32_t alpha = surface->format->Amask;
    if (r.width == sw && r.height == sh) {
        // One output pixel a screen pixel: the rows as they are.
        int dx0 = std::max(r.x + ax0, 0), dx1 = std::min(r.x + ax1, surface->w);
        int dy0 = std::max(r.y + ay0, 0), dy1 = std::min(r.y + ay1, surface->h);
        if (dx0 >= dx1 || dy0 >= dy1) return false;
        for (int y = dy0; y < dy1; ++y) {
            const std::uint32_t *src = screen.Row(source_.y + y - r.y) + source_.x + (dx0 - r.x);
            auto *dst = reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(surface->pixels) +
                                                          static_cast<std::size_t>(y) * surface->pitch) + dx0;
            CopyRow(dst, src, dx1 - dx0, alpha, streamed);
        }
        *out = SDL_Rect{dx0, dy0, dx1 - dx0, dy1 - dy0};
        return true;
    }
    auto lo = [](int a, int o, int s) { return static_cast<int>(std::int64_t{a} * o / s) - 1; };
    auto hi = [](int a, int o, int s) { return static_cast<int>((std::int64_t{a} * o + s - 1) / s) + 1; };
    int dx0 = std::max({r.x + lo(ax0, r.width, sw), r.x, 0});
    int dx1 = std::min({r.x + hi(ax1, r.width, sw), r.x + r.width, surface->w});
    int dy0 = std::max({r.y + lo(ay0, r.height, sh), r.y, 0});
    int dy1 = std::min({r.y + hi(ay1, r.height, sh), r.y + r.height, surface->h});
    if (dx0 >= dx1 || dy0 >= dy1) return false;
    const int *columns = columns_.data() + (dx0 - r.x);
    const std::size_t count = static_cast<std::size_t>(dx1 - dx0);
    const std::uint32_t *previous = nullptr;
    int previous_sy = -1;
    for (int y = dy0; y < dy1; ++y) {
        const int sy = rows_[static_cast<std::size_t>(y - r.y)];
        auto *dst = reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(surface->pixels) +
                                                      static_cast<std::size_t>(y) * surface->pitch) + dx0;
        // An enlarged screen shows each row more than once: the row is copied, not sampled again.
        if (sy == previous_sy) {
            std::memcpy(dst, previous, count * 4);
        } else {
            const std::uint32_t *src = screen.Row(sy);
            for (std::size_t i = 0; i < count; ++i) dst[i] = (src[columns[i]] & 0xFFFFFF) | alpha;
        }
        previous = dst, previous_sy = sy;
    }
    *out = SDL_Rect{dx0, dy0, dx1 - dx0, dy1 - dy0};
    return true;
}

bool SdlOutput::ShowsWholeScreen(const Screen &screen) const {
    return source_.x == 0 && source_.y == 0 && source_.w == screen.Width() && source_.h == screen.Height();
}

bool SdlOutput::LendSurface(Screen &screen, SDL_Surface *surface, const OutputRect &r) {
    const SDL_PixelFormat &f = *surface->format;
    const int w = screen.Width(), h = screen.Height();
    const bool fits = ScreenOrder(f) && f.Amask == 0 && !SDL_MUSTLOCK(surface) && surface->w == w && surface->h == h &&
                      surface->pitch == w * 4 && (reinterpret_cast<std::uintptr_t>(surface->pixels) & 3) == 0 &&
                      ShowsWholeScreen(screen) && r.x == 0 && r.y == 0 && r.width == w && r.height == h;
    if (!fits || !screen.LendPixels(this, static_cast<std::uint32_t *>(surface->pixels))) return false;
    lent_to_ = &screen;
    return true;
}

bool SdlOutput::PresentLent(Screen &screen) {
    if (!lent_to_->PixelsLentBy(this)) {
        lent_to_ = nullptr;  // a resize gave the screen memory of its own again: nothing to copy back
        return false;
    }
    if (&screen != lent_to_ || !ShowsWholeScreen(screen)) return false;
    if (full_) return SDL_UpdateWindowSurface(window_) == 0;
    updated_.clear();
    for (const Screen::Area &a : rects_) updated_.push_back(SDL_Rect{a.left, a.top, a.right - a.left, a.bottom - a.top});
    return updated_.empty() || SDL_UpdateWindowSurfaceRects(window_, updated_.data(), static_cast<int>(updated_.size())) == 0;
}

void SdlOutput::TakeBackSurface() {
    if (lent_to_) lent_to_->TakeBackPixels(this);
    lent_to_ = nullptr;
}

void SdlOutput::PresentSurface(Screen &screen) {
    if (lent_to_) {
        if (PresentLent(screen)) return;
        // The surface SDL is about to make anew still holds the screen: it comes back first,
        // and the whole picture goes to the window below.
        TakeBackSurface();
        full_ = true;
    }
    SDL_Surface *surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int sw = source_.w, sh = source_.h;
    OutputRect r = Layout(surface->w, surface->h);
    if (r.width < 1) return;
    if (LendSurface(screen, surface, r)) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    const bool direct = ScreenOrder(*surface->format);
    if (full_ || !direct) {
        Uint32 border = SDL_MapRGB(surface->format, (screen.border_colour >> 16) & 0xFF,
                                   (screen.border_colour >> 8) & 0xFF, screen.border_colour & 0xFF);
        SDL_FillRect(surface, nullptr, border);
        rects_.assign(1, Screen::Area{source_.x, source_.y, source_.x + sw, source_.y + sh});
    }
    if (!direct) {
        // An unusual window format: let SDL convert the whole picture.
        SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(
            screen.Row(source_.y) + source_.x, sw, sh, 32, screen.Width() * 4, SDL_PIXELFORMAT_RGB888);
        if (!src) return;
        SDL_Rect dst{r.x, r.y, r.width, r.height};
        SDL_BlitScaled(src, nullptr, surface, &dst);
        SDL_FreeSurface(src);
        SDL_UpdateWindowSurface(window_);
        return;
    }
    MapLayout(r);
    updated_.clear();
    std::int64_t pixels = 0;
    for (const Screen::Area &area : rects_) pixels += std::int64_t{area.right - area.left} * (area.bottom - area.top);
    const bool streamed = pixels >= kStreamedPixels;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (const Screen::Area &area : rects_) {
        SDL_Rect changed;
        if (ScaleArea(screen, surface, r, area, streamed, &changed)) updated_.push_back(changed);
    }
#if defined(__SSE2__)
    if (streamed) _mm_sfence();  // the streamed rows are in memory before the display is told
#endif
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full_) SDL_UpdateWindowSurface(window_);
    else if (!updated_.empty()) SDL_UpdateWindowSurfaceRects(window_, updated_.data(), static_cast<int>(updated_.size()));
}

void SdlOutput::PresentRenderer(Screen &screen) {
    if (!texture_ || texture_width_ != screen.Width() || texture_height_ != screen.Height()) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen.Width(),
                                     screen.Height());
        if (!texture_) return;
        texture_width_ = screen.Width(), texture_height_ = screen.Height();
        full_ = true;
    }
    if (full_) rects_.assign(1, Screen::Area{0, 0, screen.Width(), screen.Height()});
    for (const Screen::Area &area : rects_) {
        if (area.left >= area.right || area.top >= area.bottom) continue;
        SDL_Rect changed{area.left, area.top, area.right - area.left, area.bottom - area.top};
        SDL_UpdateTexture(texture_, &changed, screen.Row(area.top) + area.left, screen.Width() * 4);
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    OutputRect r = Layout(ow, oh);
    std::uint32_t border = screen.border_colour;
    SDL_SetRenderDrawColor(renderer_, (border >> 16) & 0xFF, (border >> 8) & 0xFF, border & 0xFF, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{r.x, r.y, r.width, r.height};
    SDL_RenderCopy(renderer_, texture_, &source_, &dst);
    SDL_RenderPresent(renderer_);
}

void SdlOutput::WindowToScreen(int wx, int wy, int *sx, int *sy) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_ && !software_) SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    else ow = ww, oh = wh;
    // A high-density display has more output pixels than window coordinates.
    int ox = ww > 0 ? static_cast<int>(std::int64_t{wx} * ow / ww) : wx;
    int oy = wh > 0 ? static_cast<int>(std::int64_t{wy} * oh / wh) : wy;
    OutputToScreen(Layout(ow, oh), source_.w, source_.h, ox, oy, sx, sy);
    *sx += source_.x, *sy += source_.y;
}

void SdlBorderWindows::Create(int used, std::uint32_t colour, bool managed) {
    Destroy();
    colour_ = colour;
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        if (i == used) continue;
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                             (managed ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_ALWAYS_ON_TOP);
        SDL_Window *w = SDL_CreateWindow("Vexa", b.x, b.y, b.w, b.h, flags);
        if (!w) continue;
        windows_.push_back(w);
        Paint(w);
    }
}

void SdlBorderWindows::Destroy() {
    for (SDL_Window *w : windows_) SDL_DestroyWindow(w);
    windows_.clear();
}

void SdlBorderWindows::Repaint(Uint32 window_id) {
    for (SDL_Window *w : windows_)
        if (SDL_GetWindowID(w) == window_id) Paint(w);
}

// A fill of the window's surface: the same path as the show's own window, no renderer.
void SdlBorderWindows::Paint(SDL_Window *window) {
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, (colour_ >> 16) & 0xFF, (colour_ >> 8) & 0xFF, colour_ & 0xFF));
    SDL_UpdateWindowSurface(window);
}

}  // namespace vexa::platform
