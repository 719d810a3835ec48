// Modal dialogs from the templates held in code: the dialog class and its default handling,
// the modal loop over the platform's queue (the owner disabled while the dialog is up), the
// dialog keys (Enter sends IDOK or the default button, Escape IDCANCEL, Tab moves between tab
// stops), dialog units from the dialog font, and the classic frame and caption.
#include <algorithm>
#include <memory>

#include "platform/gdi/gdi_state.h"
#include "platform/screen.h"
#include "platform/user/dialog_controls.h"
#include "platform/user/dialog_resources.h"
#include "platform/user/dialog_services.h"
#include "platform/user/user_state.h"

namespace vexa::platform {
namespace {

// Runs modal dialogs on top of the window layer. RunDialog turns a template into a popup window
// with child controls, then pumps messages until EndDialog marks the dialog ended, the window is
// destroyed or a quit request arrives. The state of a dialog is a shared Dialog object that
// travels through PendingDialog into WM_NCCREATE and is then held by the window's control field.
// DialogWindowProc offers a message to the caller's procedure first and falls back to
// DefaultHandling, while IsDialogMessageA turns keys into focus moves and WM_COMMAND ahead of
// normal dispatch. RegisterDialogServices must run before the first dialog, because it registers
// the window class.
constexpr char kDialogClass[] = "#32770";

// State of one running dialog, shared by RunDialog and the window so that it outlives the window's
// destruction. `own_font` says that `font` was made for this dialog and has to be deleted with it;
// the shared default font leaves it false. `saved_focus` is the child to return to on
// reactivation.
struct Dialog {
    DLGPROC proc = nullptr;
    HFONT font = 0;
    bool own_font = false;
    int base_x = 6, base_y = 13;
    bool ended = false;
    INT_PTR result = 0;
    HWND owner = 0;
    bool owner_was_enabled = false;
    HWND saved_focus = 0;
    int default_id = IDOK;
};

// A one-slot hand-over: RunDialog fills it just before CreateWindowExA, and WM_NCCREATE takes it
// and empties it, so a dialog opened later from inside this one finds the slot free.
std::shared_ptr<Dialog> &PendingDialog() {
    static std::shared_ptr<Dialog> pending;
    return pending;
}

// The control field has no type of its own, so the class name is what justifies the cast. The
// pointer is borrowed: it holds only as long as something keeps the shared state alive.
Dialog *DialogOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    if (!w || w->class_name != kDialogClass) return nullptr;
    return static_cast<Dialog *>(w->control.get());
}

// Computes value * base / divisor, rounded to nearest with halves away from zero. With base 13 and
// divisor 8, 14 gives (182 + 4) / 8 = 23 and -14 gives -23; the negative branch mirrors the
// positive one because integer division truncates toward zero. The product is 64-bit so that it
// cannot overflow before the division.
int Scale(int value, int base, int divisor) {
    long long v = static_cast<long long>(value) * base;
    return static_cast<int>(v >= 0 ? (v + divisor / 2) / divisor : -((-v + divisor / 2) / divisor));
}

// Converts points to pixels at the screen's resolution: 8 points at 96 dpi is (768 + 36) / 72 =
// 11, passed as -11 because a negative height asks for character height without internal leading.
// The caller owns the font returned.
HFONT MakeFont(const std::string &face, int points, int weight) {
    HDC screen = GetDC(0);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(0, screen);
    if (dpi <= 0) dpi = 96;
    int height = -Scale(points, dpi, 72);
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face.c_str());
}

// The command goes out even when no control has this id; lParam is then 0. Escape and WM_CLOSE
// depend on this in a dialog without a Cancel button.
void SendCommand(HWND dlg, int id) {
    HWND control = GetDlgItem(dlg, id);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(control));
}

// Collects the direct children that Tab can reach, in the order of the window's child list. It
// tests the child's own visible bit and not the dialog's, so RunDialog can use it while the dialog
// is still hidden.
std::vector<HWND> TabStops(HWND dlg) {
    std::vector<HWND> stops;
    Window *w = FindWindow(dlg);
    if (!w) return stops;
    for (HWND child : w->children) {
        Window *c = FindWindow(child);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && c->enabled) stops.push_back(child);
    }
    return stops;
}

// Moves the focus to a control as the dialog keys do: an edit shows all its text selected.
void FocusControl(HWND control) {
    SetFocus(control);
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
}

// A button that carries the default style wins over the stored id, which is only the fallback and
// starts as IDOK.
int DefaultId(HWND dlg, const Dialog &d) {
    if (Window *w = FindWindow(dlg))
        for (HWND child : w->children)
            if (IsPushButton(child) && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return GetDlgCtrlID(child);
    return d.default_id;
}

// The frame and caption of the classic look, drawn on the screen around the client area.
void PaintFrame(HWND dlg) {
    Window *w = FindWindow(dlg);
    if (!w || !IsShown(*w)) return;
    RECT r;
    GetWindowRect(dlg, &r);
    // The frame lies outside the client area, so it needs the screen's device context and the
    // window rectangle in screen coordinates.
    HDC screen = GetDC(0);
    if (!screen) return;
    // Each step shrinks `r` by what it drew: two pixels of raised edge plus one of face colour
    // make 3, and a thick frame adds one more to make 4. RunDialog reserves the same widths, so a
    // change here has to be made there too.
    if ((w->style & WS_DLGFRAME) || (w->exstyle & WS_EX_DLGMODALFRAME) || (w->style & WS_THICKFRAME)) {
        DrawEdge(screen, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FrameRect(screen, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
        InflateRect(&r, -1, -1);
        if (w->style & WS_THICKFRAME) {
            FrameRect(screen, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
            InflateRect(&r, -1, -1);
        }
    } else if (w->style & WS_BORDER) {
        FrameRect(screen, &r, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a
    // plain border alone must not bring a title bar.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        bool active = GetActiveWindow() == dlg;
        // The 17 pixel bar and the one pixel line below it fill the 18 pixels that RunDialog adds
        // for a caption.
        RECT bar{r.left, r.top, r.right, r.top + 17};
        FillRect(screen, &bar, static_cast<HBRUSH>((active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION) + 1));
        RECT line{r.left, bar.bottom, r.right, bar.bottom + 1};
        FillRect(screen, &line, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
        HFONT bold = MakeFont("MS Sans Serif", 8, FW_BOLD);
        HGDIOBJ old = SelectObject(screen, bold);
        SetBkMode(screen, TRANSPARENT);
        SetTextColor(screen, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = bar;
        text.left += 3;
        text.right -= 2;
        DrawTextA(screen, w->title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        // The bold font has to leave the device context before it is deleted.
        SelectObject(screen, old);
        DeleteObject(bold);
    }
    ReleaseDC(0, screen);
}

// Children are not cut out of their parent's painting, so a repainted dialog repaints them.
void RepaintChildren(HWND dlg) {
    if (Window *w = FindWindow(dlg))
        for (HWND child : w->children) InvalidateRect(child, nullptr, TRUE);
}

// Gives the focus back to a child in three steps: focus already inside the dialog stays, then the
// saved child is used if it still exists, belongs here and is enabled, then the first tab stop.
// With no tab stops the focus is left as it is.
void RestoreFocus(HWND dlg, Dialog &d) {
    if (HWND focus = GetFocus(); focus && IsChild(dlg, focus)) return;
    if (d.saved_focus && IsWindow(d.saved_focus) && IsChild(dlg, d.saved_focus) && IsWindowEnabled(d.saved_focus)) {
        SetFocus(d.saved_focus);
        return;
    }
    std::vector<HWND> stops = TabStops(dlg);
    if (!stops.empty()) FocusControl(stops.front());
}

// Answers what the dialog procedure left unhandled; WM_ACTIVATE comes here even when it was
// handled.
LRESULT DefaultHandling(HWND hwnd, Dialog &d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(static_cast<HDC>(wParam), &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty paint validates the update region; without it the window would keep
            // receiving WM_PAINT.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Remembered here for RestoreFocus, which runs when the dialog becomes active
                // again.
                if (focus && IsChild(hwnd, focus)) d.saved_focus = focus;
            } else {
                RestoreFocus(hwnd, d);
            }
            return 0;
        case WM_SETFOCUS:
            RestoreFocus(hwnd, d);
            return 0;
        case WM_CLOSE:
            // Closing only sends the cancel command. Whether the dialog ends is up to its
            // procedure, which has to call EndDialog.
            SendCommand(hwnd, IDCANCEL);
            return 0;
        case WM_SETFONT:
            d.font = static_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return static_cast<LRESULT>(d.font);
        case DM_GETDEFID:
            return MAKELONG(DefaultId(hwnd, d), DC_HASDEFID);
        case DM_SETDEFID:
            d.default_id = static_cast<int>(wParam);
            return TRUE;
        case WM_NEXTDLGCTL:
            // A nonzero low word of lParam means that wParam is the control's handle; otherwise
            // wParam is a direction, and nonzero goes backwards.
            if (LOWORD(lParam))
                FocusControl(static_cast<HWND>(wParam));
            else if (HWND next = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0))
                FocusControl(next);
            return 0;
        case WM_COMMAND:
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // Only RunDialog makes dialog windows; it hands over their state here.
        if (PendingDialog()) FindWindow(hwnd)->control = PendingDialog();
        // Emptied at once, before any other window can be created from a message of this one.
        PendingDialog().reset();
        return TRUE;
    }
    Window *w = FindWindow(hwnd);
    if (!w || !w->control) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The dialog's state lives as long as this message, whatever the procedure destroys.
    std::shared_ptr<Dialog> d = std::static_pointer_cast<Dialog>(w->control);
    // Done before the procedure is asked, so the frame is drawn even if the procedure handles
    // WM_PAINT itself.
    if (msg == WM_PAINT) PaintFrame(hwnd);
    INT_PTR handled = d->proc ? d->proc(hwnd, msg, wParam, lParam) : 0;
    LRESULT result = handled;
    // Activation always gets the default handling as well, so the focus is saved and restored
    // whatever the procedure returns.
    if (!handled || msg == WM_ACTIVATE) {
        // A zero from WM_INITDIALOG is an answer, that the procedure placed the focus itself, so
        // it must reach RunDialog unchanged. A destroyed window gets no default handling.
        if (msg == WM_INITDIALOG || !IsWindow(hwnd)) return handled;
        result = DefaultHandling(hwnd, *d, msg, wParam, lParam);
    }
    if (!IsWindow(hwnd)) return result;
    switch (msg) {
        case WM_PAINT:
            RepaintChildren(hwnd);
            break;
        case WM_SETTEXT:
        // The caption shows both the title and the active state, so either change redraws it.
        case WM_ACTIVATE:
            PaintFrame(hwnd);
            break;
        case WM_NCDESTROY:
            // Clearing the flag keeps the font from being deleted twice; the shared default font
            // never has it set.
            if (d->own_font) DeleteObject(d->font);
            d->own_font = false;
            break;
        default:
            break;
    }
    return result;
}

// Climbs from the target through its parents, because a child of a disabled window is shut off too
// even if its own flag is set. Messages other than keyboard and mouse pass, so a disabled owner
// still paints.
bool InputForDisabledWindow(const MSG &msg) {
    bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                 (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
    if (!input) return false;
    for (Window *w = FindWindow(msg.hwnd); w; w = w->parent ? FindWindow(w->parent) : nullptr)
        if (!w->enabled) return true;
    return false;
}

// A null or dead handle gives 0. RunDialog needs the top-level window because disabling a child
// alone would leave the rest of the owner open to input.
HWND TopLevelOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    while (w && w->parent) w = FindWindow(w->parent);
    return w ? w->hwnd : 0;
}

}  // namespace

void DialogFontBaseUnits(HFONT font, int *base_x, int *base_y) {
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectUsableFont(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    // The width of 52 letters divided by 26 is twice the average, and adding one before halving
    // rounds it: 292 pixels give 11, then (11 + 1) / 2 = 6. If measuring yields nothing, 6 and 13
    // stand in.
    GetTextExtentPoint32A(dc, kAlphabet, 52, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    *base_x = size.cx > 0 ? static_cast<int>((size.cx / 26 + 1) / 2) : 6;
    *base_y = tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 13;
}

HFONT DefaultDialogFont() {
    static HFONT font = 0;
    // The handle is checked on each call, so a font that no longer exists is made anew.
    if (!font || GetObjectType(font) != OBJ_FONT) {
        font = MakeFont("MS Sans Serif", 8, FW_NORMAL);
        // Kept for every dialog of the run, as a stock object is: no program deletes it.
        if (GdiObject *object = Gdi().objects.Get(font)) object->stock = true;
    }
    return font;
}

// The caller should select the returned object back before it releases the device context.
HGDIOBJ SelectUsableFont(HDC hdc, HFONT font) {
    if (!font || GetObjectType(font) != OBJ_FONT) font = DefaultDialogFont();
    return SelectObject(hdc, font);
}

// Builds the window hidden, fills it, lets the procedure initialise it, and only then disables the
// owner, shows the dialog and enters the loop.
INT_PTR RunDialog(const DialogTemplate &t, bool pixels, HWND owner, DLGPROC proc, LPARAM param) {
    auto d = std::make_shared<Dialog>();
    d->proc = proc;
    if ((t.style & DS_SETFONT) && !t.font_face.empty()) {
        d->font = MakeFont(t.font_face, t.font_points > 0 ? t.font_points : 8, FW_NORMAL);
        // Ownership is taken only if the font was really made; otherwise the shared default below
        // is used and not deleted.
        d->own_font = d->font != 0;
    }
    if (!d->font) d->font = DefaultDialogFont();
    DialogFontBaseUnits(d->font, &d->base_x, &d->base_y);
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With base units 6 and 13, a client area of 296 by 214 units becomes 444 by 348
    // pixels.
    auto px = [&](int v) { return pixels ? v : Scale(v, d->base_x, 4); };
    auto py = [&](int v) { return pixels ? v : Scale(v, d->base_y, 8); };

    owner = TopLevelOf(owner);
    Window *owner_window = FindWindow(owner);
    // Visibility is held back so that nobody sees the controls being made; `t.style` keeps the
    // original bit for the ShowWindow call further down.
    DWORD style = static_cast<DWORD>(t.style) & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    style |= WS_POPUP;
    DWORD exstyle = t.exstyle;
    if (style & DS_MODALFRAME) exstyle |= WS_EX_DLGMODALFRAME;
    // A dialog stays above its owner, so the owner's topmost band is its band too.
    if (owner_window && owner_window->topmost) exstyle |= WS_EX_TOPMOST;

    // The window rectangle from the client size and the frame of the style.
    int client_w = px(t.cx), client_h = py(t.cy);
    int frame = (style & WS_THICKFRAME)                                      ? 4
                : ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) ? 3
                : (style & WS_BORDER)                                        ? 1
                                                                             : 0;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 18 : 0;
    // A client area of 444 by 348 with a 3 pixel frame and a caption gives a window of 450 by 372.
    int width = client_w + 2 * frame, height = client_h + 2 * frame + caption;
    int x = px(t.x), y = py(t.y);
    // Template positions count from the owner's client area unless the style asks for screen
    // coordinates.
    if (owner_window && !(style & DS_ABSALIGN)) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        x += origin.x, y += origin.y;
    }
    int screen_w = TheScreen().Width(), screen_h = TheScreen().Height();
    if (style & DS_CENTER) x = (screen_w - width) / 2, y = (screen_h - height) / 2;
    // The clamp to 0 comes last, so a dialog larger than the screen keeps its top left corner
    // visible: width 700 on a 640 screen gives min(x, -60), then 0.
    x = std::max(0, std::min(x, screen_w - width));
    y = std::max(0, std::min(y, screen_h - height));

    PendingDialog() = d;
    HWND dlg =
        CreateWindowExA(exstyle, kDialogClass, t.caption.c_str(), style, x, y, width, height, owner, 0, 0, nullptr);
    // Clears the slot also when creation failed before WM_NCCREATE, so that no later dialog picks
    // up this state.
    PendingDialog().reset();
    if (!dlg) return -1;
    SendMessageA(dlg, WM_SETFONT, static_cast<WPARAM>(d->font), 0);
    for (const DialogItemTemplate &item : t.items) {
        HWND control =
            CreateWindowExA(item.exstyle, item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD, px(item.x),
                            py(item.y), px(item.cx), py(item.cy), dlg, static_cast<HMENU>(item.id), 0, nullptr);
        if (!control) {
            // With DS_NOFAILCREATE a control that cannot be made is left out; without it the whole
            // dialog fails.
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return -1;
        }
        SendMessageA(control, WM_SETFONT, static_cast<WPARAM>(d->font), 0);
    }
    std::vector<HWND> stops = TabStops(dlg);
    HWND first = stops.empty() ? 0 : stops.front();
    // A nonzero answer asks for the focus to be set here. The procedure may have destroyed the
    // window or the control meanwhile, hence the check.
    if (SendMessageA(dlg, WM_INITDIALOG, static_cast<WPARAM>(first), param) && first && IsWindow(first))
        FocusControl(first);

    if (owner_window && IsWindow(owner)) {
        d->owner = owner;
        // An owner that was already disabled, by an outer dialog for instance, must stay so when
        // this one ends.
        d->owner_was_enabled = IsWindowEnabled(owner) != FALSE;
        EnableWindow(owner, FALSE);
    }
    // EndDialog may already have been called during WM_INITDIALOG; the dialog then never appears
    // and the loop is skipped.
    if (IsWindow(dlg) && !d->ended && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
    // The pointer shows over a dialog even where its owner hid it (a screen saver does).
    HCURSOR previous_cursor = SetCursor(LoadCursorA(0, IDC_ARROW));

    MSG msg;
    while (IsWindow(dlg) && !d->ended) {
        if (!GetMessageA(&msg, 0, 0, 0)) {
            // The quit request belongs to the loop outside; it sees it again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Input queued for the owner before it was disabled can still come out of the queue, so it
        // is dropped here.
        if (InputForDisabledWindow(msg)) continue;
        if (!IsDialogMessageA(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // EndDialog has usually done this already; it is repeated for a dialog that was destroyed or
    // cut short by a quit request.
    if (d->owner && IsWindow(d->owner) && d->owner_was_enabled) EnableWindow(d->owner, TRUE);
    INT_PTR result = d->ended ? d->result : 0;
    // EndDialog only hides the window. It is destroyed here, once its procedure has returned.
    if (IsWindow(dlg)) DestroyWindow(dlg);
    SetCursor(previous_cursor);
    if (d->owner && IsWindow(d->owner) && IsWindowVisible(d->owner)) SetActiveWindow(d->owner);
    return result;
}

void RegisterControlClasses() {
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterEditClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.lpszClassName = kDialogClass;
    // A class background may be a system colour index plus one; the one keeps index 0 apart from a
    // null brush.
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&wc);
}

void RegisterDialogServices() {
    RegisterControlClasses();
    RegisterPasswordModules();
}

}  // namespace vexa::platform

using namespace vexa::platform;

// Fails with -1 for an unknown template or a missing procedure. The template lives in a static
// map, so the reference stays valid through the modal loop.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const DialogTemplate *t = FindDialogTemplate(lpTemplateName);
    if (!t || !lpDialogFunc) return -1;
    return RunDialog(*t, false, hWndParent, lpDialogFunc, dwInitParam);
}

// Only records the result and hides the window; RunDialog's loop notices the flag after the
// current message and does the rest. A second call before that replaces the result.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    Dialog *d = DialogOf(hDlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = nResult;
    // The owner comes back before the dialog goes, so activation returns to it.
    if (d->owner && IsWindow(d->owner) && d->owner_was_enabled) EnableWindow(d->owner, TRUE);
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    return control ? SetWindowTextA(control, lpString) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    if (!lpString || cchMax <= 0) return 0;
    // Terminated first, so a missing control leaves an empty string in the buffer.
    lpString[0] = 0;
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    return control ? static_cast<UINT>(GetWindowTextA(control, lpString, cchMax)) : 0;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    return control ? SendMessageA(control, Msg, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> stops = TabStops(hDlg);
    if (stops.empty()) return 0;
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    if (it == stops.end()) return bPrevious ? stops.back() : stops.front();
    std::size_t i = static_cast<std::size_t>(it - stops.begin());
    std::size_t n = stops.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[bPrevious ? (i + n - 1) % n : (i + 1) % n];
}

// TRUE means the message is used up, including those dispatched at the end, so the caller must not
// dispatch it again.
BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !IsWindow(hDlg) || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) return FALSE;
    HWND target = lpMsg->hwnd;
    // The control receives the message itself and can decide for this very key whether it wants
    // it.
    LRESULT code =
        target == hDlg ? 0 : SendMessageA(target, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    bool keys = !(code & DLGC_WANTALLKEYS);
    if (lpMsg->message == WM_KEYDOWN && keys) {
        switch (lpMsg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB) break;
                if (HWND next = GetNextDlgTabItem(hDlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0))
                    FocusControl(next);
                return TRUE;
            case VK_RETURN: {
                HWND focus = GetFocus();
                // A focused push button of this dialog takes Enter ahead of the default button.
                int id = IsPushButton(focus) && IsChild(hDlg, focus) ? GetDlgCtrlID(focus)
                                                                     : LOWORD(SendMessageA(hDlg, DM_GETDEFID, 0, 0));
                HWND button = GetDlgItem(hDlg, id);
                // A disabled button blocks the command, but an id without a control still sends
                // it.
                if (!button || IsWindowEnabled(button)) SendCommand(hDlg, id);
                return TRUE;
            }
            case VK_ESCAPE:
                SendCommand(hDlg, IDCANCEL);
                return TRUE;
            default:
                break;
        }
    }
    // Keeps these characters from reaching a control as text unless it asked for all keys.
    if (lpMsg->message == WM_CHAR && keys && (lpMsg->wParam == '\t' || lpMsg->wParam == '\r' || lpMsg->wParam == 0x1B))
        return TRUE;
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

// Uses the base units measured when the dialog was made: with 6 and 13, right 50 becomes 75 and
// bottom 14 becomes 23.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    Dialog *d = DialogOf(hDlg);
    if (!d || !lpRect) return FALSE;
    lpRect->left = Scale(lpRect->left, d->base_x, 4);
    lpRect->right = Scale(lpRect->right, d->base_x, 4);
    lpRect->top = Scale(lpRect->top, d->base_y, 8);
    lpRect->bottom = Scale(lpRect->bottom, d->base_y, 8);
    return TRUE;
}

// Measures the system font, so the result does not fit a dialog that uses another font;
// MapDialogRect does.
LONG GetDialogBaseUnits(void) {
    int x = 8, y = 16;
    DialogFontBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &x, &y);
    return MAKELONG(x, y);
}
