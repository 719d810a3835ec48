// A foreign X11 window watched over a connection of our own: its size changes and exposures.
// SDL listens for no events of a window it did not create, and a window another client owns
// must not get button or key selections from us, so only structure and exposure are selected.
#pragma once

#include <cstdint>

namespace vexa::platform {

class X11WindowWatch {
public:
    ~X11WindowWatch();
    // False when there is no display or no such window.
    bool Open(unsigned long window);
    void Close();
    // The window's size now.
    bool Size(int *width, int *height);
    // Reads what has arrived: `resized` when the size changed (with the new size), `exposed`
    // when part of it must be drawn again, `gone` when the window was destroyed.
    void Poll(bool *resized, int *width, int *height, bool *exposed, bool *gone);
    // The root window of the display, 0 when there is no display.
    static unsigned long DisplayRoot();
    // Whether a window manager runs on the display (a client redirects the root window's map
    // and configure requests, which only one may). True when there is no display to ask.
    static bool WindowManagerRunning();
    // The connection's descriptor, for waiting; -1 when closed.
    int Descriptor() const;

private:
    void *display_ = nullptr;  // Display *
    unsigned long window_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace vexa::platform
