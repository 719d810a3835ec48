// Input: backend events become the platform's input messages; the cursor and key state.
#include <vector>

#include "platform/backend/backend.h"
#include "platform/screen.h"
#include "platform/user/user_state.h"
#include "platform/win32.h"

namespace vexa::platform {
namespace {

// Turns backend events into queued input messages and answers calls about the cursor, keys,
// capture and system metrics. PollAndDeliverInput collects events and passes them to Handle, which
// updates the shared UserState before it picks a target window and queues a message. A key press
// also leaves an entry in pending_chars, which a later character event fills in for
// TranslateMessage. Cursor handles stand for resource numbers, and UpdateBackendCursor decides
// from the current shape and the show count whether the pointer is visible.
struct CursorShape {
    int resource;
};

HandleTable<CursorShape> &Cursors() {
    static HandleTable<CursorShape> table(HandleKind::Cursor);
    return table;
}

// The runtime's own cursor 100 is blank: a saver shows no pointer.
constexpr int kBlankCursor = 100;

// The pointer shows only with a live, non-blank shape and a count of zero or more. A null cursor
// finds no shape and so hides it.
void UpdateBackendCursor() {
    UserState &u = User();
    CursorShape *shape = Cursors().Get(u.cursor_shape);
    TheBackend().SetCursorVisible(shape && shape->resource != kBlankCursor && u.cursor_count >= 0);
}

// Bit 0x80 of a key byte means held down. Callers update the bytes first, so a button-down message
// includes its own button and a button-up message does not.
WPARAM MouseKeys() {
    const BYTE *k = User().keys;
    WPARAM mk = 0;
    if (k[0x01] & 0x80) mk |= MK_LBUTTON;
    if (k[0x02] & 0x80) mk |= MK_RBUTTON;
    if (k[0x04] & 0x80) mk |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// Input without a target window is dropped. Only the newest entry is considered for merging, so a
// click between two movements keeps all three in order.
void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return;
    // Time is in milliseconds, and the pointer position is the one at queueing, not at retrieval.
    MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(NowUs() / 1000), User().cursor};
    auto &queue = User().input;
    // Movements of the mouse merge into the last waiting one, as on the platform.
    if (message == WM_MOUSEMOVE && !queue.empty() && queue.back().message == WM_MOUSEMOVE && queue.back().hwnd == hwnd) {
        queue.back() = msg;
        return;
    }
    queue.push_back(msg);
}

// A window that captured the mouse gets the input wherever the pointer is. Without a target,
// `client` keeps screen coordinates.
HWND MouseTarget(POINT *client) {
    UserState &u = User();
    HWND target = u.capture ? u.capture : WindowFromScreenPoint(u.cursor);
    *client = u.cursor;
    if (target) ScreenToClient(target, client);
    return target;
}

// Tries the focus window, then the active one, then the first top-level window; with none of them
// it returns 0 and QueueInput drops the key.
HWND KeyTarget() {
    UserState &u = User();
    if (u.focus && IsWindow(u.focus)) return u.focus;
    if (u.active && IsWindow(u.active)) return u.active;
    return u.top_levels.empty() ? 0 : u.top_levels.front();
}

// Bit 0 is a repeat count of one, bits 16 to 23 hold the key code, bit 29 marks Alt, and bits 30
// and 31 mark a release. Escape (0x1B) gives 0x001B0001 when pressed and 0xC01B0001 when released.
LPARAM KeyData(unsigned vk, bool up, bool alt) {
    LPARAM data = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
    if (alt) data |= LPARAM{1} << 29;
    if (up) data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return data;
}

void Handle(const BackendInput &in) {
    UserState &u = User();
    POINT client;
    switch (in.kind) {
    case BackendInput::Kind::MouseMove: {
        // Stored first, because MouseTarget reads the position from the shared state.
        u.cursor = POINT{in.x, in.y};
        HWND target = MouseTarget(&client);
        // The window under the pointer chooses the pointer's shape (HTCLIENT, WM_MOUSEMOVE).
        if (target) SendMessageA(target, WM_SETCURSOR, static_cast<WPARAM>(target), MAKELPARAM(1, WM_MOUSEMOVE));
        QueueInput(target, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(client.x, client.y));
        break;
    }
    case BackendInput::Kind::ButtonDown:
    case BackendInput::Kind::ButtonUp: {
        bool down = in.kind == BackendInput::Kind::ButtonDown;
        static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const unsigned vks[] = {0x01, 0x02, 0x04};
        // A button number outside 0 to 2 counts as the left button, which also keeps the table
        // indexes in range.
        int b = in.button >= 0 && in.button < 3 ? in.button : 0;
        u.keys[vks[b]] = down ? 0x80 : 0;
        HWND target = MouseTarget(&client);
        QueueInput(target, down ? downs[b] : ups[b], MouseKeys(), MAKELPARAM(client.x, client.y));
        break;
    }
    case BackendInput::Kind::KeyDown:
    case BackendInput::Kind::KeyUp: {
        bool down = in.kind == BackendInput::Kind::KeyDown;
        unsigned vk = in.vk & 0xFF;
        u.keys[vk] = down ? 0x80 : 0;
        // The key's byte is already updated here, so on the release of Alt itself only the `vk`
        // test or the event's own flag can mark it as a system key.
        bool sys = in.alt || vk == VK_MENU || (u.keys[VK_MENU] & 0x80);
        UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        // The zero means that no character has arrived for this press yet.
        if (down) u.pending_chars.emplace_back(vk, 0u);
        QueueInput(KeyTarget(), message, vk, KeyData(vk, !down, in.alt));
        break;
    }
    case BackendInput::Kind::Char:
        // The character of the last key pressed, handed out by TranslateMessage.
        for (auto it = u.pending_chars.rbegin(); it != u.pending_chars.rend(); ++it) {
            // The search runs from the newest press back and fills the first one still without a
            // character. If none is waiting, the character is queued as a WM_CHAR of its own.
            if (it->second == 0) {
                it->second = in.vk;
                return;
            }
        }
        QueueInput(KeyTarget(), WM_CHAR, in.vk, 1);
        break;
    case BackendInput::Kind::Activate:
        if (!u.active && !u.top_levels.empty()) SetForegroundWindow(u.top_levels.front());
        break;
    case BackendInput::Kind::Deactivate:
        if (HWND active = u.active) {
            // Cleared before the message is sent, so a procedure that looks at the active window
            // while handling it no longer finds itself there.
            u.active = 0;
            SendMessageA(active, WM_ACTIVATE, WA_INACTIVE, 0);
        }
        break;
    case BackendInput::Kind::Close:
        // Walks a copy, so changes to the window list cannot disturb the loop.
        for (HWND top : std::vector<HWND>(u.top_levels)) PostMessageA(top, WM_CLOSE, 0, 0);
        break;
    case BackendInput::Kind::Resize: break;
    }
}

}  // namespace

namespace {
// The events of the last delivery, kept for their capacity: delivery runs several times a
// message and mostly finds nothing.
std::vector<BackendInput> delivered;
// Set while `delivered` is being walked. Handle sends messages, and a window procedure may poll
// again; clearing the shared list then would break the loop over it.
bool delivering = false;

// A window procedure that peeks while input is handled gets a list of its own.
[[gnu::noinline]] void DeliverNestedInput(Backend &backend) {
    std::vector<BackendInput> events;
    backend.PollInput(events);
    for (const BackendInput &in : events) Handle(in);
}

[[gnu::noinline]] void HandleDelivered() {
    delivering = true;
    for (const BackendInput &in : delivered) Handle(in);
    delivering = false;
    // Keep only the characters of key presses still waiting to be translated.
    while (User().pending_chars.size() > 64) User().pending_chars.pop_front();
}
}  // namespace

void PollAndDeliverInput() {
    Backend &backend = TheBackend();
    if (delivering) [[unlikely]]
        return DeliverNestedInput(backend);
    delivered.clear();
    backend.PollInput(delivered);
    if (!delivered.empty()) [[unlikely]]
        HandleDelivered();
}

void RegisterListBoxClass();
void RegisterSystemClasses() { RegisterListBoxClass(); }

}  // namespace vexa::platform

using namespace vexa::platform;

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    *lpPoint = User().cursor;
    return TRUE;
}

// Changes only the stored position; no WM_MOUSEMOVE is queued.
BOOL SetCursorPos(int X, int Y) {
    User().cursor = POINT{X, Y};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    HCURSOR previous = User().cursor_shape;
    User().cursor_shape = hCursor;
    UpdateBackendCursor();
    return previous;
}

// Calls add up: after two hides it takes two shows to return to the same count.
int ShowCursor(BOOL bShow) {
    int count = User().cursor_count += bShow ? 1 : -1;
    UpdateBackendCursor();
    return count;
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (!IS_INTRESOURCE(lpCursorName)) return 0;
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(lpCursorName));
    // The system's cursors show as the arrow; the runtime's own cursor 100 is blank.
    bool known = hInstance ? id == 100 : (id >= 32512 && id <= 32650);
    if (!known) return 0;
    // One number keeps one handle, so repeated loads do not grow the table.
    for (HANDLE h : Cursors().Handles())
        if (Cursors().Get(h)->resource == id) return h;
    return Cursors().Insert(std::make_unique<CursorShape>(CursorShape{id}));
}

HWND SetCapture(HWND hWnd) {
    HWND previous = User().capture;
    // A handle that is not a window ends the capture.
    User().capture = IsWindow(hWnd) ? hWnd : 0;
    return previous;
}

BOOL ReleaseCapture(void) {
    User().capture = 0;
    return TRUE;
}

HWND GetCapture(void) { return User().capture; }

// Reports only whether the key is down; the toggle bit of keys such as Caps Lock is not given.
SHORT GetKeyState(int nVirtKey) {
    return (User().keys[nVirtKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }

int GetSystemMetrics(int nIndex) {
    const Screen &screen = TheScreen();
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return screen.Width();
    case SM_CYSCREEN: return screen.Height();
    // The screen height less one caption: 480 gives 462. The 18 here and the dialog frame of 3
    // below agree with the sizes RunDialog uses.
    case SM_CYFULLSCREEN: return screen.Height() - 18;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // A virtual clock charges every message the time it took on the machines of the time.
    case SM_SLOWMACHINE: return TheBackend().VirtualClock() ? 1 : 0;
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT) {
    switch (uiAction) {
    case SPI_SCREENSAVERRUNNING: {
        // Read before it is overwritten, because the caller may ask for the earlier state through
        // `pvParam`.
        BOOL previous = User().screensaver_running;
        User().screensaver_running = uiParam ? TRUE : FALSE;
        if (pvParam) *static_cast<BOOL *>(pvParam) = previous;
        // The backend decides what a running screen saver means for the desktop.
        TheBackend().SetScreenSaverRunning(uiParam != 0);
        return TRUE;
    }
    case SPI_GETSCREENSAVEACTIVE:
        if (pvParam) *static_cast<BOOL *>(pvParam) = TRUE;
        return TRUE;
    default: return FALSE;
    }
}
