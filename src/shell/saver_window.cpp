// The full-screen saver window's procedure. The show loop that runs a saver file's items
// is not here yet: the window shows its background until input ends it.
#include "shell/saver_shell.h"

LRESULT CALLBACK ScreenSaverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        SystemParametersInfoA(SPI_SCREENSAVERRUNNING, TRUE, nullptr, 0);
        break;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_DESTROY: {
        MSG msg;
        while (PeekMessageA(&msg, hWnd, WM_MOUSEFIRST, 0x209, PM_REMOVE)) {
        }
        while (PeekMessageA(&msg, hWnd, WM_KEYFIRST, 0x108, PM_REMOVE)) {
        }
        SystemParametersInfoA(SPI_SCREENSAVERRUNNING, FALSE, nullptr, 0);
        break;
    }
    default: break;
    }
    return DefScreenSaverProc(hWnd, message, wParam, lParam);
}
