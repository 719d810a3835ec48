// The configuration dialog and the preview window.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK ScreenSaverConfigureDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void CentreWindow(HWND hWnd);
LRESULT CALLBACK PreviewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
