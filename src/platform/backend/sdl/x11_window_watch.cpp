/*
 * Follows one window's size, exposure and destruction over an X connection of its own. Open
 * records the starting size and selects the events; Poll drains them and updates that size, which
 * Size returns without asking the server. The two root window queries use short-lived connections
 * and need no Open.
 */
#include "platform/backend/sdl/x11_window_watch.h"

#include <X11/Xlib.h>

namespace vexa::platform {
namespace {

// A window that vanishes under us gives BadWindow; that is an answer, not a reason to exit.
int IgnoreErrors(Display *, XErrorEvent *) { return 0; }

}  // namespace

X11WindowWatch::~X11WindowWatch() { Close(); }

bool X11WindowWatch::Open(unsigned long window) {
    Close();
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    // Set before the first request that names the window: Xlib's default handler ends the process
    // on BadWindow. The handler holds for the whole process, not just this connection.
    XSetErrorHandler(IgnoreErrors);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) {
        XCloseDisplay(d);
        return false;
    }
    display_ = d;
    window_ = window;
    width_ = a.width, height_ = a.height;
    XSelectInput(d, window, StructureNotifyMask | ExposureMask);
    // Sends the buffered selection now, so events can reach a caller waiting on Descriptor before
    // the first Poll.
    XFlush(d);
    return true;
}

void X11WindowWatch::Close() {
    if (display_) XCloseDisplay(static_cast<Display *>(display_));
    display_ = nullptr;
    window_ = 0;
}

bool X11WindowWatch::Size(int *width, int *height) {
    if (!display_) return false;
    *width = width_, *height = height_;
    return true;
}

void X11WindowWatch::Poll(bool *resized, int *width, int *height, bool *exposed, bool *gone) {
    *resized = *exposed = *gone = false;
    Display *d = static_cast<Display *>(display_);
    if (!d) return;
    // XPending does not block, and XNextEvent runs only when an event is queued.
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.xany.window != window_) continue;
        switch (e.type) {
        case ConfigureNotify:
            // A plain move also sends ConfigureNotify; only a new size counts.
            if (e.xconfigure.width != width_ || e.xconfigure.height != height_) {
                width_ = e.xconfigure.width, height_ = e.xconfigure.height;
                *resized = true;
            }
            break;
        case Expose:
        case MapNotify: *exposed = true; break;
        case DestroyNotify: *gone = true; break;
        default: break;
        }
    }
    *width = width_, *height = height_;
}

unsigned long X11WindowWatch::DisplayRoot() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return 0;
    unsigned long root = DefaultRootWindow(d);
    XCloseDisplay(d);
    return root;
}

// Only one client may hold SubstructureRedirect on the root, and a window manager does. A failed
// query answers true.
bool X11WindowWatch::WindowManagerRunning() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return true;
    XWindowAttributes a;
    // The union of every client's event selections on the root window.
    const bool running = !XGetWindowAttributes(d, DefaultRootWindow(d), &a) || (a.all_event_masks & SubstructureRedirectMask);
    XCloseDisplay(d);
    return running;
}

int X11WindowWatch::Descriptor() const {
    return display_ ? ConnectionNumber(static_cast<Display *>(display_)) : -1;
}

}  // namespace vexa::platform
