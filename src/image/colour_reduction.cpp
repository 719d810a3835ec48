// Error-diffusion dithering and nearest-colour remapping of DIBs to an 8-bit palette.
#include "image/colour_reduction.h"

#include <cstdlib>
#include <cstring>

#include "image/dib.h"

int FindPaletteColour(int red, int green, int blue, const BYTE *palette, int count) {
    if (count > 256) count = 256;
    for (int i = 0; i < count; i++)
        if (palette[3 * i] == red && palette[3 * i + 1] == green && palette[3 * i + 2] == blue) return i;
    int best = 0;
    long bestdistance = 1000000;
    for (int i = 0; i < count; i++) {
        long dr = red - palette[3 * i], dg = green - palette[3 * i + 1], db = blue - palette[3 * i + 2];
        long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestdistance) {
            bestdistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

// The 8-bit target of a reduction, locked; null (nothing made) on failure. Only 8-bit targets
// are made: the bit-mask indices span the whole byte.
static BITMAPINFOHEADER *MakeTarget(const BITMAPINFOHEADER *source, const BYTE *palette, UINT bits, HGLOBAL *handle) {
    *handle = 0;
    if (AdjustDIBits(bits) != 8) return nullptr;
    HGLOBAL h = CreateDib(source->biWidth, source->biHeight, palette, bits);
    if (h == 0) return nullptr;
    BITMAPINFOHEADER *target = (BITMAPINFOHEADER *)GlobalLock(h);
    if (target == nullptr) {
        GlobalFree(h);
        return nullptr;
    }
    *handle = h;
    return target;
}

HGLOBAL DitherDib(HGLOBAL dib, const BYTE *palette, UINT bits, DWORD value) {
    BITMAPINFOHEADER *source = LockDib(dib);
    if (source == nullptr) return 0;
    LONG width = source->biWidth, height = source->biHeight, depth = source->biBitCount;
    if (depth == 1) {
        GlobalUnlock(dib);
        return 0;
    }
    DWORD sstride = DibStride(width, depth);
    std::size_t rowbytes = (std::size_t)width * 3;
    BYTE *image = (BYTE *)std::calloc((std::size_t)height, rowbytes);
    // Each error row has one pixel of padding on either side: diffusion past the picture's
    // edges, or into the row after the last, lands there and is never read, so the inner
    // loop needs no edge tests and its results are those of the tested form.
    std::size_t errorcount = rowbytes + 6;
    short *currentrow = (short *)std::calloc(errorcount, sizeof(short));
    short *nextrow = (short *)std::calloc(errorcount, sizeof(short));
    short *current = currentrow ? currentrow + 3 : nullptr;
    short *next = nextrow ? nextrow + 3 : nullptr;
    HGLOBAL result = 0;
    BITMAPINFOHEADER *target = nullptr;
    if (image != nullptr && current != nullptr && next != nullptr) target = MakeTarget(source, palette, bits, &result);
    if (target == nullptr) {
        std::free(image);
        std::free(currentrow);
        std::free(nextrow);
        GlobalUnlock(dib);
        return 0;
    }

    // The intermediate true-colour image, red, green, blue, in storage order.
    const BYTE *spixels = DibPixels(source);
    const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)source + 40);
    for (LONG row = 0; row < height; row++) {
        const BYTE *s = spixels + (std::size_t)row * sstride;
        BYTE *d = image + (std::size_t)row * rowbytes;
        for (LONG x = 0; x < width; x++, d += 3) {
            int index;
            if (depth == 4)
                index = (x % 2 == 0) ? s[x / 2] >> 4 : s[x / 2] & 0x0F;
            else if (depth == 8)
                index = s[x];
            else if (depth == 24) {
                d[0] = s[3 * x + 2];
                d[1] = s[3 * x + 1];
                d[2] = s[3 * x];
                continue;
            } else
                continue;  // other depths stay black
            d[0] = table[index].rgbRed;
            d[1] = table[index].rgbGreen;
            d[2] = table[index].rgbBlue;
        }
    }

    BYTE *tpixels = DibPixels(target);
    DWORD tstride = DibStride(width, 8);
    for (LONG row = 0; row < height; row++) {
        const BYTE *in = image + (std::size_t)row * rowbytes;
        BYTE *out = tpixels + (std::size_t)row * tstride;
        short *sum = current, *below = next;
        // The row's own values join the diffused errors as each pixel is reached (the sum is
        // the same as adding the whole row first: x receives from x - 1 only).
        for (LONG x = 0; x < width; x++, sum += 3, below += 3, in += 3) {
            int r = sum[0] + in[0], g = sum[1] + in[1], b = sum[2] + in[2];
            r = r < 0 ? 0 : (r > 255 ? 255 : r);
            g = g < 0 ? 0 : (g > 255 ? 255 : g);
            b = b < 0 ? 0 : (b > 255 ? 255 : b);
            BYTE index = BitMaskIndex((BYTE)r, (BYTE)g, (BYTE)b);
            out[x] = index;
            const BYTE *chosen = palette + 3 * index;
            int e[3] = {r - chosen[0], g - chosen[1], b - chosen[2]};
            for (int c = 0; c < 3; c++) {
                // Right shifts of negative numbers are arithmetic (floor) in C++20.
                sum[c + 3] = (short)(sum[c + 3] + ((7 * e[c]) >> 4));
                below[c - 3] = (short)(below[c - 3] + ((3 * e[c]) >> 4));
                below[c + 3] = (short)(below[c + 3] + (e[c] >> 4));
                below[c] = (short)(below[c] + ((5 * e[c]) >> 4));
            }
        }
        short *done = current;
        current = next;
        next = done;
        std::memset(next - 3, 0, errorcount * sizeof(short));
    }

    std::free(image);
    std::free(currentrow);
    std::free(nextrow);
    GlobalUnlock(result);
    GlobalUnlock(dib);
    return result;
}

HGLOBAL RemapDib(HGLOBAL dib, const BYTE *palette, UINT bits, DWORD value) {
    BITMAPINFOHEADER *source = LockDib(dib);
    if (source == nullptr) return 0;
    LONG width = source->biWidth, height = source->biHeight, depth = source->biBitCount;
    BYTE map[256] = {};
    if (depth <= 8) {
        const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)source + 40);
        int targetcolours = 1 << AdjustDIBits(bits);
        for (int i = 0; i < (1 << depth); i++)
            map[i] =
                (BYTE)FindPaletteColour(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, palette, targetcolours);
    }
    HGLOBAL result;
    BITMAPINFOHEADER *target = MakeTarget(source, palette, bits, &result);
    if (target == nullptr) {
        GlobalUnlock(dib);
        return 0;
    }
    const BYTE *spixels = DibPixels(source);
    BYTE *tpixels = DibPixels(target);
    DWORD sstride = DibStride(width, depth), tstride = DibStride(width, 8);
    for (LONG row = 0; row < height; row++) {
        const BYTE *s = spixels + (std::size_t)row * sstride;
        BYTE *d = tpixels + (std::size_t)row * tstride;
        switch (depth) {
            case 1:
                for (LONG x = 0; x < width; x++) d[x] = (s[x / 8] & masktable[x % 8]) ? 255 : 0;
                break;
            case 4:
                for (LONG x = 0; x < width; x++) d[x] = map[(x % 2 == 0) ? s[x / 2] >> 4 : s[x / 2] & 0x0F];
                break;
            case 8:
                for (LONG x = 0; x < width; x++) d[x] = map[s[x]];
                break;
            case 24:
                for (LONG x = 0; x < width; x++) d[x] = BitMaskIndex(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                break;
            default:
                break;  // other depths: index 0
        }
    }
    GlobalUnlock(result);
    GlobalUnlock(dib);
    return result;
}
