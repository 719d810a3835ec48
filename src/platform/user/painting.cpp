// Update regions, WM_PAINT and the background erase.
#include <algorithm>

#include "platform/user/user_state.h"
#include "platform/win32.h"

namespace vexa::platform {

// Tracks what must be redrawn in each window as one rectangle and an erase flag. Invalidating
// clips the area to the client area and joins it to what is pending, so two small areas in
// opposite corners mark everything between them. BeginPaint takes the rectangle over as the clip
// of its device context and clears the pending state, while UpdateWindow sends WM_PAINT at once
// instead of leaving it to the message loop.
void AddUpdate(Window &w, const RECT &area, bool erase) {
    RECT client = ClientRectOf(w);
    RECT clipped;
    if (!IntersectRect(&clipped, &area, &client)) return;
    if (w.has_update) UnionRect(&w.update, &w.update, &clipped);
    else w.update = clipped;
    SetUpdate(w, true);
    // A pending erase stays: a later call without erase does not cancel it.
    w.erase_pending = w.erase_pending || erase;
}

}  // namespace vexa::platform

using namespace vexa::platform;

BOOL InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase) {
    if (!hWnd) {
        for (HWND top : User().top_levels) InvalidateRect(top, nullptr, bErase);
        return TRUE;
    }
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    AddUpdate(*w, lpRect ? *lpRect : ClientRectOf(*w), bErase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT *lpRect) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    if (!lpRect) {
        SetUpdate(*w, false);
        w->erase_pending = false;
        return TRUE;
    }
    // The region is kept as one rectangle: validating a part that covers it clears it.
    RECT r = w->update;
    // With 0,0,100,100 pending, validating 0,0,100,50 changes nothing.
    if (lpRect->left <= r.left && lpRect->top <= r.top && lpRect->right >= r.right && lpRect->bottom >= r.bottom) {
        SetUpdate(*w, false);
        w->erase_pending = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    if (lpRect) *lpRect = w->has_update ? w->update : RECT{};
    return w->has_update ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window *w = FindWindow(hWnd);
    if (!w) return FALSE;
    if (w->has_update && IsShown(*w)) SendMessageA(hWnd, WM_PAINT, 0, 0);
    // The paint handler may have destroyed the window, so it is looked up again. The children are
    // walked in a copy, as their handlers may change the list.
    if ((w = FindWindow(hWnd)))
        for (HWND child : std::vector<HWND>(w->children)) UpdateWindow(child);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    Window *w = FindWindow(hWnd);
    if (!w || !lpPaint) return 0;
    *lpPaint = PAINTSTRUCT{};
    RECT area = w->has_update ? w->update : RECT{};
    bool erase = w->erase_pending;
    // Cleared before any drawing or erasing, so an area invalidated during the paint stays pending
    // for the next one.
    SetUpdate(*w, false);
    w->erase_pending = false;
    HDC hdc = GetDC(hWnd);
    if (!hdc) return 0;
    IntersectClipRect(hdc, area.left, area.top, area.right, area.bottom);
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = area;
    lpPaint->fErase = TRUE;
    if (erase) lpPaint->fErase = SendMessageA(hWnd, WM_ERASEBKGND, static_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint) {
    if (!lpPaint) return FALSE;
    ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}
