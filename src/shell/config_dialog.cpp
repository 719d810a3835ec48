// The configuration dialog: the saver's title as caption, its description, a fixed notice.
#include "saverfile/block_store.h"
#include "shell/preview.h"

namespace {

// Borrowed from whoever opens the dialog, and not freed here.
const BLOCK *dialog_header = nullptr;
// The controls draw with these fonts without owning them, so both must live as long as the dialog
// shows; 0 means there is none to delete.
HFONT description_font = 0;
HFONT notice_font = 0;

}  // namespace

void CentreWindow(HWND hWnd) {
    RECT r;
    GetWindowRect(hWnd, &r);
    // A window 400 wide on a screen 1024 wide goes to x = (1024 - 400) / 2 = 312.
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(hWnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CALLBACK ScreenSaverConfigureDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        dialog_header = reinterpret_cast<const BLOCK *>(lParam);
        description_font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
        notice_font = CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
        SendMessageA(GetDlgItem(hDlg, 101), WM_SETFONT, static_cast<WPARAM>(description_font), 0);
        SendMessageA(GetDlgItem(hDlg, 102), WM_SETFONT, static_cast<WPARAM>(notice_font), 0);
        // Without a header the caption and description stay as the dialog template has them.
        if (dialog_header) {
            SetDlgItemTextA(hDlg, 101, dialog_header->head.description);
            SetWindowTextA(hDlg, dialog_header->head.title);
        }
        CentreWindow(hDlg);
        break;
    case WM_COMMAND:
        // Only command 1 (IDOK) closes the dialog; Esc sends 2 (IDCANCEL), which does nothing
        // here.
        if (LOWORD(wParam) == 1) {
            DeleteObject(description_font);
            DeleteObject(notice_font);
            // EndDialog leads to WM_DESTROY, which would delete the fonts a second time if these
            // were not zeroed.
            description_font = notice_font = 0;
            EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        }
        break;
    case WM_DESTROY:
        // Closed another way (the run ended under it): the fonts go with it all the same.
        if (description_font) DeleteObject(description_font);
        if (notice_font) DeleteObject(notice_font);
        description_font = notice_font = 0;
        break;
    default: break;
    }
    // Zero leaves each message to the dialog manager's default handling.
    return 0;
}
