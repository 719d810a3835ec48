// Window classes and windows: creation, destruction, words, geometry, z-order and focus.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/fault_injection.h"
#include "platform/gdi/blit_batch.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/user/user_state.h"
#include "platform/user/window_access.h"
#include "platform/win32.h"

namespace vexa::platform {
namespace {

// Makes class names compare without regard to case. The lambda takes unsigned char because toupper
// is undefined for most negative values, which a plain char above 127 can be.
std::string Upper(const char *name) {
    std::string text = name ? name : "";
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Frame widths of the classic look: what lies between a window's rectangle and its client area.
RECT NonClientInsets(DWORD style, DWORD exstyle) {
    // Only the first matching frame style counts: thick frame before dialog frame before thin
    // border. A window with WS_THICKFRAME and WS_CAPTION gets insets of 4, 22, 4 and 4 for left,
    // top, right and bottom.
    int border = 0;
    if (style & WS_THICKFRAME) border = 4;
    else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) border = 3;
    else if (style & WS_BORDER) border = 1;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared;
    // testing for any bit would give a merely bordered window a caption.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 18 : 0;
    return RECT{border, border + caption, border, border};
}

// Window geometry, stacking or style changed. Copies still waiting in the GDI batch land
// first, on the screen as it was when they were made.
void LayoutChanged() {
    FlushGdiBatch();
    TheScreen().LayoutChanged();
}

bool Contains(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Recurses together with ClientOrigin up to the top-level window, adding a client origin at each
// level. With a parent at 100, 50 and insets of 4 and 22, a child at 10, 10 lands at 114, 82.
RECT ScreenRectOf(const Window &w) {
    if (!w.parent) return w.rect;
    const Window *parent = FindWindow(w.parent);
    if (!parent) return w.rect;
    POINT o = ClientOrigin(*parent);
    return RECT{w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

HWND DeepestAt(HWND hwnd, POINT pt) {
    Window *w = FindWindow(hwnd);
    // A hidden window or a miss cuts off the whole subtree, so parts of a child that stick out of
    // its parent are not found. The ancestors were already checked on the way down.
    if (!w || !(w->style & WS_VISIBLE) || !Contains(ScreenRectOf(*w), pt)) return 0;
    // Later children lie above earlier ones.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND child = DeepestAt(*it, pt)) return child;
    return hwnd;
}

void RaiseTopLevel(HWND hwnd) {
    auto &z = User().top_levels;
    auto it = std::find(z.begin(), z.end(), hwnd);
    if (it == z.end()) return;
    z.erase(it);
    Window *w = FindWindow(hwnd);
    bool topmost = w && w->topmost;
    // Topmost windows stay above the others; a window goes to the top of its band.
    auto pos = z.begin();
    // With topmost A above B and C, raising C steps over A and gives A, C, B; a topmost window
    // goes to the very front.
    if (!topmost)
        while (pos != z.end() && FindWindow(*pos) && FindWindow(*pos)->topmost) ++pos;
    z.insert(pos, hwnd);
    LayoutChanged();
}

void Activate(HWND hwnd) {
    UserState &u = User();
    if (u.active == hwnd) return;
    HWND previous = u.active;
    // Stored before any message goes out, so a handler that asks for the active window sees the
    // new one, and activating it again ends at the test above.
    u.active = hwnd;
    if (previous && IsWindow(previous)) SendMessageA(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd));
    if (hwnd) {
        SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous));
        // Focus already inside the window stays where it is. IsChild does not count the window
        // itself, but SetFocus returns at once when it has the focus already.
        if (!u.focus || !IsChild(hwnd, u.focus)) SetFocus(hwnd);
    }
}

// Sends the closing messages only; the handles stay in the table until Unlink runs, so handlers
// can still use the windows.
void DestroyTree(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    if (!w) return;
    // The window hears of its end while its children still exist, then the children go.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // The handler may have removed windows, so the pointer is fetched again after the message.
    w = FindWindow(hwnd);
    if (!w) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children) DestroyTree(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
}

// Removes a subtree from the tables, children first, once DestroyTree has told the window
// procedures.
void Unlink(HWND hwnd) {
    UserState &u = User();
    Window *w = FindWindow(hwnd);
    if (!w) return;
    // Each child erases itself from this window's list, so the loop runs over a copy.
    for (HWND child : std::vector<HWND>(w->children)) Unlink(child);
    if (w->parent) {
        if (Window *parent = FindWindow(w->parent)) {
            auto &c = parent->children;
            c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
        }
    } else {
        auto &z = u.top_levels;
        z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
    }
    if (u.focus == hwnd) u.focus = 0;
    if (u.capture == hwnd) u.capture = 0;
    if (u.active == hwnd) u.active = 0;
    ForgetWindowMessages(hwnd);
    // Clearing the flag through SetUpdate lowers the count of windows waiting for paint; removing
    // the window with the flag set would leave that count too high.
    SetUpdate(*w, false);
    u.windows.Remove(hwnd);
    LayoutChanged();
}

}  // namespace

UserState user_state;


POINT ClientOrigin(const Window &w) {
    RECT screen = ScreenRectOf(w);
    RECT inset = NonClientInsets(w.style, w.exstyle);
    return POINT{screen.left + inset.left, screen.top + inset.top};
}

// Clamped at zero, since the frame can be larger than the window. A 200 by 100 window with insets
// 4, 22, 4, 4 has a client area of 192 by 74.
RECT ClientRectOf(const Window &w) {
    RECT inset = NonClientInsets(w.style, w.exstyle);
    LONG width = std::max<LONG>(0, w.rect.right - w.rect.left - inset.left - inset.right);
    LONG height = std::max<LONG>(0, w.rect.bottom - w.rect.top - inset.top - inset.bottom);
    return RECT{0, 0, width, height};
}

// Walks up to the top-level window and stops at the first hidden one. A parent handle that no
// longer resolves also ends the walk, and the window then counts as shown.
bool IsShown(const Window &w) {
    const Window *at = &w;
    while (at) {
        if (!(at->style & WS_VISIBLE)) return false;
        at = at->parent ? FindWindow(at->parent) : nullptr;
    }
    return true;
}

HWND WindowFromScreenPoint(POINT pt) {
    for (HWND top : User().top_levels)
        if (HWND hit = DeepestAt(top, pt)) return hit;
    return 0;
}

bool GetClientScreenRect(HWND hwnd, RECT *out) {
    Window *w = FindWindow(hwnd);
    if (!w || !out) return false;
    POINT o = ClientOrigin(*w);
    RECT c = ClientRectOf(*w);
    *out = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
    return true;
}

std::vector<RECT> ObscuringWindows(HWND hwnd) {
    std::vector<RECT> out;
    // The window may be a child, while the z-order holds top-level windows, so the walk climbs
    // first. With the order A, B, C and a child of B, the result holds A if it is visible.
    Window *w = FindWindow(hwnd);
    while (w && w->parent) w = FindWindow(w->parent);
    if (!w) return out;
    for (HWND top : User().top_levels) {
        if (top == w->hwnd) break;
        Window *above = FindWindow(top);
        if (above && (above->style & WS_VISIBLE)) out.push_back(above->rect);
    }
    return out;
}

void ExposeBeneath(HWND gone, const RECT &area) {
    // What a window uncovers is repainted, background first, in the windows under it.
    auto expose = [&](HWND hwnd, auto &self) -> void {
        Window *w = FindWindow(hwnd);
        // Returning at `gone` leaves out its children too.
        if (!w || hwnd == gone || !IsShown(*w)) return;
        RECT client;
        GetClientScreenRect(hwnd, &client);
        RECT overlap;
        if (IntersectRect(&overlap, &client, &area)) {
            POINT o{client.left, client.top};
            // The update region is kept in client coordinates: with the client area at 100, 80, an
            // overlap starting at 110, 95 becomes 10, 15.
            AddUpdate(*w, RECT{overlap.left - o.x, overlap.top - o.y, overlap.right - o.x, overlap.bottom - o.y}, true);
        }
        for (HWND child : w->children) self(child, self);
    };
    for (HWND top : User().top_levels) expose(top, expose);
}

// Goes through DestroyWindow first, so the procedures get their closing messages while the state
// still exists, and then replaces the whole state. The list is copied because DestroyWindow edits
// it.
void ResetUser() {
    UserState &u = User();
    for (HWND top : std::vector<HWND>(u.top_levels)) DestroyWindow(top);
    u = UserState{};
    LayoutChanged();
}

}  // namespace vexa::platform

using namespace vexa::platform;

ATOM RegisterClassA(const WNDCLASSA *lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) return 0;
    std::string key = Upper(lpWndClass->lpszClassName);
    if (key.empty() || User().classes.count(key)) return 0;
    WindowClass cls;
    cls.wc = *lpWndClass;
    cls.name = lpWndClass->lpszClassName;
    cls.wc.lpszClassName = nullptr;  // the copy keeps its own name
    cls.wc.lpszMenuName = nullptr;
    User().classes[key] = cls;
    static ATOM next_atom = 0xC000;
    return next_atom++;
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    std::string key = Upper(lpClassName);
    auto it = User().classes.find(key);
    if (it == User().classes.end()) return FALSE;
    for (HWND h : User().windows.Handles())
        if (Upper(FindWindow(h)->class_name.c_str()) == key) return FALSE;
    User().classes.erase(it);
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    auto it = User().classes.find(Upper(lpClassName));
    if (it == User().classes.end() || !lpWndClass) return FALSE;
    *lpWndClass = it->second.wc;
    // Points into the stored class, so the caller's pointer is good only as long as the class
    // stays registered.
    lpWndClass->lpszClassName = it->second.name.c_str();
    return TRUE;
}

// Creation runs in three stages: checks that change nothing, entry into the tables, then messages
// to the new procedure. That procedure may destroy its own window, so the pointer is fetched again
// after messages.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    UserState &u = User();
    auto cls = u.classes.find(Upper(lpClassName));
    if (cls == u.classes.end()) return 0;
    if (hWndParent && !FindWindow(hWndParent)) return 0;
    if ((dwStyle & WS_CHILD) && !hWndParent) return 0;
    if (InjectedFault(FaultKind::Window)) return 0;
    // The special value for a default puts the window at 0, 0 and gives it the full screen size,
    // each of the four arguments being replaced on its own.
    constexpr int kDefault = static_cast<int>(0x80000000u);
    if (X == kDefault) X = 0;
    if (Y == kDefault) Y = 0;
    if (nWidth == kDefault) nWidth = TheScreen().Width();
    if (nHeight == kDefault) nHeight = TheScreen().Height();

    auto window = std::make_unique<Window>();
    window->class_name = cls->second.name;
    window->wc = cls->second.wc;
    window->proc = cls->second.wc.lpfnWndProc;
    window->style = dwStyle;
    window->exstyle = dwExStyle;
    window->topmost = (dwExStyle & WS_EX_TOPMOST) != 0;
    window->instance = hInstance;
    window->title = lpWindowName ? lpWindowName : "";
    // Starts zeroed, which GetWindowLongA then returns for words not yet set; a negative
    // cbWndExtra counts as none.
    window->extra.assign(static_cast<std::size_t>(std::max(0, cls->second.wc.cbWndExtra)), 0);
    window->rect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
    // A window owned by another top-level window is a top-level window of its own here.
    bool child = (dwStyle & WS_CHILD) != 0;
    window->parent = child ? hWndParent : 0;
    window->id = child ? static_cast<int>(hMenu) : 0;
    HWND hwnd = u.windows.Insert(std::move(window));
    if (!hwnd) return 0;
    Window *w = FindWindow(hwnd);
    w->hwnd = hwnd;
    if (child) FindWindow(hWndParent)->children.push_back(hwnd);
    else u.top_levels.push_back(hwnd), RaiseTopLevel(hwnd);
    LayoutChanged();

    CREATESTRUCTA cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.x = X;
    cs.y = Y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    // WM_NCCREATE refuses with zero, WM_CREATE with -1. If the first refuses, the second is not
    // sent. Either way the window already stands in the tables and has to be destroyed.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (!(w = FindWindow(hwnd))) return 0;
    RECT client = ClientRectOf(*w);
    SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    if ((w = FindWindow(hwnd)) && (w->style & WS_VISIBLE)) {
        AddUpdate(*w, client, true);
        if (!child) Activate(hwnd);
    }
    if (!IsWindow(hwnd)) return 0;
    if (Observer *observer = CurrentObserver()) observer->WindowOpened(hwnd, cls->second.name.c_str());
    return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    // The flag stops a second call from inside WM_DESTROY or WM_NCDESTROY, when the window is
    // still in the table.
    if (!w || w->destroying) return FALSE;
    if (Observer *observer = CurrentObserver()) observer->WindowClosing(hWnd);
    w = FindWindow(hWnd);
    w->destroying = true;
    RECT area;
    // Visibility, place and active state are read now, because Unlink removes the window and
    // clears the active handle.
    bool shown = IsShown(*w);
    GetWindowRect(hWnd, &area);
    bool was_active = User().active == hWnd;
    DestroyTree(hWnd);
    Unlink(hWnd);
    if (shown) ExposeBeneath(hWnd, area);
    // When the active window goes, the highest visible one left takes over.
    if (was_active) {
        for (HWND top : User().top_levels) {
            Window *next = FindWindow(top);
            if (next && (next->style & WS_VISIBLE)) {
                Activate(top);
                break;
            }
        }
    }
    return TRUE;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    Window *w = FindWindow(hWnd);
    if (!w) return 0;
    // The show reads its block set here at every step: first, before the table of the rest.
    if (nIndex == GWL_USERDATA) [[likely]]
        return w->userdata;
    switch (nIndex) {
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
    case GWL_HWNDPARENT: return static_cast<LONG>(w->parent);
    case GWL_HINSTANCE: return static_cast<LONG>(w->instance);
    default: break;
    }
    // The four bytes must lie wholly inside the extra area: with 8 bytes, index 4 passes and 5
    // does not. memcpy is used since the index need not be aligned.
    if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + 4 <= w->extra.size()) {
        LONG value;
        std::memcpy(&value, w->extra.data() + nIndex, 4);
        return value;
    }
    return 0;
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    Window *w = FindWindow(hWnd);
    if (!w) return 0;
    LONG old = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
    case GWL_USERDATA: w->userdata = dwNewLong; return old;
    case GWL_ID: w->id = dwNewLong; return old;
    // The style decides the frame, so the client area, and whether the window covers others.
    case GWL_STYLE: w->style = static_cast<DWORD>(dwNewLong), LayoutChanged(); return old;
    case GWL_EXSTYLE: w->exstyle = static_cast<DWORD>(dwNewLong), LayoutChanged(); return old;
    default: break;
    }
    if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + 4 <= w->extra.size()) {
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, 4);
        return old;
    }
    return 0;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window *w = FindWindow(hDlg);
    if (!w) return 0;
    // Only direct children are searched, in creation order, so the oldest wins when two share an
    // identifier.
    for (HWND child : w->children)
        if (Window *c = FindWindow(child); c && c->id == nIDDlgItem) return child;
    return 0;
}

int GetDlgCtrlID(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    return w ? w->id : 0;
}

// 0 means a top-level window as well as an unknown handle; the owner given at creation is not
// kept.
HWND GetParent(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    return w ? w->parent : 0;
}

BOOL IsWindow(HWND hWnd) { return FindWindow(hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    return w && IsShown(*w) ? TRUE : FALSE;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
    Window *w = FindWindow(hWnd);
    // Climbs from the window's parent, so any depth of nesting counts but a window is not its own
    // child.
    while (w && w->parent) {
        if (w->parent == hWndParent) return TRUE;
        w = FindWindow(w->parent);
    }
    return FALSE;
}

namespace {
// Every descendant, parents before their children, as they stand when the call begins.
// A few windows are the rule: they are listed on the stack, more in a vector.
[[gnu::noinline]] BOOL EnumerateTree(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    // The handles are gathered first and the callbacks run afterwards, since a callback may create
    // or destroy windows and so change the lists being walked.
    UserState &u = User();
    HWND few[16];
    std::size_t count = 0;
    std::vector<HWND> more;
    auto add = [&](HWND hwnd) {
        // The first 16 go to the stack; the 17th, with count 16, becomes more[0], and the loop
        // below reverses this by taking 16 from the index.
        if (count < std::size(few)) few[count] = hwnd;
        else more.push_back(hwnd);
        ++count;
    };
    auto collect = [&](const Window *w, auto &self) -> void {
        for (HWND child : w->children) {
            add(child);
            // Mostly the children have none of their own: no call for them.
            const Window *c = u.windows.Get(child);
            if (c && !c->children.empty()) self(c, self);
        }
    };
    if (hWndParent) {
        const Window *parent = u.windows.Get(hWndParent);
        if (!parent || parent->children.empty()) return TRUE;
        collect(parent, collect);
    } else {
        for (HWND top : u.top_levels) add(top);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const HWND hwnd = i < std::size(few) ? few[i] : more[i - std::size(few)];
        // A window destroyed by an earlier callback is passed over, and a callback that returns
        // zero ends the enumeration.
        if (u.windows.Get(hwnd) && !lpEnumFunc(hwnd, lParam)) break;
    }
    return TRUE;
}
}  // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    UserState &u = User();
    const Window *parent = hWndParent ? u.windows.Get(hWndParent) : nullptr;
    if (hWndParent && (!parent || parent->children.empty())) return TRUE;
    // Mostly one window with a single childless child (the show's list box): called directly.
    if (parent && parent->children.size() == 1) {
        const HWND only = parent->children.front();
        const Window *child = u.windows.Get(only);
        if (child && child->children.empty()) {
            lpEnumFunc(only, lParam);
            return TRUE;
        }
    }
    return EnumerateTree(hWndParent, lpEnumFunc, lParam);
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    return FindWindow(hWnd) ? static_cast<BOOL>(SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString))) : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    // Refused before the cast below, which would turn a negative count into a huge unsigned one.
    if (!FindWindow(hWnd) || !lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return FindWindow(hWnd) ? static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window *w = FindWindow(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = ClientRectOf(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect) return FALSE;
    if (hWnd == GetDesktopWindow()) {
        *lpRect = RECT{0, 0, TheScreen().Width(), TheScreen().Height()};
        return TRUE;
    }
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    *lpRect = ScreenRectOf(*w);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    RECT before = ScreenRectOf(*w);
    bool was_shown = IsShown(*w);
    RECT r = w->rect;
    // Moving keeps the size, and resizing works from the possibly moved corner. A rectangle 10,
    // 10, 110, 60 moved to 30, 40 becomes 30, 40, 130, 90.
    if (!(uFlags & SWP_NOMOVE)) {
        LONG width = r.right - r.left, height = r.bottom - r.top;
        r = RECT{X, Y, X + width, Y + height};
    }
    if (!(uFlags & SWP_NOSIZE)) r.right = r.left + std::max(0, cx), r.bottom = r.top + std::max(0, cy);
    // Compares the whole rectangle, so a change of size alone counts as moved too and the old area
    // gets exposed.
    bool moved = std::memcmp(&r, &w->rect, sizeof r) != 0;
    bool resized = (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    if (!(uFlags & SWP_NOZORDER) && !w->parent) {
        // The flag and the style bit change before RaiseTopLevel, which reads the flag to choose
        // the band.
        if (hWndInsertAfter == HWND_TOPMOST) w->topmost = true, w->exstyle |= WS_EX_TOPMOST;
        if (hWndInsertAfter == HWND_NOTOPMOST) w->topmost = false, w->exstyle &= ~WS_EX_TOPMOST;
        if (hWndInsertAfter != HWND_BOTTOM) RaiseTopLevel(hWnd);
    }
    if (uFlags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (uFlags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    LayoutChanged();
    bool shown = IsShown(*w);
    if (resized) {
        RECT c = ClientRectOf(*w);
        SendMessageA(hWnd, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
        // The WM_SIZE handler may have destroyed the window.
        if (!(w = FindWindow(hWnd))) return TRUE;
    }
    if (was_shown && (!shown || moved)) ExposeBeneath(hWnd, before);
    if (shown && (!was_shown || moved || resized) && !(uFlags & SWP_NOREDRAW)) AddUpdate(*w, ClientRectOf(*w), true);
    if (shown && !was_shown && !w->parent && !(uFlags & SWP_NOACTIVATE)) Activate(hWnd);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, 0, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    // The result is the window's own visible bit before the change; a hidden parent does not
    // matter here.
    BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    // Position and size are masked out, so the zeros passed below have no effect.
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    switch (nCmdShow) {
    case SW_HIDE: flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE; break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE; break;
    default: flags |= SWP_SHOWWINDOW; break;
    }
    SetWindowPos(hWnd, 0, 0, 0, 0, 0, flags);
    return was_visible;
}

BOOL BringWindowToTop(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    if (!w->parent) {
        RaiseTopLevel(hWnd);
        if (w->style & WS_VISIBLE) Activate(hWnd);
    }
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    UserState &u = User();
    if (hWnd && !FindWindow(hWnd)) return 0;
    HWND previous = u.focus;
    if (previous == hWnd) return previous;
    // Set before the messages, so GetFocus inside either handler gives the new window and a
    // repeated SetFocus ends at the test above.
    u.focus = hWnd;
    if (previous && IsWindow(previous)) SendMessageA(previous, WM_KILLFOCUS, static_cast<WPARAM>(hWnd), 0);
    if (hWnd) SendMessageA(hWnd, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus(void) { return User().focus; }
HWND GetForegroundWindow(void) { return User().active; }
HWND GetActiveWindow(void) { return User().active; }

BOOL SetForegroundWindow(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    while (w->parent) w = FindWindow(w->parent);
    // A child stands for the top-level window holding it. Raising comes first, so WM_ACTIVATE
    // handlers find the new z-order.
    RaiseTopLevel(w->hwnd);
    Activate(w->hwnd);
    return TRUE;
}

HWND SetActiveWindow(HWND hWnd) {
    HWND previous = User().active;
    if (FindWindow(hWnd)) Activate(hWnd);
    return previous;
}

// The desktop is not a window of ours; its handle only names the whole screen.
HWND GetDesktopWindow(void) { return 0x0FFFFFFFu; }

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    // The result tells whether the window was disabled before, not whether the call worked; an
    // unchanged state sends no WM_ENABLE.
    BOOL was_disabled = w->enabled ? FALSE : TRUE;
    bool enabled = bEnable != FALSE;
    if (w->enabled == enabled) return was_disabled;
    w->enabled = enabled;
    if (enabled) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    SendMessageA(hWnd, WM_ENABLE, enabled ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    Window *w = FindWindow(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = ClientOrigin(*w);
    // Converts in place; ScreenToClient subtracts the same origin, so one undoes the other while
    // the window stays put.
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    Window *w = FindWindow(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = ClientOrigin(*w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}
