// Windows of a test's own on an X display, and their pixels read back, to see what a saver drew.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace vexa::testing {

class X11Probe {
public:
    bool Open(const std::string &display) {
        display_ = XOpenDisplay(display.c_str());
        return display_ != nullptr;
    }
    ~X11Probe() {
        if (display_) XCloseDisplay(display_);
    }
    Display *display() const { return display_; }
    // A mapped top-level window of the given size, as a host makes for its saver.
    Window MakeWindow(int width, int height, unsigned long background = 0x000000) {
        Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, background);
        XMapRaised(display_, w);
        XSync(display_, False);
        return w;
    }
    void Resize(Window w, int width, int height) {
        XResizeWindow(display_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }
    // 0x00RRGGBB of one pixel of a window as the screen shows it.
    std::uint32_t Pixel(Window w, int x, int y) {
        XImage *image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        std::uint32_t p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

private:
    Display *display_ = nullptr;
};

}  // namespace vexa::testing
