// Moving pixels between DIBs, device-dependent bitmaps and the screen.
#pragma once

#include "platform/win32.h"

// A bitmap compatible with `dc` holding the on-device part of `rect`; 0 when it is empty.
HBITMAP CopyScreenToBitmap(HDC dc, const RECT *rect);
// Draws the DIB at (x, y) at full size with `rop`, through its own palette when it has one.
void DrawBitmap(HDC dc, LONG x, LONG y, HGLOBAL dib, DWORD rop);
// Draws the DIB at (x, y) leaving every pixel of `colour` unpainted; 1 when drawn.
int ShowTransparentDib(HDC dc, HWND window, const BITMAPINFOHEADER *dib, LONG x, LONG y, COLORREF colour);
