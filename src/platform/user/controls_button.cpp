// The BUTTON class, push buttons in the classic look: a raised edge, a black outline when it is
// the default button, a sunken look while pressed. A click or Space sends BN_CLICKED to the parent.
#include <memory>

#include "platform/user/dialog_controls.h"
#include "platform/user/user_state.h"

namespace vexa::platform {
namespace {

// Turns mouse, keyboard and focus messages into a raised or pushed-in button and sends the parent
// WM_COMMAND when a press is completed. ButtonProc puts a Button into the window record on
// WM_NCCREATE, and later messages reach it through ButtonOf. State changes only invalidate the
// window; Paint then derives the look from the Button, the focus, the style and the enabled state.
// The default outline depends on the siblings too, so a focus change has the parent's push buttons
// redrawn through RefreshPushButtons.
struct Button {
    // Zero until WM_SETFONT arrives. The button only borrows the font and does not delete it.
    HFONT font = 0;
    bool pressed = false;   // drawn pushed in
    bool tracking = false;  // the left button went down on it and the mouse is captured
    bool space = false;     // Space is held on it
};

Button *ButtonOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    return w ? static_cast<Button *>(w->control.get()) : nullptr;
}

// Whether the button shows the default outline: it has the focus, or it has the default style
// and no other push button has the focus.
bool LooksDefault(HWND hwnd) {
    HWND focus = GetFocus();
    if (focus == hwnd) return true;
    if (!(GetWindowLongA(hwnd, GWL_STYLE) & BS_DEFPUSHBUTTON)) return false;
    // With the focus in an edit field the default button keeps its outline; with the focus on a
    // sibling push button it gives the outline up to that one.
    return !(focus && GetParent(focus) == GetParent(hwnd) && IsPushButton(focus));
}

// SendMessageA returns only after the parent has handled the notice. The handler may destroy this
// button, so ButtonProc finishes its state changes before the call and does not touch the Button
// afterwards.
void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), static_cast<LPARAM>(hwnd));
}

// An unchanged state returns early, so key repeats and mouse moves cause no needless repaints.
void SetPressed(HWND hwnd, Button &b, bool pressed) {
    if (b.pressed == pressed) return;
    b.pressed = pressed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void DrawFocusDots(HDC hdc, RECT r) {
    COLORREF colour = GetSysColor(COLOR_BTNTEXT);
    for (LONG x = r.left; x < r.right; x += 2) SetPixel(hdc, x, r.top, colour), SetPixel(hdc, x, r.bottom - 1, colour);
    for (LONG y = r.top; y < r.bottom; y += 2) SetPixel(hdc, r.left, y, colour), SetPixel(hdc, r.right - 1, y, colour);
}

void Paint(HWND hwnd, Button &b) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
    if (LooksDefault(hwnd)) {
        FrameRect(hdc, &r, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
        InflateRect(&r, -1, -1);
    }
    if (b.pressed) {
        FrameRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
        InflateRect(&r, -1, -1);
    } else {
        // BF_ADJUST shrinks r to the inside of the edge, as InflateRect does in the pressed
        // branch, so the label and the focus dots are laid out inside the border.
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);
    }
    char text[256];
    GetWindowTextA(hwnd, text, sizeof text);
    HGDIOBJ old_font = SelectUsableFont(hdc, b.font);
    SetBkMode(hdc, TRANSPARENT);
    RECT label = r;
    if (b.pressed) OffsetRect(&label, 1, 1);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (IsWindowEnabled(hwnd)) {
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(hdc, text, -1, &label, format);
    } else {
        // Disabled text is embossed: a highlight one pixel down and right, then the grey.
        RECT shade = label;
        OffsetRect(&shade, 1, 1);
        SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(hdc, text, -1, &shade, format);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(hdc, text, -1, &label, format);
    }
    SelectObject(hdc, old_font);
    if (GetFocus() == hwnd) {
        RECT focus = r;
        InflateRect(&focus, -2, -2);
        if (b.pressed) OffsetRect(&focus, 1, 1);
        DrawFocusDots(hdc, focus);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        FindWindow(hwnd)->control = std::make_shared<Button>();
        return TRUE;
    }
    Button *b = ButtonOf(hwnd);
    if (!b) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd, *b);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole client area
        case WM_SETFONT:
            b->font = static_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return static_cast<LRESULT>(b->font);
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON |
                   ((GetWindowLongA(hwnd, GWL_STYLE) & BS_DEFPUSHBUTTON) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Losing the focus cancels a held Space without a click. A mouse press survives, since
            // the capture carries it on until the mouse button is released.
            if (msg == WM_KILLFOCUS) {
                b->space = false;
                if (!b->tracking) SetPressed(hwnd, *b, false);
            }
            RefreshPushButtons(GetParent(hwnd));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            SetCapture(hwnd);
            b->tracking = true;
            SetPressed(hwnd, *b, true);
            return 0;
        // The capture brings in moves from outside the button too. The coordinates are signed, so
        // x = -3 lies outside and draws the button raised; moving back in draws it pressed again.
        case WM_MOUSEMOVE:
            if (b->tracking) {
                RECT r;
                GetClientRect(hwnd, &r);
                SetPressed(hwnd, *b, PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
            }
            return 0;
        // The press ends and the capture is released before the parent hears of the click, so a
        // handler that opens a dialog finds the mouse free. Letting go outside cancels the click:
        // in a button 75 wide, x = 74 is inside and x = 75 is not.
        case WM_LBUTTONUP: {
            if (!b->tracking) return 0;
            b->tracking = false;
            ReleaseCapture();
            RECT r;
            GetClientRect(hwnd, &r);
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
            SetPressed(hwnd, *b, false);
            if (inside) Notify(hwnd, BN_CLICKED);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && IsWindowEnabled(hwnd)) {
                b->space = true;
                SetPressed(hwnd, *b, true);
            }
            return 0;
        // Needs a Space that went down here: one pressed in another control and released after the
        // focus moved does not click.
        case WM_KEYUP:
            if (wParam == VK_SPACE && b->space) {
                b->space = false;
                SetPressed(hwnd, *b, false);
                Notify(hwnd, BN_CLICKED);
            }
            return 0;
        case WM_CHAR:
            return 0;
        case BM_CLICK:
            if (IsWindowEnabled(hwnd)) Notify(hwnd, BN_CLICKED);
            return 0;
        case BM_GETSTATE:
            return (b->pressed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        case BM_SETSTATE:
            SetPressed(hwnd, *b, wParam != 0);
            return 0;
        // Replaces only the type bits, so the visible, disabled and other style bits survive a
        // switch between default and plain push button.
        case BM_SETSTYLE: {
            DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
            style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// The window procedure tells whether this is a button at all, and the type bits then leave out the
// other kinds, such as check boxes.
bool IsPushButton(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    if (!w || w->proc != ButtonProc) return false;
    DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Only marks the direct children; each one works out its outline with LooksDefault when it paints.
void RefreshPushButtons(HWND parent) {
    Window *w = FindWindow(parent);
    if (!w) return;
    for (HWND child : w->children)
        if (IsPushButton(child)) InvalidateRect(child, nullptr, FALSE);
}

void RegisterButtonClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = "BUTTON";
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&wc);
}

}  // namespace vexa::platform
