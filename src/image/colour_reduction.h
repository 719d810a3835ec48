// Reduction of pictures to the system's fixed 256-colour palette for palette displays.
#pragma once

#include "platform/win32.h"

// The entry of the fixed palette (GetDefaultPalette kind 6) whose bands hold (r, g, b).
inline BYTE BitMaskIndex(BYTE r, BYTE g, BYTE b) { return (BYTE)((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6)); }

int FindPaletteColour(int red, int green, int blue, const BYTE *palette, int count);
HGLOBAL DitherDib(HGLOBAL dib, const BYTE *palette, UINT bits, DWORD value);
HGLOBAL RemapDib(HGLOBAL dib, const BYTE *palette, UINT bits, DWORD value);
