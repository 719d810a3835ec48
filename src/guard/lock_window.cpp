// The guard's windows (see lock_window.h).
#include "guard/lock_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#include "guard/guard_core.h"

namespace vexa::guard {
namespace {

// Puts an override-redirect window over each screen and keeps it there, with the player, prompt
// and notice as children of the default screen's cover. Open comes first: the calls that grab,
// restore or draw use the connection and the first cover without checking for them. Grab and
// Restore ask the server for the present state instead of relying on stored flags, so they can be
// repeated at any time. The prompt and notice remember what they last showed, which lets an Expose
// event be answered without the caller's data. Close takes everything down and leaves the object
// ready for another Open.
constexpr long kLockEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                             StructureNotifyMask | VisibilityChangeMask | ExposureMask;
constexpr long kCoverEvents = StructureNotifyMask | VisibilityChangeMask;
constexpr char kTitle[] = "This screen is locked. Type the password to unlock it.";
// Marks a cover with the pid of the guard that made it, so that a later guard can tell one that
// the server kept after its guard was gone.
constexpr char kPidProperty[] = "_VEXA_GUARD_PID";

// Whether `pid` is a running vexa-guard other than this one.
bool OtherGuardRuns(long pid) {
    // Zero is what CoverPid gives for an unmarked window, and kill would take zero or a negative
    // number as a process group. Our own pid is refused too, because exec keeps the pid and covers
    // from before a restart carry it.
    if (pid <= 0 || pid == getpid()) return false;
    // Signal 0 only probes. A failure other than ESRCH, such as EPERM for another user's process,
    // still means that the pid exists.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // The pid may have been reused by an unrelated program, so the process name decides. The
    // search at position 0 is a prefix test; an unreadable comm file leaves the name empty and
    // gives false.
    return name.rfind("vexa-guard", 0) == 0;
}

}  // namespace

unsigned long LockWindow::Pixel(unsigned long rgb, int screen) {
    XColor colour{};
    // X colour channels have 16 bits. Multiplying by 257 repeats the byte, so 0xD4 becomes 0xD4D4
    // and 0xFF becomes the full 0xFFFF.
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display_, DefaultColormap(display_, screen), &colour)) return colour.pixel;
    // With no colour cell to be had, pure black stays black and everything else turns white, so
    // the prompt's black text still shows on its box.
    return (rgb & 0xFFFFFF) ? WhitePixel(display_, screen) : BlackPixel(display_, screen);
}

// The result is false only when there is no display. Window creation is not waited for, so an X
// error in a later request reaches Xlib's error handler and not this return value.
bool LockWindow::Open(unsigned long background, std::string *error) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        if (error) *error = "cannot open the X display";
        return false;
    }
    // The children must not inherit the connection.
    ::fcntl(ConnectionNumber(display_), F_SETFD, FD_CLOEXEC);
    background_ = background;
    int shape_error = 0;
    // The extension reports its first event number; adding ShapeNotify gives the type seen in
    // events. The value -1 later switches off all shape handling.
    if (XShapeQueryExtension(display_, &shape_event_, &shape_error))
        shape_event_ += ShapeNotify;
    else
        shape_event_ = -1;
    pid_atom_ = XInternAtom(display_, kPidProperty, False);
    // Xlib takes format 32 property data as an array of C longs, even where a long has 64 bits, so
    // the pid must be held in a long and not in a pid_t.
    const long pid = getpid();

    // The default screen first: its cover is G.
    const int first = DefaultScreen(display_), count = ScreenCount(display_);
    for (int i = 0; i < count; ++i) {
        // Starts at the default screen and wraps round: with three screens and default 1 the order
        // is 1, 2, 0.
        const int screen = (first + i) % count;
        Cover cover;
        cover.root = RootWindow(display_, screen);
        cover.width = DisplayWidth(display_, screen);
        cover.height = DisplayHeight(display_, screen);
        XSetWindowAttributes attributes{};
        // Keeps a window manager from framing, moving or refusing to map the cover.
        attributes.override_redirect = True;
        attributes.background_pixel = Pixel(background, screen);
        attributes.event_mask = i == 0 ? kLockEvents : kCoverEvents;
        cover.window = XCreateWindow(display_, cover.root, 0, 0, static_cast<unsigned>(cover.width),
                                     static_cast<unsigned>(cover.height), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XStoreName(display_, cover.window, "vexa-guard");
        XChangeProperty(display_, cover.window, pid_atom_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        if (shape_event_ >= 0) XShapeSelectInput(display_, cover.window, ShapeNotifyMask);
        // Windows mapped, moved or restacked on the root, and the root's own size.
        XSelectInput(display_, cover.root, SubstructureNotifyMask | StructureNotifyMask);
        covers_.push_back(cover);
    }
    const Window lock_window = lock();

    // No pointer over the lock: a cursor of one transparent pixel.
    char nothing = 0;
    // The single zero bit serves as both shape and mask of the cursor, and a zero mask bit is
    // transparent. The pixmap can be freed once the cursor has been made.
    Pixmap blank = XCreateBitmapFromData(display_, lock_window, &nothing, 1, 1);
    XColor black{};
    invisible_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);
    for (const Cover &cover : covers_) XDefineCursor(display_, cover.window, invisible_);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = Pixel(kPromptRgb, first);
    text_pixel_ = Pixel(kPromptTextRgb, first);
    field_pixel_ = Pixel(kPromptFieldRgb, first);
    attributes.border_pixel = text_pixel_;
    attributes.event_mask = ExposureMask;
    // The prompt and the notice are created unmapped at 0,0; PlaceChildren moves them, and they
    // appear only through ShowPrompt and SetNotice.
    prompt_ = XCreateWindow(display_, lock_window, 0, 0, kPromptWidth, kPromptHeight, 1, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    notice_ = XCreateWindow(display_, lock_window, 0, 0, kNoticeWidth, kNoticeHeight, 1, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    PlaceChildren();
    gc_ = XCreateGC(display_, prompt_, 0, nullptr);
    font_ = XLoadQueryFont(display_, "fixed");
    if (font_) XSetFont(display_, gc_, font_->fid);

    // Should the connection be lost, the server keeps the covers on the screen (without the
    // grabs) until a guard takes their place.
    XSetCloseDownMode(display_, RetainPermanent);
    // Mapping comes last, when the cursor, the children and the close-down mode are set, so no
    // cover is visible before the server has been told to retain it.
    for (const Cover &cover : covers_) XMapRaised(display_, cover.window);
    XSync(display_, False);
    return true;
}

void LockWindow::Close() {
    // Makes a second call harmless, as when the destructor runs after an explicit Close.
    if (!display_) return;
    Ungrab();
    // Undoes RetainPermanent. Otherwise the server would go on keeping this client's resources
    // after the connection closes.
    XSetCloseDownMode(display_, DestroyAll);
    if (font_) XFreeFont(display_, font_);
    if (gc_) XFreeGC(display_, gc_);
    // Destroying a cover destroys its children as well, so the player, prompt and notice ids only
    // need to be zeroed below.
    for (const Cover &cover : covers_) XDestroyWindow(display_, cover.window);
    if (invisible_) XFreeCursor(display_, invisible_);
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
    covers_.clear();
    player_ = prompt_ = notice_ = 0;
    font_ = nullptr;
    gc_ = nullptr;
}

bool LockWindow::IsCover(Window window) const {
    return std::any_of(covers_.begin(), covers_.end(), [&](const Cover &c) { return c.window == window; });
}

bool LockWindow::IsRoot(Window window) const {
    return std::any_of(covers_.begin(), covers_.end(), [&](const Cover &c) { return c.root == window; });
}

bool LockWindow::Grab() {
    // Asked every time: the server drops a grab without a word when its window stops being
    // viewable, and a grab this client holds already is simply renewed.
    keyboard_held_ = XGrabKeyboard(display_, lock(), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    // Passing the blank cursor to the grab hides the pointer over other clients' windows too. The
    // pointer's outcome is only recorded, for PointerHeld; the return value depends on the
    // keyboard alone.
    pointer_held_ = XGrabPointer(display_, lock(), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 GrabModeAsync, GrabModeAsync, None, invisible_, CurrentTime) == GrabSuccess;
    return keyboard_held_;
}

void LockWindow::Ungrab() {
    // These requests are only queued; they go out with the next flush or round trip, which in
    // Close is the XSync.
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    keyboard_held_ = pointer_held_ = false;
}

void LockWindow::RestoreCover(Cover &cover) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, cover.window, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        // The parent is put right first because the position checked further down is relative to
        // it.
        if (parent != cover.root) XReparentWindow(display_, cover.window, cover.root, 0, 0);
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // The root is asked for its size because DisplayWidth and DisplayHeight give the values stored
    // with the connection, which need not follow a later change of resolution.
    if (XGetGeometry(display_, cover.root, &root, &x, &y, &width, &height, &border, &depth) && width > 0 &&
        height > 0 && (static_cast<int>(width) != cover.width || static_cast<int>(height) != cover.height)) {
        cover.width = static_cast<int>(width);
        cover.height = static_cast<int>(height);
        // Only the lock window has children: the player is stretched to the new size, and the
        // prompt and notice are placed again.
        if (cover.window == lock()) {
            if (player_) XResizeWindow(display_, player_, width, height);
            PlaceChildren();
        }
    }
    XWindowAttributes state{};
    if (!XGetWindowAttributes(display_, cover.window, &state)) return;
    // Configured only on a difference, so a cover already in place does not bring itself a new
    // ConfigureNotify. The zeroed changes structure supplies the position 0,0 and the border width
    // 0.
    if (state.x != 0 || state.y != 0 || state.width != cover.width || state.height != cover.height ||
        state.border_width != 0) {
        XWindowChanges changes{};
        changes.width = cover.width;
        changes.height = cover.height;
        XConfigureWindow(display_, cover.window, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &changes);
    }
    if (shape_event_ >= 0) {
        // Each kind of shape is put back only when it is not the whole window, so that putting
        // it back does not bring another ShapeNotify without end.
        for (int kind : {ShapeBounding, ShapeClip, ShapeInput}) {
            int rectangles = 0, ordering = 0;
            XRectangle *shape = XShapeGetRectangles(display_, cover.window, kind, &rectangles, &ordering);
            // The count is tested before the first rectangle is read, so a shape with no
            // rectangles at all counts as not whole. Combining with a mask of None then removes
            // the shape.
            const bool whole = rectangles == 1 && shape[0].x == 0 && shape[0].y == 0 && shape[0].width == cover.width &&
                               shape[0].height == cover.height;
            if (shape) XFree(shape);
            if (!whole) XShapeCombineMask(display_, cover.window, kind, 0, 0, None, ShapeSet);
        }
    }
    if (state.map_state == IsUnmapped) XMapWindow(display_, cover.window);
    // Mapping does not change the stacking order, so the raise is needed even for a cover that was
    // just mapped.
    XRaiseWindow(display_, cover.window);
}

void LockWindow::Restore() {
    // Above a window that raised itself, at once; then the rest, which takes round trips.
    for (const Cover &cover : covers_) XRaiseWindow(display_, cover.window);
    XFlush(display_);
    for (Cover &cover : covers_) RestoreCover(cover);
    XFlush(display_);
}

long LockWindow::CoverPid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    // Asks for a single 32-bit item and leaves the property in place. A missing property or one of
    // another type or format gives 0, which callers take as not being a guard's cover.
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<long *>(data);
    if (data) XFree(data);
    return pid;
}

void LockWindow::RemoveLeftCovers() {
    for (const Cover &ours : covers_) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, ours.root, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            // This test must come first: our own covers carry our own pid, which OtherGuardRuns
            // denies, so without it XKillClient would cut this guard's own connection.
            if (IsCover(children[i])) continue;
            // Its guard is gone (or was this process before it started again): the server
            // destroys everything that connection left.
            if (long pid = CoverPid(children[i]); pid && !OtherGuardRuns(pid)) XKillClient(display_, children[i]);
        }
        if (children) XFree(children);
    }
    XSync(display_, False);
}

// The answer costs a round trip and a look into /proc, so it is kept per window id until Forget or
// the size limit drops it. Window ids can be used again, which is why Forget matters for destroyed
// windows.
bool LockWindow::IsOtherGuardCover(Window window) {
    if (IsCover(window) || IsRoot(window)) return false;
    auto seen = other_covers_.find(window);
    if (seen != other_covers_.end()) return seen->second;
    // Bounds the memory taken by windows that come and go. Emptying the map costs no more than
    // looking them up again.
    if (other_covers_.size() > 4096) other_covers_.clear();
    const bool other = OtherGuardRuns(CoverPid(window));
    other_covers_.emplace(window, other);
    return other;
}

Window LockWindow::NewPlayerWindow() {
    // The old window is destroyed before the new one is made, so an id returned earlier is no
    // longer valid after this call.
    DestroyPlayerWindow();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = Pixel(background_, DefaultScreen(display_));
    player_ = XCreateWindow(display_, lock(), 0, 0, static_cast<unsigned>(covers_[0].width),
                            static_cast<unsigned>(covers_[0].height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel, &attributes);
    XMapWindow(display_, player_);
    // A new child is stacked above its siblings, so a prompt or notice already showing has to be
    // lifted over the player again.
    if (prompt_shown_) XRaiseWindow(display_, prompt_);
    if (!notice_text_.empty()) XRaiseWindow(display_, notice_);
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

void LockWindow::PlaceChildren() {
    const int width = covers_[0].width, height = covers_[0].height;
    // On a 1920 by 1080 screen the prompt goes to 740,474. On a screen smaller than the box, the
    // lower bound of 0 keeps its top left corner visible.
    XMoveWindow(display_, prompt_, std::max(0, (width - kPromptWidth) / 2), std::max(0, (height - kPromptHeight) / 2));
    XMoveWindow(display_, notice_, std::max(0, (width - kNoticeWidth) / 2), kNoticeTop);
}

void LockWindow::ShowPrompt() {
    // Set before any drawing, since DrawPrompt paints nothing while this is false. Mapping alone
    // gives an empty box; the contents come from DrawPrompt or RedrawPrompt.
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
    // Stored before the check for visibility, so a state set while the prompt is hidden is what
    // RedrawPrompt paints later. Only the number of characters comes in here, not the characters.
    dots_ = dots;
    too_long_ = too_long;
    message_ = message;
    if (!prompt_shown_) return;
    XClearWindow(display_, prompt_);
    const int margin = 14;
    const int line = font_ ? font_->ascent + font_->descent + 6 : 16;
    // Text is placed by its baseline, hence the ascent. Without a font the fallback numbers give a
    // baseline of 24 and a field starting at 36, so the field and dots are still drawn.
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
        // The field is 412 wide, which leaves room for (412 - 8) / 10 = 40 dots; a longer entry
        // shows no further change. Arc angles are in 64ths of a degree, so 360 * 64 is a full
        // circle.
        const std::size_t fit = static_cast<std::size_t>((field_w - 8) / 10);
        for (std::size_t i = 0; i < std::min(dots, fit); ++i)
            XFillArc(display_, prompt_, gc_, margin + 6 + static_cast<int>(i) * 10, field_y + 7, 7, 7, 0, 360 * 64);
    }
    if (font_ && !message.empty()) {
        // Wrapped at blanks to the box's width, as many lines as the box holds.
        const int width = kPromptWidth - 2 * margin;
        std::size_t start = 0;
        // With an ascent of 11 and a descent of 2, the field starts at 40 and the baselines are
        // 81, 96, 111 and 126. A fifth line would pass the box's height of 132, and the text left
        // over is not drawn.
        for (int y = field_y + field_h + line; start < message.size() && y + font_->descent <= kPromptHeight;
             y += line - 4) {
            std::size_t end = message.size();
            // Steps back to the previous blank until the piece fits. If "ab cd" is too wide, the
            // end moves from 5 to 2, "ab" is drawn and the next line starts at "cd". A word too
            // long for a line is cut byte by byte. Each pass shortens the piece, so the loop ends.
            while (end > start && XTextWidth(font_, message.data() + start, static_cast<int>(end - start)) > width) {
                std::size_t blank = message.rfind(' ', end - 1);
                end = blank != std::string::npos && blank > start ? blank : end - 1;
            }
            // Not even one character fits; going on would never advance the start.
            if (end == start) break;
            XDrawString(display_, prompt_, gc_, margin, y, message.data() + start, static_cast<int>(end - start));
            start = end;
            while (start < message.size() && message[start] == ' ') ++start;
        }
    }
    XFlush(display_);
}

void LockWindow::SetNotice(const std::string &text) {
    // Repeating the same text costs no X requests and does not make the notice flicker.
    if (text == notice_text_) return;
    notice_text_ = text;
    if (text.empty())
        XUnmapWindow(display_, notice_);
    else
        XMapRaised(display_, notice_);
    // Runs after the mapping because what is drawn into an unmapped window is lost. For an empty
    // text it returns at once.
    RedrawNotice();
}

void LockWindow::RedrawNotice() {
    if (notice_text_.empty()) return;
    XClearWindow(display_, notice_);
    // The graphics context is shared with the prompt, so the colour is set here and not taken as
    // left by the last drawing.
    XSetForeground(display_, gc_, text_pixel_);
    // Centres the text by its baseline: with an ascent of 11 and a descent of 2 it is (36 + 11 -
    // 2) / 2 = 22. At most 200 bytes are sent, and the window clips what is wider than itself.
    if (font_)
        XDrawString(display_, notice_, gc_, 14, (kNoticeHeight + font_->ascent - font_->descent) / 2,
                    notice_text_.data(), static_cast<int>(std::min<std::size_t>(notice_text_.size(), 200)));
    XFlush(display_);
}

}  // namespace vexa::guard
