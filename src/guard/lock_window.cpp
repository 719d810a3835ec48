// The guard's windows (see lock_window.h).
#include "guard/lock_window.h"

#include <X11/Xutil.h>
#include <fcntl.h>

#include <algorithm>

#include "guard/guard_core.h"

namespace vexa::guard {
namespace {

constexpr long kLockEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                             StructureNotifyMask | VisibilityChangeMask | ExposureMask;
constexpr char kTitle[] = "This screen is locked. Type the password to unlock it.";

}  // namespace

unsigned long LockWindow::Pixel(unsigned long rgb) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display_, DefaultColormap(display_, screen_), &colour)) return colour.pixel;
    return (rgb & 0xFFFFFF) ? WhitePixel(display_, screen_) : BlackPixel(display_, screen_);
}

bool LockWindow::Open(unsigned long background, std::string *error) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        if (error) *error = "cannot open the X display";
        return false;
    }
    // The children must not inherit the connection.
    ::fcntl(ConnectionNumber(display_), F_SETFD, FD_CLOEXEC);
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    width_ = DisplayWidth(display_, screen_);
    height_ = DisplayHeight(display_, screen_);
    background_ = Pixel(background);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = background_;
    attributes.event_mask = kLockEvents;
    lock_ = XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                          &attributes);
    XStoreName(display_, lock_, "vexa-guard");

    // No pointer over the lock: a cursor of one transparent pixel.
    char nothing = 0;
    Pixmap blank = XCreateBitmapFromData(display_, lock_, &nothing, 1, 1);
    XColor black{};
    invisible_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);
    XDefineCursor(display_, lock_, invisible_);

    // Windows mapped, moved or restacked on the root, and the root's own size.
    XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);

    attributes.background_pixel = Pixel(kPromptRgb);
    text_pixel_ = Pixel(kPromptTextRgb);
    field_pixel_ = Pixel(kPromptFieldRgb);
    attributes.border_pixel = text_pixel_;
    attributes.event_mask = ExposureMask;
    prompt_ = XCreateWindow(display_, lock_, 0, 0, kPromptWidth, kPromptHeight, 1, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    PlacePrompt();
    gc_ = XCreateGC(display_, prompt_, 0, nullptr);
    font_ = XLoadQueryFont(display_, "fixed");
    if (font_) XSetFont(display_, gc_, font_->fid);

    XMapRaised(display_, lock_);
    XSync(display_, False);
    return true;
}

void LockWindow::Close() {
    if (!display_) return;
    Ungrab();
    if (font_) XFreeFont(display_, font_);
    if (gc_) XFreeGC(display_, gc_);
    if (lock_) XDestroyWindow(display_, lock_);
    if (invisible_) XFreeCursor(display_, invisible_);
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
    lock_ = player_ = prompt_ = 0;
    font_ = nullptr;
    gc_ = nullptr;
}

bool LockWindow::Grab() {
    if (!keyboard_grabbed_)
        keyboard_grabbed_ =
            XGrabKeyboard(display_, lock_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!pointer_grabbed_)
        pointer_grabbed_ = XGrabPointer(display_, lock_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                        GrabModeAsync, GrabModeAsync, None, invisible_, CurrentTime) == GrabSuccess;
    return Grabbed();
}

void LockWindow::Ungrab() {
    if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
    if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
    keyboard_grabbed_ = pointer_grabbed_ = false;
}

void LockWindow::Raise() {
    XWindowAttributes state;
    if (XGetWindowAttributes(display_, lock_, &state) && state.map_state != IsViewable) XMapWindow(display_, lock_);
    XRaiseWindow(display_, lock_);
    XFlush(display_);
}

bool LockWindow::FollowRootSize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return false;
    width_ = width;
    height_ = height;
    XMoveResizeWindow(display_, lock_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    if (player_) XResizeWindow(display_, player_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    PlacePrompt();
    XFlush(display_);
    return true;
}

bool LockWindow::CheckRootSize() {
    Window ignored_root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    if (!XGetGeometry(display_, root_, &ignored_root, &x, &y, &w, &h, &border, &depth)) return false;
    return FollowRootSize(static_cast<int>(w), static_cast<int>(h));
}

Window LockWindow::NewPlayerWindow() {
    DestroyPlayerWindow();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = background_;
    player_ = XCreateWindow(display_, lock_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display_, player_);
    if (prompt_shown_) XRaiseWindow(display_, prompt_);
    // The player must find the window when it starts.
    XSync(display_, False);
    return player_;
}

void LockWindow::DestroyPlayerWindow() {
    if (!player_) return;
    // What the player drew goes with its window; G's background shows in its place.
    XDestroyWindow(display_, player_);
    player_ = 0;
    XFlush(display_);
}

void LockWindow::PlacePrompt() {
    XMoveWindow(display_, prompt_, std::max(0, (width_ - kPromptWidth) / 2),
                std::max(0, (height_ - kPromptHeight) / 2));
}

void LockWindow::ShowPrompt() {
    prompt_shown_ = true;
    XMapRaised(display_, prompt_);
    XFlush(display_);
}

void LockWindow::HidePrompt() {
    prompt_shown_ = false;
    XUnmapWindow(display_, prompt_);
    XFlush(display_);
}

void LockWindow::DrawPrompt(std::size_t dots, bool too_long, const std::string &message) {
    dots_ = dots;
    too_long_ = too_long;
    message_ = message;
    if (!prompt_shown_) return;
    XClearWindow(display_, prompt_);
    const int margin = 14;
    const int line = font_ ? font_->ascent + font_->descent + 6 : 16;
    int y = margin + (font_ ? font_->ascent : 10);
    XSetForeground(display_, gc_, text_pixel_);
    if (font_) XDrawString(display_, prompt_, gc_, margin, y, kTitle, static_cast<int>(sizeof kTitle - 1));

    // The field: one dot per typed character, as many as fit.
    const int field_y = y + line - 4, field_h = 22, field_w = kPromptWidth - 2 * margin;
    XSetForeground(display_, gc_, field_pixel_);
    XFillRectangle(display_, prompt_, gc_, margin, field_y, static_cast<unsigned>(field_w), field_h);
    XSetForeground(display_, gc_, text_pixel_);
    XDrawRectangle(display_, prompt_, gc_, margin, field_y, static_cast<unsigned>(field_w), field_h);
    if (too_long) {
        static constexpr char kTooLong[] = "(too long: the rest of what is typed is ignored)";
        if (font_)
            XDrawString(display_, prompt_, gc_, margin + 6, field_y + 15, kTooLong,
                        static_cast<int>(sizeof kTooLong - 1));
    } else {
        const std::size_t fit = static_cast<std::size_t>((field_w - 8) / 10);
        for (std::size_t i = 0; i < std::min(dots, fit); ++i)
            XFillArc(display_, prompt_, gc_, margin + 6 + static_cast<int>(i) * 10, field_y + 7, 7, 7, 0, 360 * 64);
    }
    if (font_ && !message.empty()) {
        int message_y = field_y + field_h + line;
        XDrawString(display_, prompt_, gc_, margin, message_y, message.data(),
                    static_cast<int>(std::min<std::size_t>(message.size(), 200)));
    }
    XFlush(display_);
}

}  // namespace vexa::guard
