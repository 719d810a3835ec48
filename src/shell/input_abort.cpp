// Input ends the saver, after the screen saver password has been verified when one is set.
#include "shell/saver_shell.h"

namespace {

// 1 while the password is being verified. Messages can reach the window procedure during that
// time, and input must not start a second check.
int checking = 0;
// Cursor positions that movement is measured from, -1 meaning not taken yet. The window procedure
// uses this one and CheckForAbort the next, so neither disturbs the other.
POINT reference = {-1, -1};
POINT abort_reference = {-1, -1};

typedef BOOL(WINAPI *VERIFYSCREENSAVEPWD)(HWND);

void RemoveWaitingInput(HWND hWnd) {
    MSG msg;
    while (PeekMessageA(&msg, hWnd, WM_MOUSEFIRST, 0x209, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, hWnd, WM_KEYFIRST, 0x108, PM_REMOVE)) {
    }
}

}  // namespace

LRESULT DefScreenSaverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!checking) {
            SetCursor(0);
            POINT at;
            GetCursorPos(&at);
            // Windows also sends mouse moves when the cursor has not moved, so the first one just
            // records the position and later ones count only if it differs.
            if (reference.x == -1 || reference.y == -1) reference = at;
            else if (at.x != reference.x || at.y != reference.y) PostMessageA(hWnd, ENDSAVER, 0, 0);
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && !checking) {
            if (static_cast<HWND>(lParam) == hWnd) PostMessageA(hWnd, ENDSAVER, 0, 0);
        } else {
            // Movement made before activation, or before a focus change during the password check,
            // is not held against the user.
            GetCursorPos(&reference);
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!checking) PostMessageA(hWnd, ENDSAVER, 0, 0);
        break;
    case ENDSAVER:
        if (!checking) {
            checking = 1;
            // The check runs to its end inside this message. On success WM_CLOSE falls through to
            // DefWindowProcA, which destroys the window, and WM_DESTROY then ends the message
            // loop.
            if (VerifyPassword(hMainWindow)) PostMessageA(hWnd, WM_CLOSE, 0, 0);
            else PostMessageA(hWnd, PASSWORDREJECTED, 0, 0);
            checking = 0;
            // Input left over from the check would otherwise post ENDSAVER again at once.
            RemoveWaitingInput(hWnd);
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// Nonzero lets the saver end; that is also the answer when no password is in use.
int VerifyPassword(HWND hWnd) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    DWORD use = 0, size = sizeof use, type = 0;
    LSTATUS status = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<LPBYTE>(&use), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || use == 0) return 1;
    HMODULE library = LoadLibraryA("PASSWORD.CPL");
    if (!library) return 1;
    auto verify = reinterpret_cast<VERIFYSCREENSAVEPWD>(GetProcAddress(library, "VerifyScreenSavePwd"));
    if (!verify) {
        FreeLibrary(library);
        return 1;
    }
    // `verify` points into the library, so it has to be called before FreeLibrary.
    int result = verify(hWnd);
    FreeLibrary(library);
    return result;
}

int CheckForAbort(HWND hWnd) {
    int found = 0;
    MSG msg;
    for (;;) {
        // Keys are fetched only when no mouse message waits; the loop ends when both queues are
        // empty.
        if (!PeekMessageA(&msg, hWnd, WM_MOUSEFIRST, 0x209, PM_REMOVE) &&
            !PeekMessageA(&msg, hWnd, WM_KEYFIRST, 0x108, PM_REMOVE))
            break;
        if (msg.message == WM_MOUSEMOVE) {
            POINT at;
            GetCursorPos(&at);
            // The position is kept between calls, so a move made between two calls is noticed by
            // the second.
            if (abort_reference.x == -1 || abort_reference.y == -1) {
                abort_reference = at;
                continue;
            }
            if (at.x != abort_reference.x || at.y != abort_reference.y) {
                found = 1;
                break;
            }
        }
        // A key marks the abort but the loop goes on, so the key is still dispatched and the rest
        // of the input is drained. A real mouse move stops at once.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) found = 1;
        // A message dispatched in an earlier round may have destroyed either window.
        if (!IsWindow(hWnd) || !IsWindow(hMainWindow)) {
            found = 1;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (found) PostMessageA(hWnd, ENDSAVER, 0, 0);
    return found;
}
