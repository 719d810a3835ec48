// The EDIT class: a single-line field (ES_PASSWORD shows one '*' per character) and a multi-line
// box that wraps at word breaks (read-only for showing a text, scrolled by the arrow keys).
// Typing arrives as WM_CHAR; Backspace as its key press. A text that may hold a password is
// wiped from memory whenever it is replaced or the control goes.
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/user/dialog_controls.h"
#include "platform/user/user_state.h"

namespace vexa::platform {
namespace {

// Keeps the text of an edit control in an Edit record, apart from the window title, and lets it be
// typed and erased at the end, scrolled and read back. EditProc builds the record on WM_NCCREATE
// and passes later messages to helpers, which change the text or first_line and invalidate the
// window; typing and Backspace also send the parent EN_CHANGE. Paint draws from the record. A
// secret text gets its full buffer up front, so that growing it leaves no stray copy in freed
// memory.
constexpr std::size_t kDefaultLimit = 30000;
constexpr std::size_t kPasswordLimit = 255;  // a password field's buffer never grows past this

// The destructor wipes the text whether or not it is secret. The caret needs no field, since it
// stands behind the last character.
struct Edit {
    HFONT font = 0;
    std::string text;
    std::size_t limit = kDefaultLimit;
    char password_char = 0;
    int first_line = 0;   // multi-line: the first line shown
    bool secret = false;  // created with ES_PASSWORD: the text is wiped when it goes
    ~Edit() { WipeString(text); }
};

Edit *EditOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    return w ? static_cast<Edit *>(w->control.get()) : nullptr;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool Multiline(HWND hwnd) { return (StyleOf(hwnd) & ES_MULTILINE) != 0; }

// The parent's handler runs before this returns and may change the text or destroy the window, so
// callers make it their last step.
void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), static_cast<LPARAM>(hwnd));
}

// Replaces the whole text, cut to the limit, and scrolls back to the top; null counts as empty.
// With a limit of 255, a text of 300 characters keeps its first 255.
void SetText(Edit &e, const char *text) {
    std::size_t n = text ? std::strlen(text) : 0;
    n = std::min(n, e.limit);
    // The old secret is wiped while its buffer is still in hand. As a secret text stays within
    // kPasswordLimit, the reserved room spares assign and later typing a move to a new buffer,
    // which would leave an unwiped copy behind.
    if (e.secret) {
        WipeString(e.text);
        e.text.reserve(kPasswordLimit + 1);
    }
    e.text.assign(text ? text : "", n);
    e.first_line = 0;
}

// The content area inside the border, client coordinates.
RECT ContentRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (StyleOf(hwnd) & WS_BORDER) InflateRect(&r, -1, -1);
    return r;
}

// The fallback also keeps LineCount and VisibleLines from dividing by zero.
int LineHeight(HDC hdc) {
    TEXTMETRICA tm;
    return GetTextMetricsA(hdc, &tm) && tm.tmHeight > 0 ? tm.tmHeight : 13;
}

// LineCount measures and Paint draws with these same flags; if they differed, the lines would wrap
// differently and the scroll range would not fit the text shown.
constexpr UINT kWrap = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

RECT TextBox(HWND hwnd) {
    RECT r = ContentRect(hwnd);
    InflateRect(&r, -2, 0);
    return r;
}

// DT_CALCRECT makes DrawTextA return the height of the wrapped text without drawing it: a height
// of 39 with lines of 13 gives 3 lines. The control's font has to be selected first, as it decides
// both the wrapping and the height.
int LineCount(HWND hwnd, Edit &e) {
    if (!Multiline(hwnd)) return 1;
    if (e.text.empty()) return 1;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectUsableFont(hdc, e.font);
    RECT box = TextBox(hwnd);
    int height = DrawTextA(hdc, e.text.c_str(), static_cast<int>(e.text.size()), &box, kWrap | DT_CALCRECT);
    int lines = std::max(1, height / LineHeight(hdc));
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return lines;
}

// Counts whole lines: a content area 60 high with lines of 13 gives 4. The minimum of 1 lets Page
// Up and Page Down move even in a very low box.
int VisibleLines(HWND hwnd, Edit &e) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectUsableFont(hdc, e.font);
    RECT box = ContentRect(hwnd);
    int n = std::max(1, static_cast<int>(box.bottom - box.top) / LineHeight(hdc));
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return n;
}

void ScrollTo(HWND hwnd, Edit &e, int line) {
    int top = std::max(0, LineCount(hwnd, e) - VisibleLines(hwnd, e));
    line = std::clamp(line, 0, top);
    if (line != e.first_line) {
        e.first_line = line;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void Paint(HWND hwnd, Edit &e) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (style & WS_BORDER) DrawControlBorder(hwnd);
    RECT content = ContentRect(hwnd);
    bool grey = (style & ES_READONLY) || !enabled;
    FillRect(hdc, &content, static_cast<HBRUSH>((grey ? COLOR_BTNFACE : COLOR_WINDOW) + 1));
    // Scrolled lines start above the content and a long single line starts left of it; the clip
    // keeps both off the border.
    IntersectClipRect(hdc, content.left, content.top, content.right, content.bottom);
    HGDIOBJ old_font = SelectUsableFont(hdc, e.font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    int line_height = LineHeight(hdc);
    if (style & ES_MULTILINE) {
        RECT box = TextBox(hwnd);
        // Moves the layout up until first_line is at the top: 3 lines of 13 move it by 39 pixels.
        OffsetRect(&box, 0, -e.first_line * line_height);
        box.bottom = box.top + 0x7FFF;
        DrawTextA(hdc, e.text.c_str(), static_cast<int>(e.text.size()), &box, kWrap | DT_NOCLIP);
    } else {
        // With a mask character only the mask is measured and drawn. Without one, shown is a copy
        // of the real text, hence the wipe after drawing.
        std::string shown = e.password_char ? std::string(e.text.size(), e.password_char) : e.text;
        SIZE extent{};
        GetTextExtentPoint32A(hdc, shown.c_str(), static_cast<int>(shown.size()), &extent);
        int avail = content.right - content.left - 4;
        int x = content.left + 2;
        // In a field that is not centred, with content from 0 to 100 and a text 120 wide, avail is
        // 96 and x becomes 2 - 24 = -22, so the text ends at 98.
        if (extent.cx > avail) x -= extent.cx - avail;  // the end of the text, where the caret is, stays in view
        if (style & ES_CENTER)
            x = std::max(x, static_cast<int>(content.left + (content.right - content.left - extent.cx) / 2));
        int y = content.top + (content.bottom - content.top - line_height) / 2;
        TextOutA(hdc, x, y, shown.c_str(), static_cast<int>(shown.size()));
        WipeString(shown);
        if (GetFocus() == hwnd && enabled && !(style & ES_READONLY)) {
            RECT caret{x + extent.cx, y, x + extent.cx + 1, y + line_height};
            FillRect(hdc, &caret, static_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
        }
    }
    SelectObject(hdc, old_font);
    EndPaint(hwnd, &ps);
}

// Appends one character at the end. Enter becomes CR and LF in a multi-line box; other control
// characters are dropped, among them the one for Backspace, which is handled as a key press and
// must not act twice.
void Type(HWND hwnd, Edit &e, unsigned ch) {
    DWORD style = StyleOf(hwnd);
    if (style & ES_READONLY) return;
    std::string add;
    if (ch == '\r' && (style & ES_MULTILINE))
        add = "\r\n";
    else if (ch >= 0x20 && ch != 0x7F)
        add = std::string(1, static_cast<char>(ch));
    else
        return;
    // The cast matters for characters from 0x80 up, which may be negative as plain char and are
    // then not valid for toupper and tolower.
    if (style & ES_UPPERCASE) add[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(add[0])));
    if (style & ES_LOWERCASE) add[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(add[0])));
    // All or nothing: at 254 of 255 characters, Enter's two bytes do not fit and neither is added,
    // so no lone CR is left.
    if (e.text.size() + add.size() > e.limit) return;
    e.text += add;
    InvalidateRect(hwnd, nullptr, FALSE);
    if ((style & ES_MULTILINE) && (style & ES_AUTOVSCROLL)) ScrollTo(hwnd, e, LineCount(hwnd, e));
    Notify(hwnd, EN_CHANGE);
}

// Takes CR and LF away together, as Type added them. Each byte is zeroed first, because pop_back
// keeps the buffer.
void Backspace(HWND hwnd, Edit &e) {
    if ((StyleOf(hwnd) & ES_READONLY) || e.text.empty()) return;
    std::size_t n = e.text.size() >= 2 && e.text.compare(e.text.size() - 2, 2, "\r\n") == 0 ? 2 : 1;
    for (std::size_t i = 0; i < n; ++i) e.text.back() = 0, e.text.pop_back();
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, EN_CHANGE);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        Window *w = FindWindow(hwnd);
        auto e = std::make_shared<Edit>();
        // The flag and the limit have to be set before SetText, which reserves by the one and cuts
        // by the other.
        e->secret = (w->style & ES_PASSWORD) != 0;
        if (e->secret && !(w->style & ES_MULTILINE)) e->password_char = '*';
        if (e->secret) e->limit = kPasswordLimit;
        SetText(*e, w->title.c_str());
        WipeString(w->title);  // the control keeps its text itself
        w->control = e;
        return TRUE;
    }
    Edit *e = EditOf(hwnd);
    if (!e) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd, *e);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            e->font = static_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETFONT:
            return static_cast<LRESULT>(e->font);
        // Not passed on to DefWindowProcA, which would put the text into the window title, out of
        // reach of the wiping here.
        case WM_SETTEXT:
            SetText(*e, reinterpret_cast<const char *>(lParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        // wParam counts the ending null: with 5 and the text "abcdefg", "abcd" and a null are
        // written and 4 is returned. A size of 0 is turned away first, since wParam - 1 would wrap
        // to a huge number.
        case WM_GETTEXT: {
            if (!lParam || wParam == 0) return 0;
            std::size_t n = std::min<std::size_t>(e->text.size(), wParam - 1);
            std::memcpy(reinterpret_cast<char *>(lParam), e->text.data(), n);
            reinterpret_cast<char *>(lParam)[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(e->text.size());
        case WM_CHAR:
            Type(hwnd, *e, static_cast<unsigned>(wParam) & 0xFF);
            return 0;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_BACK:
                    Backspace(hwnd, *e);
                    break;
                case VK_UP:
                    ScrollTo(hwnd, *e, e->first_line - 1);
                    break;
                case VK_DOWN:
                    ScrollTo(hwnd, *e, e->first_line + 1);
                    break;
                case VK_PRIOR:
                    ScrollTo(hwnd, *e, e->first_line - VisibleLines(hwnd, *e));
                    break;
                case VK_NEXT:
                    ScrollTo(hwnd, *e, e->first_line + VisibleLines(hwnd, *e));
                    break;
                case VK_HOME:
                    ScrollTo(hwnd, *e, 0);
                    break;
                case VK_END:
                    ScrollTo(hwnd, *e, LineCount(hwnd, *e));
                    break;
                default:
                    break;
            }
            return 0;
        // Both styles are needed before the box claims Enter from the dialog, hence the comparison
        // with the whole mask.
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if ((StyleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, FALSE);
            RefreshPushButtons(GetParent(hwnd));
            Notify(hwnd, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            if (IsWindowEnabled(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        // Zero asks for the default limit. A secret field stays within the buffer SetText
        // reserved, so a request for 1000 gives 255. A longer text already there is not cut.
        case EM_LIMITTEXT: {
            std::size_t limit = wParam ? static_cast<std::size_t>(wParam) : kDefaultLimit;
            e->limit = e->secret ? std::min(limit, kPasswordLimit) : limit;
            return 0;
        }
        case EM_SETPASSWORDCHAR:
            e->password_char = static_cast<char>(wParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case EM_SETREADONLY: {
            DWORD style = StyleOf(hwnd);
            style = wParam ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case EM_GETLINECOUNT:
            return LineCount(hwnd, *e);
        case EM_GETFIRSTVISIBLELINE:
            return e->first_line;
        case EM_GETSEL: {
            DWORD end = static_cast<DWORD>(e->text.size());
            if (wParam) *reinterpret_cast<DWORD *>(wParam) = end;
            if (lParam) *reinterpret_cast<DWORD *>(lParam) = end;
            return MAKELONG(end, end);
        }
        case EM_SETSEL:
            return 0;  // the caret always stands at the end of the text
        case WM_NCDESTROY:
            WipeString(e->text);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Growing the string to its capacity does not reallocate and brings leftovers of earlier, longer
// texts into reach: after a cut from 20 characters to 5, the old 20 bytes are zeroed too. The
// compiler may not drop sodium_memzero as a useless write, as it could a plain memset. The string
// ends empty with its buffer kept.
void WipeString(std::string &text) {
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

// The window rectangle is in screen coordinates, so the edge is drawn through a DC for the whole
// screen.
void DrawControlBorder(HWND control) {
    RECT r;
    if (!GetWindowRect(control, &r)) return;
    HDC screen = GetDC(0);
    DrawEdge(screen, &r, EDGE_SUNKEN, BF_RECT);
    ReleaseDC(0, screen);
}

void RegisterEditClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = EditProc;
    wc.lpszClassName = "EDIT";
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
}

}  // namespace vexa::platform
