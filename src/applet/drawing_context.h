// The device context the drawing commands work on: a fresh context of the script's window for
// every command, in pixel mapping, with the script's objects selected only while it draws.
#pragma once

#include "applet/applet_commands.h"
#include "image/dib.h"

// Coordinates and offsets add with 32-bit wrap-around, as integers do everywhere in scripts.
inline LONG APPLETAddOffset(LONG a, LONG b) { return static_cast<LONG>(static_cast<DWORD>(a) + static_cast<DWORD>(b)); }

// The window's device context in MM_TEXT mapping, or 0.
inline HDC APPLETGetDC(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    if (dc) SetMapMode(dc, MM_TEXT);
    return dc;
}

// Objects selected for one command and what they replaced.
typedef struct tagAPPLETSELECTION {
    HGDIOBJ oldpen;
    HGDIOBJ oldbrush;
    HGDIOBJ oldfont;
} APPLETSELECTION;

// Selects the pen, brush and font that are not 0, keeping what they replace.
inline void APPLETSelect(HDC dc, APPLETSELECTION *keep, HGDIOBJ pen, HGDIOBJ brush, HGDIOBJ font) {
    keep->oldpen = pen ? SelectObject(dc, pen) : 0;
    keep->oldbrush = brush ? SelectObject(dc, brush) : 0;
    keep->oldfont = font ? SelectObject(dc, font) : 0;
}

// Selects back what APPLETSelect replaced and releases the context.
inline void APPLETReleaseDC(HWND hwnd, HDC dc, const APPLETSELECTION *keep) {
    if (keep) {
        if (keep->oldfont) SelectObject(dc, keep->oldfont);
        if (keep->oldbrush) SelectObject(dc, keep->oldbrush);
        if (keep->oldpen) SelectObject(dc, keep->oldpen);
    }
    ReleaseDC(hwnd, dc);
}

// On palette displays: realises the fixed palette in `dc` and gives the nearest colour to
// `colour` in it (`state` is then to be unrealised). Deeper displays: the colour unchanged.
inline COLORREF APPLETFixedPaletteColour(HDC dc, PALSTATE *state, COLORREF colour) {
    state->hpalette = 0;
    state->holdpalette = 0;
    state->logpalette = nullptr;
    if (devicebits > 8) return colour;
    BYTE palette[SYSPALETTEBYTES];
    LONG bits = 0;
    const int count = GetDefaultPalette(palette, &bits, 6);
    RealizeWindowPalette(dc, state, palette, count);
    return GetNearestColor(dc, colour);
}

// Length of a text before its end mark or zero byte, never past `limit` bytes.
inline size_t APPLETTextLength(const char *text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0 && text[n] != APPLETENDMARK) ++n;
    return n;
}

// Releases what a value taken off the stack owns (a text or array buffer, a saved drawing state
// with its font, pen and brush, a saved screen area's bitmap).
void APPLETDiscardValue(APPLET *applet, VALUE *value);

// Budget for the screen areas a script keeps on its stack (bytes); a setting of the launcher.
#define APPLETDEFAULTBITMAPBUDGET (256u * 1024u * 1024u)
extern size_t appletbitmapbudget;
// Bytes of pixels held by the screen areas on the script's stack.
size_t APPLETScreenAreaBytes(APPLET *applet);
// The radial point of an angle (Arc family).
void APPLETRadialPoint(LONG left, LONG top, LONG right, LONG bottom, LONG a, LONG *px, LONG *py);
