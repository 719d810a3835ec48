// Start-up and mode dispatch: the command line's switch picks the mode.
#include <cctype>
#include <cstdlib>

#include "shell/saver_shell.h"

HINSTANCE hInst = 0;
HWND hMainWindow = 0;
const char szSaverAppName[] = "Screen Saver.Vexa Screen Saver";

char GetSaverModeLetter(LPCSTR lpCmdLine) {
    if (!lpCmdLine || !*lpCmdLine) return 0;
    char c = lpCmdLine[0];
    if (c == '/' || c == '-') c = lpCmdLine[1];
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    switch (c) {
    case 's':
    case 'c':
    case 'a': return c;
    case 'p':
    case 'l': return 'p';
    default: return 0;
    }
}

HWND GetWindowHandleArgument(LPCSTR lpCmdLine) {
    if (!lpCmdLine) return 0;
    const char *at = lpCmdLine;
    while (*at && !std::isdigit(static_cast<unsigned char>(*at))) ++at;
    return static_cast<HWND>(std::strtoul(at, nullptr, 10));
}

namespace {

int RunSaver(HINSTANCE hInstance) {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ScreenSaverProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(100));
    wc.hCursor = LoadCursorA(hInstance, MAKEINTRESOURCEA(100));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "WindowsScreenSaverClass";
    if (!RegisterClassA(&wc)) return 0;
    HWND hwnd = CreateWindowExA(0, "WindowsScreenSaverClass", szSaverAppName, WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0, hInstance, nullptr);
    if (!hwnd) {
        UnregisterClassA("WindowsScreenSaverClass", hInstance);
        return 0;
    }
    hMainWindow = hwnd;
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    MSG msg{};
    while (GetMessageA(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    UnregisterClassA("WindowsScreenSaverClass", hInstance);
    return static_cast<int>(msg.wParam);
}

}  // namespace

int CreateScreenSaverWindow(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
    switch (GetSaverModeLetter(lpCmdLine)) {
    case 's': return RunSaver(hInstance);
    default: return 0;
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    hInst = hInstance;
    CreateScreenSaverWindow(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
    return 1;
}
