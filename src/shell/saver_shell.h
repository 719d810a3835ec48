// The saver shell: start-up and modes, the saver window, input abort and the password check.
#pragma once

#include "platform/win32.h"

// Messages the saver window posts to itself.
#define STARTSHOW 1081
#define SCRIPTSTEP 1212
#define ENDSAVER 1224
#define PASSWORDREJECTED 1225

extern HINSTANCE hInst;
extern HWND hMainWindow;
extern const char szSaverAppName[];

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
int CreateScreenSaverWindow(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// The mode letter of a command line (lower case), or 0 when it names none.
char GetSaverModeLetter(LPCSTR lpCmdLine);
// The window handle argument: the decimal number after the first run of non-digits, or 0.
HWND GetWindowHandleArgument(LPCSTR lpCmdLine);

LRESULT CALLBACK ScreenSaverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefScreenSaverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
int VerifyPassword(HWND hWnd);
int CheckForAbort(HWND hWnd);
