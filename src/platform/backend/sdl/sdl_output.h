// One SDL window that shows the screen: scaled by the mode, the border colour around it, and
// only the changed rectangles sent again. A window drawn through its surface (the framebuffer
// path) copies just the changed rectangles; one with a renderer updates just those parts of
// its texture. Where the window's surface is the screen's size and format, one output pixel a
// screen pixel, the screen is drawn straight into that surface (lent to it) and presenting
// copies nothing.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/scaling.h"
#include "platform/screen.h"

namespace vexa::platform {

// How frames reach the display. OpenGL pays off only when it is hardware: a software
// rasteriser costs many times what the framebuffer path does.
enum class PresentPath { Auto, Framebuffer, OpenGl };
// The path asked for by the VEXA_PRESENT variable ("auto", "framebuffer", "gl"); Auto when it
// is unset, with `error` saying why when it names none of them.
PresentPath RequestedPresentPath(std::string *error);
// True when OpenGL's renderer string names a software rasteriser (Mesa's llvmpipe, softpipe,
// swrast and the like), or when there is no renderer string at all.
bool SoftwareRenderer(const char *renderer);
// Auto decided: the renderer an OpenGL context on this display reports, asked once a process
// and only where a graphics device exists (without one, OpenGL can only be software).
PresentPath ChosenPresentPath();

class SdlOutput {
public:
    ~SdlOutput() { Destroy(); }
    // Takes `window`. A foreign window (`foreign`) is always drawn through its surface; an
    // own one through a renderer only when the chosen path is OpenGL.
    bool Create(SDL_Window *window, bool foreign, ScaleMode mode, std::string *error);
    void Destroy();
    SDL_Window *Window() const { return window_; }
    bool Framebuffer() const { return software_; }
    // The part of the screen shown (all of it unless set).
    void SetSource(int x, int y, int width, int height);
    // Takes the screen's changed rectangles (all of it after Invalidate) and shows them.
    void Present(Screen &screen);
    // The next Present draws everything (after a size change or an exposure).
    void Invalidate() { full_ = true; }
    // Window coordinates to screen coordinates.
    void WindowToScreen(int wx, int wy, int *sx, int *sy);

private:
    OutputRect Layout(int output_width, int output_height) const;
    void PresentSurface(Screen &screen);
    void PresentRenderer(Screen &screen);
    // Output pixels to the screen pixels they sample, for the layout `r` (kept while it holds).
    void MapLayout(const OutputRect &r);
    // Scales the part of the screen that `area` (screen coordinates) covers into the surface;
    // false when it covers no output pixel. `streamed`: written around the caches.
    bool ScaleArea(Screen &screen, SDL_Surface *surface, const OutputRect &r, const Screen::Area &area, bool streamed,
                   SDL_Rect *out);
    // Whether the window shows the whole screen (no part of it chosen).
    bool ShowsWholeScreen(const Screen &screen) const;
    // Lends the surface to the screen when it can hold the screen as it is; true when lent.
    bool LendSurface(Screen &screen, SDL_Surface *surface, const OutputRect &r);
    // Presents from the lent surface: false when the lending no longer holds (the screen was
    // resized, the source moved, or SDL refuses the update because the window's size changed
    // and its surface is to be made anew).
    bool PresentLent(Screen &screen);
    // Copies the screen back into its own memory, before SDL may free the surface.
    void TakeBackSurface();

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool software_ = false;
    bool full_ = true;
    ScaleMode mode_ = ScaleMode::Fit;
    bool has_source_ = false;
    SDL_Rect source_{0, 0, 0, 0};
    std::vector<Screen::Area> rects_;
    std::vector<SDL_Rect> updated_;
    // The sampling maps of the current layout: output column r.x + i shows screen column
    // columns_[i], output row r.y + j screen row rows_[j].
    OutputRect mapped_{};
    SDL_Rect mapped_source_{0, 0, 0, 0};
    std::vector<int> columns_, rows_;
    // The screen drawn into this window's surface, while lent.
    Screen *lent_to_ = nullptr;
};

// Plain windows in the border colour on the displays the show does not use.
class SdlBorderWindows {
public:
    ~SdlBorderWindows() { Destroy(); }
    // One window on every display but `used`; `managed`: a window manager makes them full
    // screen, else each is placed over its display itself.
    void Create(int used, std::uint32_t colour, bool managed);
    void Destroy();
    // Paints again the one with this window id (after an exposure).
    void Repaint(Uint32 window_id);

private:
    void Paint(SDL_Window *window);
    std::vector<SDL_Window *> windows_;
    std::uint32_t colour_ = 0;
};

}  // namespace vexa::platform
