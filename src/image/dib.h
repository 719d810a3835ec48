// Packed device-independent bitmaps in movable global memory, their pixels and colour tables,
// the system's fixed palettes, the display depth and palette selection for drawing.
//
// A DIB is one GHND object: a 40-byte BITMAPINFOHEADER, 2^bits colour table entries for 8 bits
// per pixel or fewer, then the pixel rows bottom row first, each padded to 4 bytes. A palette
// in the system's own form is 768 bytes of red, green, blue triples.
#pragma once

#include "platform/win32.h"

#define SYSPALETTEBYTES 768

// What selecting a palette into a device context changed, to be undone afterwards.
typedef struct tagPALSTATE {
    HPALETTE hpalette;
    HPALETTE holdpalette;
    LOGPALETTE *logpalette;
} PALSTATE;

// Display depth in bits per pixel (set at start-up; 24 before). 8 or less: palette display.
extern int devicebits;
// The bit of pixel x within its byte of a 1-bit row, at index x mod 8.
extern const BYTE masktable[8];

UINT AdjustDIBits(UINT bits);
HGLOBAL CreateDib(LONG width, LONG height, const BYTE *palette, UINT bits);
LONG GetDibPixel(const BITMAPINFOHEADER *dib, LONG x, LONG y);
void PutDibPixel(BITMAPINFOHEADER *dib, LONG x, LONG y, LONG value);
int GetDibPalette(const BITMAPINFOHEADER *dib, BYTE *palette);
int GetBitmapDimensions(HGLOBAL handle, LONG *width, LONG *height, LONG *bits, BYTE *palette);
int GetDefaultPalette(BYTE *palette, LONG *bits, int kind);
int GetDisplayBits(void);
int RealizeWindowPalette(HDC dc, PALSTATE *state, const BYTE *palette, int count);
void UnrealizeWindowPalette(HDC dc, PALSTATE *state);

// Byte length the header says its DIB occupies (header, colour table, pixels), or 0 when the
// header describes no DIB this system knows (depth not 1, 4, 8, 24 or 32, a side outside
// 1 to MAXDIBSIDE, or a length past MAXBLOCKDATA).
DWORD DibLengthOf(const BITMAPINFOHEADER *dib);
// Bytes of one pixel row.
DWORD DibStride(LONG width, LONG bits);
// Start of the pixel rows: 40 bytes plus the colour table.
BYTE *DibPixels(BITMAPINFOHEADER *dib);
const BYTE *DibPixels(const BITMAPINFOHEADER *dib);
// Locks a DIB handle and checks that the object holds all its header promises; the header,
// or null (nothing left locked) for a bad handle or a DIB that is malformed or too short.
BITMAPINFOHEADER *LockDib(HGLOBAL handle);
