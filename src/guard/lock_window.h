// The guard's windows on the X display: one full-screen cover window on every screen
// (override-redirect), the first of them the lock window G on the default screen, which holds the
// keyboard and pointer grabs with the pointer hidden; the player's window P inside G; the
// password prompt Q above P; and a notice N at the top of G that says when another program holds
// the keyboard or the pointer. Q and N are drawn with core X text.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace vexa::guard {

class LockWindow {
public:
    LockWindow() = default;
    LockWindow(const LockWindow &) = delete;
    LockWindow &operator=(const LockWindow &) = delete;
    ~LockWindow() { Close(); }

    // Opens the display and covers every screen in `background` (0xRRGGBB). The server keeps
    // the covers when the connection is lost (see docs/security.md).
    bool Open(unsigned long background, std::string *error);
    // Destroys the windows and closes the display (the unlock).
    void Close();

    Display *display() const { return display_; }
    int Fd() const { return display_ ? ConnectionNumber(display_) : -1; }
    Window lock() const { return covers_.empty() ? 0 : covers_[0].window; }
    bool IsCover(Window window) const;
    bool IsRoot(Window window) const;
    int ShapeEvent() const { return shape_event_; }  // the ShapeNotify event type; -1 without XShape

    // Takes both grabs again (a grab the server dropped is held again; one still held is
    // renewed); true when the keyboard is held.
    bool Grab();
    bool KeyboardHeld() const { return keyboard_held_; }
    bool PointerHeld() const { return pointer_held_; }
    void Ungrab();

    // Puts every cover back as it was made: a child of its root, at 0,0 in the root's size,
    // without border or shape, mapped and above every other window. Follows the root's size.
    void Restore();

    // Removes covers that a guard of this user left behind when its connection to the server was
    // lost (they are kept by the server without grabs); called once this guard's covers are up.
    void RemoveLeftCovers();
    // Whether `window` is a cover of another running guard. Two locks on one display do not
    // raise themselves over each other at the speed of their events (only at their interval).
    bool IsOtherGuardCover(Window window);
    void Forget(Window window) { other_covers_.erase(window); }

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

    // The notice: shown while `text` is not empty.
    void SetNotice(const std::string &text);
    void RedrawNotice();
    Window notice() const { return notice_; }

private:
    struct Cover {
        Window root = 0, window = 0;
        int width = 0, height = 0;
    };
    unsigned long Pixel(unsigned long rgb, int screen);
    void PlaceChildren();
    void RestoreCover(Cover &cover);
    long CoverPid(Window window);  // the pid a guard's cover names; 0 for other windows

    Display *display_ = nullptr;
    std::vector<Cover> covers_;                      // [0]: the lock window G
    std::unordered_map<Window, bool> other_covers_;  // windows seen in events: another guard's?
    Window player_ = 0, prompt_ = 0, notice_ = 0;
    Atom pid_atom_ = 0;
    unsigned long background_ = 0;  // 0xRRGGBB
    unsigned long text_pixel_ = 0, field_pixel_ = 0;
    Cursor invisible_ = 0;
    XFontStruct *font_ = nullptr;
    GC gc_ = nullptr;
    int shape_event_ = -1;
    bool keyboard_held_ = false, pointer_held_ = false;
    bool prompt_shown_ = false;
    // What the prompt and the notice show, to redraw them on Expose.
    std::size_t dots_ = 0;
    bool too_long_ = false;
    std::string message_, notice_text_;
};

}  // namespace vexa::guard
