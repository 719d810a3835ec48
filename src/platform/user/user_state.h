// The window manager's state: classes, windows and the message queue, shared by the files
// of this folder.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/handles.h"
#include "platform/win32/user.h"

namespace vexa::platform {

struct WindowClass {
    WNDCLASSA wc{};
    std::string name;
    std::string menu;
};

struct Window {
    HWND hwnd = 0;
    std::string class_name;  // as registered
    WNDCLASSA wc{};          // copy of the class at creation
    WNDPROC proc = nullptr;
    HWND parent = 0;
    std::vector<HWND> children;  // in creation order
    RECT rect{};                 // window rectangle: screen coordinates, or parent client ones for a child
    DWORD style = 0, exstyle = 0;
    int id = 0;
    LONG userdata = 0;
    HINSTANCE instance = 0;
    std::string title;
    std::vector<BYTE> extra;  // cbWndExtra bytes
    bool enabled = true;
    bool destroying = false;
    bool topmost = false;
    // The update region, kept as its bounding rectangle in client coordinates.
    bool has_update = false;
    bool erase_pending = false;
    RECT update{};
    // Controls keep their own state here (the list box).
    std::shared_ptr<void> control;
};

struct Timer {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    UINT period_ms = 0;
    std::uint64_t due_us = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t order = 0;
};

struct UserState {
    HandleTable<Window> windows{HandleKind::Window};
    std::vector<HWND> top_levels;  // z-order, top first
    std::map<std::string, WindowClass> classes;  // by upper-case name
    std::deque<MSG> posted;
    std::deque<MSG> input;
    int posted_streak = 0;  // posted messages taken in a row
    std::vector<Timer> timers;
    // No timer is due before this time: the earliest due time, kept by every change of the
    // timers (0 until the first), so that a look needs the list only when one may be due.
    std::uint64_t earliest_due_us = 0;
    std::uint64_t timer_order = 0;
    UINT_PTR next_timer_id = 0x7FFF;  // identifiers handed out for SetTimer(0, 0, ...)
    bool quit = false;
    int quit_code = 0;
    bool session_closed = false;
    HWND focus = 0, active = 0, capture = 0;
    POINT cursor{0, 0};
    HCURSOR cursor_shape = 0;
    int cursor_count = 0;
    BYTE keys[256] = {};
    LONG message_time = 0;
    DWORD message_pos = 0;
    // Characters that TranslateMessage makes of the key presses waiting in the queue.
    std::deque<std::pair<unsigned, unsigned>> pending_chars;  // (vk, character)
    BOOL screensaver_running = FALSE;
    // Windows whose has_update is set (changed only through SetUpdate), so that a look for
    // WM_PAINT with nothing to paint needs no walk.
    int updating = 0;
};

// At namespace scope, reached through an inline accessor: nearly every call of the layer
// reaches it, and a function's own static would be checked for its first use each time.
extern UserState user_state;
inline UserState &User() { return user_state; }
inline Window *FindWindow(HWND hwnd) { return hwnd ? User().windows.Get(hwnd) : nullptr; }
// Sets or clears a window's update flag, keeping UserState::updating.
inline void SetUpdate(Window &w, bool on) {
    if (w.has_update == on) return;
    w.has_update = on;
    User().updating += on ? 1 : -1;
}
// Screen position of a window's client area's top-left corner.
POINT ClientOrigin(const Window &w);
RECT ClientRectOf(const Window &w);  // client coordinates: 0, 0, width, height
// Visible and all ancestors visible.
bool IsShown(const Window &w);
// The deepest visible window at a screen point, or 0.
HWND WindowFromScreenPoint(POINT pt);
// Adds an area (client coordinates of `w`) to the update region.
void AddUpdate(Window &w, const RECT &area, bool erase);
// Invalidates what lies beneath a screen rectangle that a window stopped covering.
void ExposeBeneath(HWND gone, const RECT &screen_rect);
// Drops every queued message and timer of a window.
void ForgetWindowMessages(HWND hwnd);
// Turns backend input into input messages; DeliverInput skips the poll while the backend
// says no input can have arrived.
void PollAndDeliverInput();
inline void DeliverInput() {
    Backend &backend = TheBackend();
    const std::uint64_t quiet = backend.InputQuietUntil();
    if (quiet != 0 && backend.NowUs() < quiet) [[likely]]
        return;
    PollAndDeliverInput();
}
// Registers the platform's own window classes.
void RegisterSystemClasses();
void ResetUser();
std::uint64_t NowUs();

}  // namespace vexa::platform
