// DIB layout, creation and the pixel primitives.
#include "image/dib.h"

#include <cstdint>
#include <cstring>

#include "saverfile/loader_internal.h"

// Lays out, creates, checks, reads and writes packed DIBs. CreateDib and LockDib both rest on the
// length computed from width, height and depth, and the pixel functions reach their bytes through
// PixelRow, which turns top-down coordinates into the stored bottom-up order. Pixel values are
// colour table indexes at 8 bits or fewer and colours with red in the low byte at 24. CreateDib
// returns its handle unlocked, while a successful LockDib leaves the lock for the caller to
// release.
int devicebits = 24;
const BYTE masktable[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Rounds a depth up to a stored one: 2 gives 4, 5 gives 8 and 16 gives 24. Zero, like anything
// above 24, ends as 32.
UINT AdjustDIBits(UINT bits) {
    if (bits == 1) return 1;
    if (bits >= 2 && bits <= 4) return 4;
    if (bits >= 5 && bits <= 8) return 8;
    if (bits >= 9 && bits <= 24) return 24;
    return 32;
}

// Rounds a row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
// bytes. The product is taken in 64 bits so that it cannot overflow before the division.
DWORD DibStride(LONG width, LONG bits) { return (DWORD)(((std::uint64_t)bits * (std::uint64_t)width + 31) / 32 * 4); }

DWORD DibLengthOf(const BITMAPINFOHEADER *dib) {
    if (dib == nullptr) return 0;
    return DibLength(dib->biWidth, dib->biHeight, dib->biBitCount);
}

// Four bytes for each of 2^bits entries, so 1024 at 8 bits. The full table is assumed whatever
// biClrUsed says.
static DWORD TableBytes(LONG bits) { return bits <= 8 ? (DWORD)(4u << bits) : 0; }

BYTE *DibPixels(BITMAPINFOHEADER *dib) { return (BYTE *)dib + 40 + TableBytes(dib->biBitCount); }
const BYTE *DibPixels(const BITMAPINFOHEADER *dib) { return (const BYTE *)dib + 40 + TableBytes(dib->biBitCount); }

BITMAPINFOHEADER *LockDib(HGLOBAL handle) {
    if (handle == 0) return nullptr;
    SIZE_T size = GlobalSize(handle);
    // The header must lie inside the object before DibLengthOf may read its fields.
    if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER *dib = (BITMAPINFOHEADER *)GlobalLock(handle);
    if (dib == nullptr) return nullptr;
    DWORD length = DibLengthOf(dib);
    // Only a shortfall is refused, since GlobalSize may report more bytes than were asked for.
    if (length == 0 || length > size) {
        GlobalUnlock(handle);
        return nullptr;
    }
    return dib;
}

HGLOBAL CreateDib(LONG width, LONG height, const BYTE *palette, UINT bits) {
    bits = AdjustDIBits(bits);
    DWORD length = DibLength(width, height, (LONG)bits);
    if (length == 0) return 0;
    DWORD colours = bits <= 8 ? (1u << bits) : 0;
    // GHND fills the object with zeros, so the pixels start at 0 and the colour table stays black
    // when no palette is given.
    HGLOBAL handle = GlobalAlloc(GHND, length);
    if (handle == 0) return 0;
    BITMAPINFOHEADER *dib = (BITMAPINFOHEADER *)GlobalLock(handle);
    if (dib == nullptr) {
        GlobalFree(handle);
        return 0;
    }
    dib->biSize = 40;
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = (WORD)bits;
    dib->biCompression = BI_RGB;
    dib->biSizeImage = DibStride(width, (LONG)bits) * (DWORD)height;
    dib->biClrUsed = colours;
    dib->biClrImportant = colours;
    // The palette must hold a triple for each entry of the adjusted depth: asking for 5 bits reads
    // 768 bytes, because the depth became 8.
    if (palette != nullptr) {
        RGBQUAD *table = (RGBQUAD *)((BYTE *)dib + 40);
        for (DWORD i = 0; i < colours; i++) {
            table[i].rgbRed = palette[3 * i];
            table[i].rgbGreen = palette[3 * i + 1];
            table[i].rgbBlue = palette[3 * i + 2];
            table[i].rgbReserved = 0;
        }
    }
    GlobalUnlock(handle);
    return handle;
}

// The stored row of top-down row y, or null when (x, y) is outside or the DIB is malformed.
static const BYTE *PixelRow(const BITMAPINFOHEADER *dib, LONG x, LONG y) {
    if (DibLengthOf(dib) == 0) return nullptr;
    if (x < 0 || x >= dib->biWidth || y < 0 || y >= dib->biHeight) return nullptr;
    // In a DIB 10 rows high, y = 0 is stored row 9 and y = 9 is stored row 0.
    DWORD row = (DWORD)(dib->biHeight - 1 - y);
    return DibPixels(dib) + (std::size_t)row * DibStride(dib->biWidth, dib->biBitCount);
}

// Returns -1 for a place outside or a depth not handled here; it cannot clash with a real value,
// as those end at 0xFFFFFF.
LONG GetDibPixel(const BITMAPINFOHEADER *dib, LONG x, LONG y) {
    const BYTE *row = PixelRow(dib, x, y);
    if (row == nullptr) return -1;
    switch (dib->biBitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
            return (row[x / 8] & masktable[x % 8]) != 0 ? 1 : 0;
        case 4:
            return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        case 8:
            return row[x];
        case 24: {
            const BYTE *p = row + 3 * (std::size_t)x;
            // Bytes are stored blue, green, red, so 10 20 30 in hex reads as 0x102030, the order
            // of a COLORREF.
            return (LONG)((DWORD)p[2] | (DWORD)p[1] << 8 | (DWORD)p[0] << 16);
        }
        default:
            return -1;
    }
}

void PutDibPixel(BITMAPINFOHEADER *dib, LONG x, LONG y, LONG value) {
    // A failed GetDibPixel can be passed straight on and leaves the target pixel as it was.
    if (value == -1) return;
    BYTE *row = (BYTE *)PixelRow(dib, x, y);
    if (row == nullptr) return;
    DWORD v = (DWORD)value;
    switch (dib->biBitCount) {
        case 1:
            if (v != 0)
                row[x / 8] |= masktable[x % 8];
            else
                row[x / 8] &= (BYTE)~masktable[x % 8];
            break;
        case 4:
            // Even x is the high half of the byte, and the other half must survive: x = 5 changes
            // only the low half of byte 2.
            if (x % 2 == 0)
                row[x / 2] = (BYTE)((row[x / 2] & 0x0F) | (v & 0x0F) << 4);
            else
                row[x / 2] = (BYTE)((row[x / 2] & 0xF0) | (v & 0x0F));
            break;
        case 8:
            row[x] = (BYTE)v;
            break;
        case 24: {
            BYTE *p = row + 3 * (std::size_t)x;
            p[2] = (BYTE)v;
            p[1] = (BYTE)(v >> 8);
            p[0] = (BYTE)(v >> 16);
            break;
        }
        default:
            break;
    }
}

int GetDibPalette(const BITMAPINFOHEADER *dib, BYTE *palette) {
    // Clears all 768 bytes first, so the buffer must be full size and is defined even when 0 is
    // returned.
    std::memset(palette, 0, SYSPALETTEBYTES);
    if (DibLengthOf(dib) == 0 || dib->biBitCount > 8) return 0;
    int n = 1 << dib->biBitCount;
    if (n > 256) n = 256;
    const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)dib + 40);
    for (int i = 0; i < n; i++) {
        palette[3 * i] = table[i].rgbRed;
        palette[3 * i + 1] = table[i].rgbGreen;
        palette[3 * i + 2] = table[i].rgbBlue;
    }
    return n;
}

// Each output pointer may be null. On failure none of the outputs is written.
int GetBitmapDimensions(HGLOBAL handle, LONG *width, LONG *height, LONG *bits, BYTE *palette) {
    BITMAPINFOHEADER *dib = LockDib(handle);
    if (dib == nullptr) return 0;
    if (width) *width = dib->biWidth;
    if (height) *height = dib->biHeight;
    if (bits) *bits = dib->biBitCount;
    if (palette) GetDibPalette(dib, palette);
    GlobalUnlock(handle);
    return 1;
}
