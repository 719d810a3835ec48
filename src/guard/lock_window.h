// The guard's windows on the X display: the full-screen lock window G (override-redirect,
// holding the keyboard and pointer grabs, the pointer hidden), the player's window P inside it,
// and the password prompt Q above P, drawn with core X text.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace vexa::guard {

class LockWindow {
public:
    LockWindow() = default;
    LockWindow(const LockWindow &) = delete;
    LockWindow &operator=(const LockWindow &) = delete;
    ~LockWindow() { Close(); }

    // Opens the display, makes G in `background` (0xRRGGBB) over the whole root and maps it.
    bool Open(unsigned long background, std::string *error);
    void Close();

    Display *display() const { return display_; }
    int Fd() const { return display_ ? ConnectionNumber(display_) : -1; }
    Window lock() const { return lock_; }
    Window root() const { return root_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Tries to take whichever grab is still missing; true when both are held.
    bool Grab();
    bool Grabbed() const { return keyboard_grabbed_ && pointer_grabbed_; }
    void Ungrab();

    // Puts G back on top of every window (and maps it again if someone unmapped it).
    void Raise();
    // Resizes G, P and Q to a new root size; true when it changed.
    bool FollowRootSize(int width, int height);
    // Asks the server for the root size and follows it.
    bool CheckRootSize();

    // A fresh player window (the old one, and what the player left in it, is gone); its id.
    Window NewPlayerWindow();
    void DestroyPlayerWindow();
    Window player() const { return player_; }

    // The prompt: a title, `dots` typed characters (or a note when the entry is too long) and
    // a message line.
    void ShowPrompt();
    void HidePrompt();
    bool PromptShown() const { return prompt_shown_; }
    void DrawPrompt(std::size_t dots, bool too_long, const std::string &message);
    void RedrawPrompt() { DrawPrompt(dots_, too_long_, std::string(message_)); }
    Window prompt() const { return prompt_; }

private:
    unsigned long Pixel(unsigned long rgb);
    void PlacePrompt();

    Display *display_ = nullptr;
    int screen_ = 0;
    Window root_ = 0, lock_ = 0, player_ = 0, prompt_ = 0;
    int width_ = 0, height_ = 0;
    unsigned long background_ = 0;  // pixels
    unsigned long text_pixel_ = 0, field_pixel_ = 0;
    Cursor invisible_ = 0;
    XFontStruct *font_ = nullptr;
    GC gc_ = nullptr;
    bool keyboard_grabbed_ = false, pointer_grabbed_ = false;
    bool prompt_shown_ = false;
    // What the prompt shows, to redraw it on Expose.
    std::size_t dots_ = 0;
    bool too_long_ = false;
    std::string message_;
};

}  // namespace vexa::guard
