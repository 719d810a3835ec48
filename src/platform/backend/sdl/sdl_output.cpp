#include "platform/backend/sdl/sdl_output.h"

#include <algorithm>

namespace vexa::platform {

bool SdlOutput::Create(SDL_Window *window, bool software, ScaleMode mode, std::string *error) {
    Destroy();
    window_ = window;
    software_ = software;
    mode_ = mode;
    full_ = true;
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
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    // A window made from a foreign one is only let go of; X keeps the window itself.
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
    texture_width_ = texture_height_ = 0;
}

void SdlOutput::SetSource(int x, int y, int width, int height) {
    SDL_Rect s{x, y, width, height};
    if (has_source_ && s.x == source_.x && s.y == source_.y && s.w == source_.w && s.h == source_.h) return;
    has_source_ = true;
    source_ = s;
    full_ = true;
}

OutputRect SdlOutput::Layout(int ow, int oh) const {
    return ScaledOutputRect(mode_, source_.w, source_.h, ow, oh);
}

void SdlOutput::Present(Screen &screen, const Screen::Area &area) {
    if (!window_) return;
    if (!has_source_) source_ = {0, 0, screen.Width(), screen.Height()};
    // The source lies inside the screen.
    source_.x = std::clamp(source_.x, 0, screen.Width() - 1);
    source_.y = std::clamp(source_.y, 0, screen.Height() - 1);
    source_.w = std::clamp(source_.w, 1, screen.Width() - source_.x);
    source_.h = std::clamp(source_.h, 1, screen.Height() - source_.y);
    if (software_) PresentSurface(screen, area);
    else PresentRenderer(screen, area);
    full_ = false;
}

void SdlOutput::PresentSurface(Screen &screen, Screen::Area area) {
    SDL_Surface *surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int sw = source_.w, sh = source_.h;
    OutputRect r = Layout(surface->w, surface->h);
    if (r.width < 1) return;
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                        surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
    if (full_ || !direct) {
        Uint32 border = SDL_MapRGB(surface->format, (screen.border_colour >> 16) & 0xFF,
                                   (screen.border_colour >> 8) & 0xFF, screen.border_colour & 0xFF);
        SDL_FillRect(surface, nullptr, border);
        area = {source_.x, source_.y, source_.x + sw, source_.y + sh};
    }
    // The changed part in source coordinates, then the output pixels that sample it (a pixel
    // more on every side: the same mapping drawn again changes nothing).
    int ax0 = std::max(area.left - source_.x, 0), ay0 = std::max(area.top - source_.y, 0);
    int ax1 = std::min(area.right - source_.x, sw), ay1 = std::min(area.bottom - source_.y, sh);
    if (ax0 >= ax1 || ay0 >= ay1) return;
    auto lo = [](int a, int out, int src) { return static_cast<int>(std::int64_t{a} * out / src) - 1; };
    auto hi = [](int a, int out, int src) { return static_cast<int>((std::int64_t{a} * out + src - 1) / src) + 1; };
    int dx0 = std::max({r.x + lo(ax0, r.width, sw), r.x, 0});
    int dx1 = std::min({r.x + hi(ax1, r.width, sw), r.x + r.width, surface->w});
    int dy0 = std::max({r.y + lo(ay0, r.height, sh), r.y, 0});
    int dy1 = std::min({r.y + hi(ay1, r.height, sh), r.y + r.height, surface->h});
    if (dx0 >= dx1 || dy0 >= dy1) return;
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
    // Nearest pixel, sampled at the centre of each output pixel.
    column_map_.resize(static_cast<std::size_t>(dx1 - dx0));
    for (int x = dx0; x < dx1; ++x)
        column_map_[static_cast<std::size_t>(x - dx0)] =
            source_.x + static_cast<int>((std::int64_t{2 * (x - r.x) + 1} * sw) / (2 * std::int64_t{r.width}));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const std::uint32_t alpha = surface->format->Amask;
    for (int y = dy0; y < dy1; ++y) {
        int sy = source_.y + static_cast<int>((std::int64_t{2 * (y - r.y) + 1} * sh) / (2 * std::int64_t{r.height}));
        const std::uint32_t *src = screen.Row(sy);
        auto *dst = reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(surface->pixels) +
                                                      static_cast<std::size_t>(y) * surface->pitch) + dx0;
        for (std::size_t i = 0; i < column_map_.size(); ++i) dst[i] = (src[column_map_[i]] & 0xFFFFFF) | alpha;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full_) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_Rect changed{dx0, dy0, dx1 - dx0, dy1 - dy0};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

void SdlOutput::PresentRenderer(Screen &screen, const Screen::Area &dirty) {
    if (!texture_ || texture_width_ != screen.Width() || texture_height_ != screen.Height()) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen.Width(),
                                     screen.Height());
        if (!texture_) return;
        texture_width_ = screen.Width(), texture_height_ = screen.Height();
        full_ = true;
    }
    Screen::Area area = full_ ? Screen::Area{0, 0, screen.Width(), screen.Height()} : dirty;
    if (area.left < area.right && area.top < area.bottom) {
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

void SdlBorderWindows::Create(int used, std::uint32_t colour) {
    Destroy();
    colour_ = colour;
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        if (i == used) continue;
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        SDL_Window *w = SDL_CreateWindow("Vexa", b.x, b.y, b.w, b.h,
                                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SKIP_TASKBAR);
        if (!w) continue;
        SDL_Renderer *r = SDL_CreateRenderer(w, -1, 0);
        if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        windows_.push_back({w, r});
        Paint(windows_.back());
    }
}

void SdlBorderWindows::Destroy() {
    for (const Entry &e : windows_) {
        if (e.renderer) SDL_DestroyRenderer(e.renderer);
        SDL_DestroyWindow(e.window);
    }
    windows_.clear();
}

void SdlBorderWindows::Repaint(Uint32 window_id) {
    for (const Entry &e : windows_)
        if (SDL_GetWindowID(e.window) == window_id) Paint(e);
}

void SdlBorderWindows::Paint(const Entry &e) {
    if (!e.renderer) return;
    SDL_SetRenderDrawColor(e.renderer, (colour_ >> 16) & 0xFF, (colour_ >> 8) & 0xFF, colour_ & 0xFF, 255);
    SDL_RenderClear(e.renderer);
    SDL_RenderPresent(e.renderer);
}

}  // namespace vexa::platform
