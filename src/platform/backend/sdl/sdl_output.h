// One SDL window that shows the screen: scaled by the mode, the border colour around it, and
// only the changed part sent again. A window drawn through its surface (the software path, the
// one a foreign window gets) copies just the changed rectangle; one with a renderer updates
// just that part of its texture.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/scaling.h"
#include "platform/screen.h"

namespace vexa::platform {

class SdlOutput {
public:
    ~SdlOutput() { Destroy(); }
    // Takes `window`; `software` draws through the window's surface instead of a renderer.
    bool Create(SDL_Window *window, bool software, ScaleMode mode, std::string *error);
    void Destroy();
    SDL_Window *Window() const { return window_; }
    // The part of the screen shown (all of it unless set).
    void SetSource(int x, int y, int width, int height);
    // Draws the changed `area` of the screen (all of it after Invalidate) and shows it.
    void Present(Screen &screen, const Screen::Area &area);
    // The next Present draws everything (after a size change or an exposure).
    void Invalidate() { full_ = true; }
    // Window coordinates to screen coordinates.
    void WindowToScreen(int wx, int wy, int *sx, int *sy);

private:
    OutputRect Layout(int output_width, int output_height) const;
    void PresentSurface(Screen &screen, Screen::Area area);
    void PresentRenderer(Screen &screen, const Screen::Area &area);

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool software_ = false;
    bool full_ = true;
    ScaleMode mode_ = ScaleMode::Fit;
    bool has_source_ = false;
    SDL_Rect source_{0, 0, 0, 0};
    std::vector<int> column_map_;
};

// Plain windows in the border colour on the displays the show does not use.
class SdlBorderWindows {
public:
    ~SdlBorderWindows() { Destroy(); }
    // One window on every display but `used`.
    void Create(int used, std::uint32_t colour);
    void Destroy();
    // Paints again the one with this window id (after an exposure).
    void Repaint(Uint32 window_id);

private:
    struct Entry {
        SDL_Window *window;
        SDL_Renderer *renderer;
    };
    void Paint(const Entry &e);
    std::vector<Entry> windows_;
    std::uint32_t colour_ = 0;
};

}  // namespace vexa::platform
