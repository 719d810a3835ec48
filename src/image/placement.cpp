// Placement of items by anchor and offsets, cropping and copying of DIBs.
#include "image/placement.h"

#include <cstdint>
#include <cstring>

#include "image/dib.h"

// Works out where pictures and text pages stand on the screen, and makes new DIBs from all or part
// of existing ones. Both origin functions add anchor, size and offsets in 64 bits, wrap the sum to
// 32 and then push the result back onto the screen. The copying functions create the target with
// the source's depth and palette, so pixel values carry over without conversion. Their results are
// unlocked handles that the caller must free.
LONG RectWidth(const RECT *rect) { return rect->right - rect->left; }
LONG RectDepth(const RECT *rect) { return rect->bottom - rect->top; }

// A place computed in 64 bits, wrapped to 32 as on the 32-bit platform the savers were made for.
static std::int64_t Wrap(std::int64_t v) { return (std::int32_t)(std::uint32_t)v; }

int GetImageOrigin(LONG *x, LONG *y, const BLOCK *block) {
    *x = 0;
    *y = 0;
    LONG w, h;
    // The size is set only when GetBitmapDimensions succeeds, so nothing below may run before this
    // test. On failure the origin stays (0, 0).
    if (block->type != TAG_IMAG || !GetBitmapDimensions(block->hdata, &w, &h, nullptr, nullptr)) return 0;
    // Offsets are any 32-bit values: places wrap at 32 bits.
    const std::int64_t W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const std::int64_t xoffset = block->imag.xoffset, yoffset = block->imag.yoffset;
    std::int64_t left, top;
    // Anchors 1 to 4 are top left, top right, bottom left and bottom right; any other value
    // centres. Right and bottom places stand 2 pixels in: a picture 200 wide on a 1024 screen
    // starts at 822.
    switch (block->imag.anchor) {
        case 1:
            left = xoffset;
            top = yoffset;
            break;
        case 2:
            left = W - w + xoffset - 2;
            top = yoffset;
            break;
        case 3:
            left = xoffset;
            top = H - h + yoffset - 2;
            break;
        case 4:
            left = W - w + xoffset - 2;
            top = H - h + yoffset - 2;
            break;
        default:
            // Each half is rounded down by itself: 101 on 800 gives 400 - 50 = 350, where halving
            // the difference would give 349.
            left = W / 2 - w / 2 + xoffset;
            top = H / 2 - h / 2 + yoffset;
            break;
    }
    left = Wrap(left), top = Wrap(top);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    // Applied after the test for 0, so a picture wider than the screen ends with its right edge
    // flush: 1000 on 800 starts at -200.
    if (left + w > W) left = W - w;
    if (top + h > H) top = H - h;
    *x = (LONG)left;
    *y = (LONG)top;
    return 1;
}

// Only the size of the status rectangle counts, not its position, so it must already hold the
// measured text.
int GetTextOrigin(LONG *x, LONG *y, const BLOCK *block, const STATUS *status) {
    *x = 0;
    *y = 0;
    if (block->type != TAG_TEXT) return 0;
    const std::int64_t W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    RECT textrect = status->textrect;  // STATUS is packed: copy the rectangle out before use
    const std::int64_t w = RectWidth(&textrect), h = RectDepth(&textrect);
    const std::int64_t m = block->text.margin, xoffset = block->text.xoffset, yoffset = block->text.yoffset;
    std::int64_t left, top;
    // The margin pushes the page inward from the edges it is anchored to; a centred page ignores
    // it.
    switch (block->text.anchor) {
        case 1:
            left = xoffset + m;
            top = yoffset + m;
            break;
        case 2:
            left = W + xoffset - 2 - w - m;
            top = yoffset + m;
            break;
        case 3:
            left = xoffset + m;
            top = H + yoffset - 2 - h - m;
            break;
        case 4:
            left = W + xoffset - 2 - w - m;
            top = H + yoffset - 2 - h - m;
            break;
        default:
            left = W / 2 + xoffset - w / 2;
            top = H / 2 + yoffset - h / 2;
            break;
    }
    // Wrapping comes before the limits and can change the side: an offset of 2147483647 plus a
    // margin of 10 turns negative and ends at 0, not at the right edge.
    left = Wrap(left), top = Wrap(top);
    // These layouts start at the left edge whatever the anchor and offset say; the vertical place
    // is kept.
    if (block->text.layout == 1 || block->text.layout == 3) left = 0;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left > W - w) left = W - w;
    if (top > H - h) top = H - h;
    *x = (LONG)left;
    *y = (LONG)top;
    return 1;
}

HGLOBAL CropDib(const BITMAPINFOHEADER *source, const RECT *rect) {
    BYTE palette[SYSPALETTEBYTES];
    GetDibPalette(source, palette);
    LONG w = RectWidth(rect), h = RectDepth(rect);
    // An empty or inverted rectangle gives no DIB, as CreateDib refuses sides below 1, and the
    // result is then 0.
    HGLOBAL result = CreateDib(w, h, palette, source->biBitCount);
    BITMAPINFOHEADER *target = result ? (BITMAPINFOHEADER *)GlobalLock(result) : nullptr;
    if (target == nullptr) {
        if (result) GlobalFree(result);
        return 0;
    }
    for (LONG j = 0; j < h; j++)
        for (LONG i = 0; i < w; i++) {
            LONG value = GetDibPixel(source, rect->left + i, rect->top + j);
            // A place outside the source reads as -1 and is skipped, keeping the 0 of the fresh
            // DIB: the first table entry, or black at 24 bits.
            if (value != -1) PutDibPixel(target, i, j, value);
        }
    GlobalUnlock(result);
    return result;
}

HGLOBAL CropImage(HGLOBAL dib, const RECT *rect) {
    BITMAPINFOHEADER *source = LockDib(dib);
    if (source == nullptr) return 0;
    HGLOBAL result = CropDib(source, rect);
    GlobalUnlock(dib);
    return result;
}

HGLOBAL CopyBitmapToHandle(const BITMAPINFOHEADER *dib) {
    if (DibLengthOf(dib) == 0) return 0;
    BYTE palette[SYSPALETTEBYTES];
    GetDibPalette(dib, palette);
    HGLOBAL result = CreateDib(dib->biWidth, dib->biHeight, palette, dib->biBitCount);
    BITMAPINFOHEADER *target = result ? (BITMAPINFOHEADER *)GlobalLock(result) : nullptr;
    if (target == nullptr) {
        if (result) GlobalFree(result);
        return 0;
    }
    // Width and depth are the same on both sides, so one stride serves both and whole rows,
    // padding included, can be copied.
    DWORD stride = DibStride(dib->biWidth, dib->biBitCount);
    const BYTE *from = DibPixels(dib);
    BYTE *to = DibPixels(target);
    for (LONG row = 0; row < dib->biHeight; row++)
        std::memcpy(to + (std::size_t)row * stride, from + (std::size_t)row * stride, stride);
    GlobalUnlock(result);
    return result;
}
