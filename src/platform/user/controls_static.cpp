// The STATIC class: text (left, centred or right, wrapped at word breaks), icons and frames,
// the etched frame among them. Frames draw only their border and leave what lies inside alone.
#include <memory>

#include "platform/user/dialog_controls.h"
#include "platform/user/user_state.h"

namespace vexa::platform {
namespace {

// Draws a control that only displays something: Paint picks a frame, a filled rectangle, an icon
// or text by the type bits of the window style. StaticProc stores a Static with the font and icon
// handles on WM_NCCREATE, while the text stays in the window title, where DefWindowProcA keeps it.
// Messages that change what is shown store the new value and invalidate the window, and the next
// paint picks it up. The handles are borrowed and not freed here.
struct Static {
    HFONT font = 0;
    HICON icon = 0;
};

Static *StaticOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    return w ? static_cast<Static *>(w->control.get()) : nullptr;
}

void Paint(HWND hwnd, Static &s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    // The types are numbers within the mask, not separate flags, so they have to be compared
    // whole.
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
        case SS_ETCHEDFRAME:
            DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT);
            break;
        // Only the top edge is drawn, which makes a dividing line; the rest of the client area is
        // left alone.
        case SS_ETCHEDHORZ:
            DrawEdge(hdc, &r, EDGE_ETCHED, BF_TOP);
            break;
        case SS_ETCHEDVERT:
            DrawEdge(hdc, &r, EDGE_ETCHED, BF_LEFT);
            break;
        case SS_BLACKFRAME:
            FrameRect(hdc, &r, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
            break;
        case SS_GRAYFRAME:
            FrameRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
            break;
        case SS_WHITEFRAME:
            FrameRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNHIGHLIGHT + 1));
            break;
        case SS_BLACKRECT:
            FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
            break;
        case SS_GRAYRECT:
            FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
            break;
        case SS_WHITERECT:
            FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNHIGHLIGHT + 1));
            break;
        // The fill comes first, so that a smaller new icon, or none, does not leave parts of the
        // previous one standing.
        case SS_ICON:
            FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
            if (s.icon) DrawIcon(hdc, 0, 0, s.icon);
            break;
        default: {
            FillRect(hdc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
            // The length does not count the ending null, so one byte more is made: "Name" needs 5.
            // Sizing by the text lets a long one through uncut.
            std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
            GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
            // The last branch serves plain left-aligned text and the types with no case of their
            // own: without an alignment flag DrawTextA starts at the left, and the text wraps.
            UINT format = DT_EXPANDTABS;
            if (type == SS_CENTER)
                format |= DT_CENTER | DT_WORDBREAK;
            else if (type == SS_RIGHT)
                format |= DT_RIGHT | DT_WORDBREAK;
            else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
                format |= DT_SINGLELINE;
            else
                format |= DT_WORDBREAK;
            // Without this flag an ampersand marks the next letter to be underlined, so "&Name"
            // shows as Name with its N underlined.
            if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
            HGDIOBJ old_font = SelectUsableFont(hdc, s.font);
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            DrawTextA(hdc, text.c_str(), -1, &r, format);
            SelectObject(hdc, old_font);
            break;
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until this has run there is no Static, and other messages go to DefWindowProcA below.
    if (msg == WM_NCCREATE) {
        FindWindow(hwnd)->control = std::make_shared<Static>();
        return TRUE;
    }
    Static *s = StaticOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // text and icons paint their whole area; frames keep their inside
        case WM_SETFONT:
            s->font = static_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETFONT:
            return static_cast<LRESULT>(s->font);
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        // The previous icon goes back to the caller, who can then destroy it, as the control does
        // not.
        case STM_SETICON: {
            HICON previous = s->icon;
            s->icon = static_cast<HICON>(wParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return static_cast<LRESULT>(previous);
        }
        case STM_GETICON:
            return static_cast<LRESULT>(s->icon);
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Has to run before the first STATIC control is created, since windows find their class by this
// name.
void RegisterStaticClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = StaticProc;
    wc.lpszClassName = "STATIC";
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&wc);
}

}  // namespace vexa::platform
