// DefWindowProcA: what the platform does with a message a window procedure passes on.
#include <cstring>

#include "platform/user/user_state.h"
#include "platform/win32.h"

using namespace vexa::platform;

// Acts on the window record where a window procedure has no answer of its own: it stores and
// returns the title, fills the background and sets the cursor. Alt+F4 becomes WM_SYSCOMMAND, then
// WM_CLOSE, then DestroyWindow; the first two are sent as messages, so the window's own procedure
// can step in at each.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window *w = FindWindow(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    // BeginPaint marks the area as painted; without it WM_PAINT would keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!w->wc.hbrBackground) return 0;
        RECT client = ClientRectOf(*w);
        FillRect(static_cast<HDC>(wParam), &client, w->wc.hbrBackground);
        return 1;
    }
    case WM_SETTEXT:
        w->title = lParam ? reinterpret_cast<const char *>(lParam) : "";
        return TRUE;
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        std::size_t n = std::min<std::size_t>(w->title.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char *>(lParam), w->title.data(), n);
        reinterpret_cast<char *>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
    case WM_SYSCOMMAND:
        // The low four bits of wParam belong to the system and are masked off: 0xF062 still counts
        // as SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F1 + 3) SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !w->parent) SetFocus(hWnd);
        return 0;
    case WM_SETCURSOR:
        if (w->wc.hCursor) SetCursor(w->wc.hCursor);
        return FALSE;
    default: return 0;
    }
}
