// Saving screen areas and drawing DIBs, opaque or with one transparent colour.
#include "image/drawing.h"

#include <cstdlib>

#include "image/dib.h"

// Moves pixels between the screen, device bitmaps and DIBs by way of temporary memory device
// contexts. The DIB drawing functions first convert the picture to a device bitmap, then blit it;
// the transparent one also builds a 1-bit mask and combines both on the screen with raster
// operations. Objects selected into a context are swapped out again before they are deleted. The
// bitmap returned by CopyScreenToBitmap belongs to the caller, who must delete it.
HBITMAP CopyScreenToBitmap(HDC dc, const RECT *rect) {
    if (IsRectEmpty(rect)) return 0;
    RECT r = *rect;
    // Clipping moves the origin: a rectangle from -10 to 50 gives a bitmap 50 wide whose column 0
    // is screen column 0.
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    LONG right = GetDeviceCaps(dc, HORZRES), bottom = GetDeviceCaps(dc, VERTRES);
    if (r.right > right) r.right = right;
    if (r.bottom > bottom) r.bottom = bottom;
    if (IsRectEmpty(&r)) return 0;  // wholly off the device
    LONG w = r.right - r.left, h = r.bottom - r.top;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (bitmap == 0) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == 0) {
        DeleteObject(bitmap);
        return 0;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    // The bitmap has to leave the memory context before it is returned, as it can be selected into
    // only one context at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
    return bitmap;
}

void DrawBitmap(HDC dc, LONG x, LONG y, HGLOBAL handle, DWORD rop) {
    BITMAPINFOHEADER *dib = LockDib(handle);
    if (dib == nullptr) return;
    HPALETTE palette = 0, oldpalette = 0;
    // Failing to build the palette does not stop the drawing; the picture then goes through
    // whatever palette the context already has.
    if (dib->biBitCount <= 8) {
        int count = 1 << dib->biBitCount;
        LOGPALETTE *log = (LOGPALETTE *)std::calloc(1, sizeof(LOGPALETTE) + (std::size_t)count * sizeof(PALETTEENTRY));
        if (log != nullptr) {
            log->palVersion = 0x300;
            log->palNumEntries = (WORD)count;
            const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)dib + 40);
            PALETTEENTRY *entries = log->palPalEntry;
            for (int i = 0; i < count; i++) {
                entries[i].peRed = table[i].rgbRed;
                entries[i].peGreen = table[i].rgbGreen;
                entries[i].peBlue = table[i].rgbBlue;
            }
            palette = CreatePalette(log);
            std::free(log);
        }
        if (palette != 0) {
            // Selected and realized before CreateDIBitmap, because on a palette display that call
            // matches the picture's colours against the palette of the context.
            oldpalette = SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
    }
    HBITMAP bitmap = CreateDIBitmap(dc, dib, CBM_INIT, DibPixels(dib), (const BITMAPINFO *)dib, DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(dc);
    if (bitmap != 0 && memory != 0) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, x, y, dib->biWidth, dib->biHeight, memory, 0, 0, rop);
        SelectObject(memory, old);
    }
    if (memory != 0) DeleteDC(memory);
    if (bitmap != 0) DeleteObject(bitmap);
    if (palette != 0) {
        // The old palette goes back first, since a palette must not be deleted while a context
        // still uses it.
        SelectPalette(dc, oldpalette, FALSE);
        DeleteObject(palette);
    }
    GlobalUnlock(handle);
}

// The 1-bit mask of the picture: 0 where a pixel equals `t`, 1 elsewhere; 0 on failure.
static HGLOBAL MakeMask(const BITMAPINFOHEADER *dib, LONG t) {
    BYTE blackwhite[SYSPALETTEBYTES];
    // Kind 0 makes index 0 black and index 1 white, so mask bits and mask colours agree when the
    // mask becomes a bitmap.
    GetDefaultPalette(blackwhite, nullptr, 0);
    HGLOBAL mask = CreateDib(dib->biWidth, dib->biHeight, blackwhite, 1);
    BITMAPINFOHEADER *m = mask ? (BITMAPINFOHEADER *)GlobalLock(mask) : nullptr;
    if (m == nullptr) {
        if (mask) GlobalFree(mask);
        return 0;
    }
    for (LONG y = 0; y < dib->biHeight; y++)
        for (LONG x = 0; x < dib->biWidth; x++) PutDibPixel(m, x, y, GetDibPixel(dib, x, y) == t ? 0 : 1);
    GlobalUnlock(mask);
    return mask;
}

int ShowTransparentDib(HDC dc, HWND window, const BITMAPINFOHEADER *dib, LONG x, LONG y, COLORREF colour) {
    if (dc == 0 || DibLengthOf(dib) == 0) return 0;
    LONG w = dib->biWidth, h = dib->biHeight;
    // At 24 bits GetDibPixel returns colours in COLORREF order, so the two compare directly.
    LONG t = (LONG)colour;
    if (dib->biBitCount <= 8) {
        // At these depths pixels are indexes and never read as -1, so a colour missing from the
        // table leaves the whole picture opaque.
        t = -1;
        const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)dib + 40);
        for (int i = 0; i < (1 << dib->biBitCount); i++)
            if (table[i].rgbRed == GetRValue(colour) && table[i].rgbGreen == GetGValue(colour) &&
                table[i].rgbBlue == GetBValue(colour)) {
                t = i;
                break;
            }
    }
    HGLOBAL mask = MakeMask(dib, t);
    if (mask == 0) return 0;

    int drawn = 0;
    BITMAPINFOHEADER *m = (BITMAPINFOHEADER *)GlobalLock(mask);
    HDC maskdc = CreateCompatibleDC(dc);  // fresh: its bitmap is monochrome
    HDC workdc = CreateCompatibleDC(dc);
    HBITMAP picture = CreateDIBitmap(dc, dib, CBM_INIT, DibPixels(dib), (const BITMAPINFO *)dib, DIB_RGB_COLORS);
    HBITMAP monomask =
        maskdc ? CreateDIBitmap(maskdc, m, CBM_INIT, DibPixels(m), (const BITMAPINFO *)m, DIB_RGB_COLORS) : 0;
    HBITMAP inverse = CreateBitmap(w, h, 1, 1, nullptr);
    // Everything is created first and tested once; the cleanup below tests each object singly and
    // so also serves a partial failure.
    if (m != nullptr && maskdc != 0 && workdc != 0 && picture != 0 && monomask != 0 && inverse != 0) {
        HGDIOBJ oldmask = SelectObject(maskdc, monomask);
        HGDIOBJ oldwork = SelectObject(workdc, inverse);
        // The inverse holds 1 where the picture is transparent and 0 where it is opaque.
        BitBlt(workdc, 0, 0, w, h, maskdc, 0, 0, NOTSRCCOPY);
        // Transparent pixels of the picture become black.
        SelectObject(workdc, picture);
        // A 0 bit takes the target's text colour and a 1 bit its background colour. The fresh
        // context has black and white, so the AND clears transparent pixels and keeps the others.
        BitBlt(workdc, 0, 0, w, h, maskdc, 0, 0, SRCAND);
        // The screen is cleared where the picture is opaque, then the picture is or-ed in.
        SelectObject(maskdc, inverse);
        // Here the bits take the colours of the caller's context, so the masking relies on black
        // text and a white background there. The inverse was free to move to this context because
        // workdc had already exchanged it for the picture.
        BitBlt(dc, x, y, w, h, maskdc, 0, 0, SRCAND);
        BitBlt(dc, x, y, w, h, workdc, 0, 0, SRCPAINT);
        SelectObject(workdc, oldwork);
        SelectObject(maskdc, oldmask);
        drawn = 1;
    }
    if (inverse) DeleteObject(inverse);
    if (monomask) DeleteObject(monomask);
    if (picture) DeleteObject(picture);
    if (workdc) DeleteDC(workdc);
    if (maskdc) DeleteDC(maskdc);
    if (m) GlobalUnlock(mask);
    GlobalFree(mask);
    return drawn;
}
