// MessageBoxA: a modal dialog made for the message, with the icon of its type, the text wrapped
// to a width that suits the screen, and its buttons centred below.
#include <algorithm>
#include <vector>

#include "platform/screen.h"
#include "platform/user/dialog_controls.h"
#include "platform/user/dialog_resources.h"
#include "platform/runtime.h"
#include "platform/user/dialog_services.h"

namespace vexa::platform {
namespace {

// Turns a message and its type flags into a dialog built in memory, and returns the id of the
// button that closed it. MessageBoxA measures the text, derives the other positions from that
// size, and hands the template to RunDialog with a pointer to a Box on its own stack.
// MessageBoxProc receives that pointer in WM_INITDIALOG, sets the icon and the focus, and later
// checks each command against the Box's buttons. As boxes can nest, the procedure keeps a stack of
// these pointers and each dialog remembers its own depth.
constexpr int kIconControl = 0x7E20;
constexpr int kTextControl = 0xFFFF;
constexpr int kMargin = 11;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;

// Must outlive its dialog, because MessageBoxProc keeps only a pointer to it.
struct Box {
    UINT type = 0;
    std::vector<int> buttons;
};

// The order is both the placement from left to right and the index the default-button flags
// select. An unknown type gets OK alone, so the list is never empty, which the size() - 1 in
// WM_INITDIALOG depends on.
std::vector<int> ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

const char *Label(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "&Abort";
        case IDRETRY:
            return "&Retry";
        case IDIGNORE:
            return "&Ignore";
        case IDYES:
            return "&Yes";
        case IDNO:
            return "&No";
        default:
            return "";
    }
}

// Null means no icon. The layout and WM_INITDIALOG both ask here, so the icon control exists
// exactly when an icon is set on it.
LPCSTR IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return IDI_HAND;
        case MB_ICONQUESTION:
            return IDI_QUESTION;
        case MB_ICONEXCLAMATION:
            return IDI_EXCLAMATION;
        case MB_ICONASTERISK:
            return IDI_ASTERISK;
        default:
            return nullptr;
    }
}

INT_PTR CALLBACK MessageBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    static std::vector<Box *> boxes;  // nested message boxes, innermost last
    switch (msg) {
        case WM_INITDIALOG: {
            Box *box = reinterpret_cast<Box *>(lParam);
            // The size before the push is this box's own index: 0 for the first, 1 for one opened
            // over it.
            SetWindowLongA(dlg, GWL_USERDATA, static_cast<LONG>(boxes.size()));
            boxes.push_back(box);
            if (LPCSTR icon = IconFor(box->type))
                SendDlgItemMessageA(dlg, kIconControl, STM_SETICON, LoadIconA(0, icon), 0);
            // The flags count in steps of 0x100, so the shift gives an index, clamped to the last
            // button: MB_YESNO with MB_DEFBUTTON3 gives 2, cut to 1, which is No.
            std::size_t def = std::min<std::size_t>((box->type & MB_DEFMASK) >> 8, box->buttons.size() - 1);
            SetFocus(GetDlgItem(dlg, box->buttons[def]));
            // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
            // move the focus to its own choice.
            return FALSE;
        }
        case WM_COMMAND: {
            auto index = static_cast<std::size_t>(GetWindowLongA(dlg, GWL_USERDATA));
            if (index >= boxes.size()) return FALSE;
            const Box &box = *boxes[index];
            int id = LOWORD(wParam);
            bool known = std::find(box.buttons.begin(), box.buttons.end(), id) != box.buttons.end();
            // Escape answers Cancel where there is one, and OK in a box that has only OK.
            if (id == IDCANCEL && !known && box.buttons.size() == 1 && box.buttons[0] == IDOK) id = IDOK, known = true;
            // An id that is not among the buttons leaves the box open, so Escape does nothing in a
            // Yes/No box.
            if (known) EndDialog(dlg, id);
            return TRUE;
        }
        case WM_NCDESTROY: {
            auto index = static_cast<std::size_t>(GetWindowLongA(dlg, GWL_USERDATA));
            // Drops this box and whatever lies above it; the outer boxes keep their indexes.
            if (index < boxes.size()) boxes.resize(index);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace vexa::platform

using namespace vexa::platform;

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";
    if (Observer *observer = CurrentObserver()) observer->MessageBoxShown(text.c_str(), caption.c_str());

    Box box;
    box.type = uType;
    box.buttons = ButtonsFor(uType);
    bool icon = IconFor(uType) != nullptr;

    // The text wraps at five eighths of the screen's width.
    HFONT font = DefaultDialogFont();
    HDC dc = CreateCompatibleDC(0);
    // The text must be measured in the dialog's font, or the wrapping would not match the control
    // that shows it.
    HGDIOBJ old = SelectUsableFont(dc, font);
    // On a screen 640 wide this is 400 - 22 = 378, or 335 with an icon and its margin.
    int max_text = std::max(100, TheScreen().Width() * 5 / 8 - 2 * kMargin - (icon ? 32 + kMargin : 0));
    RECT measure{0, 0, max_text, 0};
    // DT_CALCRECT only sizes the rectangle. DT_NOPREFIX goes with SS_NOPREFIX below, so an
    // ampersand is measured as it is shown.
    DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    int text_w = std::max<int>(1, measure.right), text_h = std::max<int>(13, measure.bottom);

    int n = static_cast<int>(box.buttons.size());
    // Gaps lie only between buttons: three need 225 + 12 = 237.
    int buttons_w = n * kButtonWidth + (n - 1) * kButtonGap;
    int text_left = kMargin + (icon ? 32 + kMargin : 0);
    int top_h = std::max(text_h, icon ? 32 : 0);
    // Text lower than the icon is centred against it: a height of 13 moves down by 9, to 20.
    int text_top = kMargin + (icon && text_h < 32 ? (32 - text_h) / 2 : 0);
    int client_w = std::max(text_left + text_w + kMargin, buttons_w + 2 * kMargin);
    // The caption's width is estimated at 7 a character, not measured. The screen limit comes
    // after it and so wins over the other widths.
    client_w = std::max<int>(client_w, static_cast<int>(caption.size()) * 7 + 2 * kMargin);
    client_w = std::min(client_w, TheScreen().Width() - 6);
    int buttons_top = kMargin + top_h + kMargin;
    int client_h = buttons_top + kButtonHeight + kMargin;

    DialogTemplate t;
    t.style = DS_MODALFRAME | DS_CENTER | DS_3DLOOK | WS_POPUP | WS_VISIBLE | WS_CAPTION;
    t.exstyle = WS_EX_DLGMODALFRAME | ((uType & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
    t.cx = static_cast<short>(client_w), t.cy = static_cast<short>(client_h);
    t.caption = caption;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    if (icon) t.items.push_back({kIconControl, "STATIC", "", kChild | SS_ICON, 0, kMargin, kMargin, 32, 32});
    t.items.push_back({kTextControl, "STATIC", text, kChild | SS_LEFT | SS_NOPREFIX, 0, static_cast<short>(text_left),
                       static_cast<short>(text_top), static_cast<short>(text_w), static_cast<short>(text_h)});
    // With a width of 300 and two buttons (156 in all), the first starts at 72 and the second at
    // 153.
    int x = (client_w - buttons_w) / 2;
    for (int id : box.buttons) {
        t.items.push_back({id, "BUTTON", Label(id), kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, static_cast<short>(x),
                           static_cast<short>(buttons_top), kButtonWidth, kButtonHeight});
        x += kButtonWidth + kButtonGap;
    }
    INT_PTR result = RunDialog(t, true, hWnd, MessageBoxProc, reinterpret_cast<LPARAM>(&box));
    // A negative result from RunDialog becomes 0, the value by which MessageBoxA reports failure.
    return result < 0 ? 0 : static_cast<int>(result);
}
