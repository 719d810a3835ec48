// Start-up and mode dispatch: the command line's switch picks the mode.
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "anim/animation.h"
#include "image/colour_reduction.h"
#include "image/dib.h"
#include "saverfile/block_store.h"
#include "saverfile/loader.h"
#include "shell/preview.h"
#include "shell/saver_shell.h"
#include "show/random.h"

// Maps the first letter of the command line to one of four modes and runs that mode to its end.
// WinMain seeds the random generator and stores the display depth before the dispatch, because the
// preview reads devicebits when it decides whether to dither its picture. The show and the preview
// each register a window class, load from the program's own file and stay in RunLoop until
// WM_QUIT. The configuration dialog and the password change finish without entering RunLoop.
HINSTANCE hInst = 0;
HWND hMainWindow = 0;
const char szSaverAppName[] = "Screen Saver.Vexa Screen Saver";

// Skips at most one leading slash or dash, so "/S" gives 's' and "-l 123" gives 'p'. A lone "/"
// reads the terminator and gives 0, as does a leading space.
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

// Reads the first run of digits as a decimal handle: "/p 1234" and "/p:1234" both give 1234.
// Without a digit the scan stops at the terminator and the result is 0, which the callers take as
// no parent.
HWND GetWindowHandleArgument(LPCSTR lpCmdLine) {
    if (!lpCmdLine) return 0;
    const char *at = lpCmdLine;
    while (*at && !std::isdigit(static_cast<unsigned char>(*at))) ++at;
    return static_cast<HWND>(std::strtoul(at, nullptr, 10));
}

namespace {

typedef DWORD(WINAPI *PWDCHANGEPASSWORD)(LPCSTR, HWND, DWORD, DWORD);

int RunLoop() {
    MSG msg{};
    while (GetMessageA(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // GetMessageA returns 0 for WM_QUIT, whose wParam carries the exit code given to
    // PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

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
    // WM_CREATE reaches ScreenSaverProc inside CreateWindowExA, so this has to come first. Both
    // ways out from here on undo it.
    InitializeAnimation();
    HWND hwnd = CreateWindowExA(0, "WindowsScreenSaverClass", szSaverAppName, WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0, hInstance, nullptr);
    if (!hwnd) {
        DeinitializeAnimation();
        UnregisterClassA("WindowsScreenSaverClass", hInstance);
        return 0;
    }
    hMainWindow = hwnd;
    // This list box holds the blocks and is not meant to be seen: it is 1 by 1 and lacks
    // WS_VISIBLE. As a child it is destroyed together with the saver window.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY, 0, 0, 1,
                                1, hwnd, static_cast<HMENU>(BLOCKLISTID), hInstance, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(0, path, MAX_PATH);
    int loaded = 0;
    // The set is larger than on the 32-bit platform (its pointers): it is allocated by its size.
    HGLOBAL handle = GlobalAlloc(GHND, sizeof(BLOCKSET));
    if (handle) {
        if (BLOCKSET *set = static_cast<BLOCKSET *>(GlobalLock(handle))) {
            // GHND zeroes the memory, so copying at most one byte less than the field leaves the
            // path terminated.
            std::strncpy(set->path, path, sizeof set->path - 1);
            // Without its block list the show has nowhere to keep the blocks: it stays blank.
            loaded = list ? LoadScrFile(list, set, path) : 0;
            GlobalUnlock(handle);
            // From here the window's user data holds the handle and this function no longer frees
            // it. It is stored even when nothing was loaded.
            SetWindowLongA(hwnd, GWL_USERDATA, static_cast<LONG>(handle));
        } else {
            GlobalFree(handle);
        }
    }
    // Posted, not sent: the show starts only when RunLoop dispatches the message, after the set is
    // stored and the window made topmost.
    if (loaded) PostMessageA(hwnd, STARTSHOW, 0, 0);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    int code = RunLoop();
    DeinitializeAnimation();
    UnregisterClassA("WindowsScreenSaverClass", hInstance);
    return code;
}

int RunConfiguration(HINSTANCE hInstance) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(0, path, MAX_PATH);
    BLOCK block;
    std::memset(&block, 0, sizeof block);
    if (LoadHeaderBlock(0, &block, path, nullptr)) {
        // The dialog is modal, so the block on this stack frame outlives it and can be destroyed
        // right after. If the header does not load, no dialog appears.
        DialogBoxParamA(hInstance, MAKEINTRESOURCEA(2003), 0, ScreenSaverConfigureDialog, reinterpret_cast<LPARAM>(&block));
        DestroyBlock(&block);
    }
    return 0;
}

int RunPreview(HINSTANCE hInstance, LPCSTR lpCmdLine) {
    static char class_name[128];
    std::snprintf(class_name, sizeof class_name, "WindowsScreenSaverPreviewClass%s", szSaverAppName);
    HWND parent = GetWindowHandleArgument(lpCmdLine);
    if (!parent) return 0;
    RECT area;
    GetWindowRect(parent, &area);
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(100));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    if (!RegisterClassA(&wc)) return 0;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(0, path, MAX_PATH);
    static BLOCK block;
    std::memset(&block, 0, sizeof block);
    int have_header = LoadHeaderBlock(0, &block, path, nullptr);
    // On displays of 8 bits or fewer the picture is dithered to the default palette. The old
    // handle is freed only once a reduced one exists, so a failed reduction keeps the original
    // picture.
    if (have_header && devicebits <= 8 && block.hdata) {
        BYTE palette[768];
        LONG bits = 8;
        GetDefaultPalette(palette, &bits, 6);
        if (HGLOBAL reduced = DitherDib(block.hdata, palette, bits, 0)) {
            GlobalFree(block.hdata);
            block.hdata = reduced;
        }
    }
    // GetWindowRect gives screen coordinates, so only the differences are used: edges 400 and 552
    // make a width of 152. The creation parameter is null when no header was loaded.
    HWND hwnd = CreateWindowExA(0, class_name, szSaverAppName, WS_CHILD | WS_VISIBLE, 0, 0, area.right - area.left,
                                area.bottom - area.top, parent, 0, hInstance, have_header ? &block : nullptr);
    if (!hwnd) {
        if (have_header) DestroyBlock(&block);
        UnregisterClassA(class_name, hInstance);
        return 0;
    }
    int code = RunLoop();
    if (have_header) DestroyBlock(&block);
    UnregisterClassA(class_name, hInstance);
    return code;
}

int RunPasswordChange(LPCSTR lpCmdLine) {
    HWND parent = GetWindowHandleArgument(lpCmdLine);
    if (!parent) parent = GetForegroundWindow();
    HMODULE library = LoadLibraryA("MPR.DLL");
    if (!library) {
        MessageBoxA(parent, "Error loading library", "Message", MB_ICONINFORMATION);
        return 0;
    }
    // The function is looked up at run time, and the library must stay loaded until the call
    // through this pointer has returned.
    auto change = reinterpret_cast<PWDCHANGEPASSWORD>(GetProcAddress(library, "PwdChangePasswordA"));
    if (!change) {
        MessageBoxA(parent, "Damaged library", "Message", MB_ICONINFORMATION);
        FreeLibrary(library);
        return 0;
    }
    change("SCRSAVE", parent, 0, 0);
    FreeLibrary(library);
    return 0;
}

}  // namespace

int CreateScreenSaverWindow(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
    switch (GetSaverModeLetter(lpCmdLine)) {
    case 's': return RunSaver(hInstance);
    case 'c': return RunConfiguration(hInstance);
    case 'p': return RunPreview(hInstance, lpCmdLine);
    case 'a': return RunPasswordChange(lpCmdLine);
    default: return 0;
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    hInst = hInstance;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The seed is the second of the day, 0 to 86399: 13:05:09 gives 46800 + 300 + 9 = 47109. Two
    // starts within the same second share a seed.
    SeedRandom(static_cast<unsigned>(now.wHour * 3600 + now.wMinute * 60 + now.wSecond));
    devicebits = GetDisplayBits();
    // The mode's result is dropped; the process returns 1 whichever mode ran.
    CreateScreenSaverWindow(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
    return 1;
}
