// The animation window: its set-up, frame timer, drawing of one frame composed off-screen
// and put on the window in one copy, and the background put back when it closes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "anim/animation.h"
#include "image/colour_reduction.h"
#include "image/dib.h"
#include "image/placement.h"
#include "saverfile/loader.h"

namespace {

// The 1-bit mask of the frame (black and white table): 0 where a pixel equals `transparent`,
// 1 elsewhere; 0 when memory is short.
HGLOBAL MakeFrameMask(const BITMAPINFOHEADER *dib, DWORD transparent) {
    BYTE blackwhite[SYSPALETTEBYTES];
    GetDefaultPalette(blackwhite, nullptr, 0);
    LONG w = dib->biWidth, h = dib->biHeight;
    HGLOBAL mask = CreateDib(w, h, blackwhite, 1);
    BITMAPINFOHEADER *m = mask ? (BITMAPINFOHEADER *)GlobalLock(mask) : nullptr;
    if (m == nullptr) {
        if (mask) GlobalFree(mask);
        return 0;
    }
    LONG bits = dib->biBitCount;
    DWORD sstride = DibStride(w, bits), mstride = DibStride(w, 1);
    const BYTE *spixels = DibPixels(dib);
    BYTE *mpixels = DibPixels(m);
    for (LONG row = 0; row < h; row++) {
        const BYTE *s = spixels + (std::size_t)row * sstride;
        BYTE *d = mpixels + (std::size_t)row * mstride;
        std::memset(d, 0, mstride);
        for (LONG x = 0; x < w; x++) {
            DWORD value;
            switch (bits) {
                case 1:
                    value = (s[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    value = (x % 2 == 0) ? s[x / 2] >> 4 : s[x / 2] & 0x0F;
                    break;
                case 8:
                    value = s[x];
                    break;
                case 24:
                    value = (DWORD)s[3 * x + 2] | (DWORD)s[3 * x + 1] << 8 | (DWORD)s[3 * x] << 16;
                    break;
                default:
                    value = (DWORD)s[4 * x + 2] | (DWORD)s[4 * x + 1] << 8 | (DWORD)s[4 * x] << 16;
                    break;
            }
            if (value != transparent) d[x / 8] |= masktable[x % 8];
        }
    }
    GlobalUnlock(mask);
    return mask;
}

// Copies a bitmap onto the device context at (x, y) at the bitmap's full size.
void PutBitmap(HDC dc, LONG x, LONG y, HBITMAP bitmap) {
    BITMAP info;
    if (bitmap == 0 || GetObjectA(bitmap, sizeof(info), &info) == 0) return;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == 0) return;
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The transparent value of a frame translated into the fixed palette.
DWORD TranslateTransparent(const BITMAPINFOHEADER *dib, DWORD transparent, const BYTE *palette) {
    int red, green, blue;
    if (dib->biBitCount <= 8) {
        // An index past the table names no colour: the frame has no transparent pixel.
        if (transparent >= (1u << dib->biBitCount)) return 0xFFFFFFFF;
        const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)dib + 40);
        red = table[transparent].rgbRed;
        green = table[transparent].rgbGreen;
        blue = table[transparent].rgbBlue;
    } else {
        red = GetRValue(transparent);
        green = GetGValue(transparent);
        blue = GetBValue(transparent);
    }
    return (DWORD)FindPaletteColour(red, green, blue, palette, 256);
}

// The part of the window's client area that lies on the screen, in client coordinates: all
// that a frame can show. A window may be far larger than the screen (up to 16384 pixels a side)
// or lie partly off it; composing only this part bounds a frame's memory and time by the screen.
RECT VisibleArea(HWND hWnd) {
    RECT client;
    GetClientRect(hWnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hWnd, &origin);
    const std::int64_t W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    RECT area;
    area.left = (LONG)std::max<std::int64_t>(client.left, -(std::int64_t)origin.x);
    area.top = (LONG)std::max<std::int64_t>(client.top, -(std::int64_t)origin.y);
    area.right = (LONG)std::min<std::int64_t>(client.right, W - origin.x);
    area.bottom = (LONG)std::min<std::int64_t>(client.bottom, H - origin.y);
    if (area.left >= area.right || area.top >= area.bottom) SetRectEmpty(&area);
    return area;
}

// The part of a frame drawn at (x, y) that falls inside `area`, as a DIB of its own; 0 when the
// frame lies inside (it is drawn whole) or memory is short. `keep` gets the part, in frame
// coordinates (one pixel at the corner when nothing of it is inside).
HGLOBAL CropFrameToArea(const BITMAPINFOHEADER *dib, LONG x, LONG y, const RECT &area, RECT *keep) {
    const std::int64_t w = dib->biWidth, h = dib->biHeight;
    const std::int64_t left = std::max<std::int64_t>(0, (std::int64_t)area.left - x);
    const std::int64_t top = std::max<std::int64_t>(0, (std::int64_t)area.top - y);
    const std::int64_t right = std::min<std::int64_t>(w, (std::int64_t)area.right - x);
    const std::int64_t bottom = std::min<std::int64_t>(h, (std::int64_t)area.bottom - y);
    if (left == 0 && top == 0 && right == w && bottom == h) return 0;
    if (left >= right || top >= bottom)
        SetRect(keep, 0, 0, 1, 1);
    else
        SetRect(keep, (LONG)left, (LONG)top, (LONG)right, (LONG)bottom);
    return CropDib(dib, keep);
}

// The screen under `area` (client coordinates) as a bitmap. Read through the screen's device
// context, whose bounds are the screen's: the window's own would bound it by the window's corner.
HBITMAP CopyVisibleArea(HWND hWnd, const RECT &area) {
    POINT origin{0, 0};
    ClientToScreen(hWnd, &origin);
    RECT onscreen = area;
    OffsetRect(&onscreen, origin.x, origin.y);
    HDC screen = GetDC(0);
    if (screen == 0) return 0;
    HBITMAP bitmap = CopyScreenToBitmap(screen, &onscreen);
    ReleaseDC(0, screen);
    return bitmap;
}

// A coordinate plus a length, held to 32 bits (frames may be placed anywhere).
LONG Beyond(LONG at, LONG length) {
    const std::int64_t v = (std::int64_t)at + length;
    return (LONG)std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
}

bool AllFramesConverted(const BYTE *data, LONG framecount) {
    for (LONG i = 0; i < framecount; i++) {
        OBJECTANIMFRAME record;
        FindAnimationImage(data, i, &record);
        if ((record.flags & ANIMFRAME_CONVERTED) == 0) return false;
    }
    return true;
}

// Draws the current frame (timer step): a frame whose DIB does not lie whole in the data
// is skipped.
void DrawAnimationFrame(HWND hWnd, ANIMOBJECT *object, DWORD datasize) {
    BYTE *data = AnimObjectData(object);
    ANIMDATA head;
    std::memcpy(&head, data, sizeof(head));
    if ((LONG)object->frame < 0 || (LONG)object->frame >= head.framecount) return;
    OBJECTANIMFRAME record;
    FindAnimationImage(data, (LONG)object->frame, &record);
    if (record.offset >= datasize) return;
    DWORD framelength = CheckPackedDib(data + record.offset, datasize - record.offset);
    if (framelength == 0) return;
    // The stored frame may sit at any offset: drawing reads an aligned copy of it then.
    HGLOBAL aligned = 0;
    BITMAPINFOHEADER *dib = (BITMAPINFOHEADER *)(data + record.offset);
    if ((std::uintptr_t)dib % 4 != 0) {
        aligned = GlobalAlloc(GMEM_MOVEABLE, framelength);
        dib = aligned ? (BITMAPINFOHEADER *)GlobalLock(aligned) : nullptr;
        if (dib == nullptr) {
            if (aligned) GlobalFree(aligned);
            return;
        }
        std::memcpy(dib, data + record.offset, framelength);
    }

    // Only the part of the window on the screen is composed, and only the part of the frame
    // inside it is drawn.
    const RECT area = VisibleArea(hWnd);
    const LONG fullwidth = dib->biWidth, fullheight = dib->biHeight;
    RECT keep{0, 0, fullwidth, fullheight};
    HGLOBAL part = IsRectEmpty(&area) ? 0 : CropFrameToArea(dib, record.x, record.y, area, &keep);
    BITMAPINFOHEADER *partdib = part ? (BITMAPINFOHEADER *)GlobalLock(part) : nullptr;
    if (IsRectEmpty(&area) || (partdib == nullptr && (keep.left != 0 || keep.top != 0 || keep.right != fullwidth ||
                                                      keep.bottom != fullheight))) {
        if (part) GlobalFree(part);
        if (aligned) {
            GlobalUnlock(aligned);
            GlobalFree(aligned);
        }
        return;
    }
    HDC dc = GetDC(hWnd);
    if (object->hbackground == 0) object->hbackground = CopyVisibleArea(hWnd, area);
    if (object->hscreen != 0) DeleteObject(object->hscreen);
    object->hscreen = CopyVisibleArea(hWnd, area);

    const BITMAPINFOHEADER *draw = partdib ? partdib : dib;
    DWORD transparent = record.transparent;
    HGLOBAL reduced = 0;
    BITMAPINFOHEADER *reduceddib = nullptr;
    // Each frame is converted until its reduction is stored back; the animation's bit is set
    // once every frame has been (a single bit for all would leave the later frames drawn
    // through their own colour tables, which repaints the screen under the window).
    if (devicebits <= 8 && (object->flags & SCRANIM_CONVERTED) == 0 && (record.flags & ANIMFRAME_CONVERTED) == 0) {
        BYTE palette[SYSPALETTEBYTES];
        LONG bits = 8;
        GetDefaultPalette(palette, &bits, 6);
        HGLOBAL copy = CopyBitmapToHandle(draw);
        if (copy) {
            reduced = RemapDib(copy, palette, (UINT)bits, 0);
            GlobalFree(copy);
        }
        reduceddib = reduced ? (BITMAPINFOHEADER *)GlobalLock(reduced) : nullptr;
        if (reduceddib != nullptr) {
            transparent = TranslateTransparent(dib, record.transparent, palette);
            DWORD length = DibLengthOf(reduceddib);
            // A part of a frame is converted for this step only; a whole one is stored back.
            if (partdib == nullptr && length != 0 && length <= framelength) {
                // Stored back: this frame, and the animation, need no conversion again.
                std::memcpy(data + record.offset, reduceddib, length);
                record.transparent = transparent;
                record.flags |= ANIMFRAME_CONVERTED;
                std::memcpy(data + sizeof(ANIMDATA) + (std::size_t)object->frame * sizeof(OBJECTANIMFRAME), &record,
                            sizeof(record));
                if (AllFramesConverted(data, head.framecount)) object->flags |= SCRANIM_CONVERTED;
            }
            draw = reduceddib;
        }
    }
    DrawAnimationCell(hWnd, dc, draw, Beyond(record.x, keep.left), Beyond(record.y, keep.top), &area, &object->lastrect,
                      record.flags, transparent, object->hbackground, object->hscreen);
    SetRect(&object->lastrect, record.x, record.y, Beyond(record.x, fullwidth), Beyond(record.y, fullheight));

    if (reduced) {
        if (reduceddib) GlobalUnlock(reduced);
        GlobalFree(reduced);
    }
    if (part) {
        GlobalUnlock(part);
        GlobalFree(part);
    }
    if (aligned) {
        GlobalUnlock(aligned);
        GlobalFree(aligned);
    }
    ReleaseDC(hWnd, dc);
}

// Starts the frame timer with the delay of `index`; 0 when that frame has no picture.
DWORD StartFrameTimer(HWND hWnd, ANIMOBJECT *object, DWORD datasize, DWORD index) {
    const BYTE *data = AnimObjectData(object);
    ANIMDATA head;
    std::memcpy(&head, data, sizeof(head));
    if ((LONG)index < 0 || (LONG)index >= head.framecount) return 0;
    OBJECTANIMFRAME record;
    FindAnimationImage(data, (LONG)index, &record);
    if (record.offset >= datasize) return 0;
    UINT delay = record.delay < 1 ? 1 : (UINT)record.delay;
    return (DWORD)SetTimer(hWnd, ANIM_TIMERBASE + object->serial, delay, nullptr);
}

// Timer step: draws the frame, moves on, and closes the animation after its last pass.
void OnFrameTimer(HWND hWnd) {
    ANIMOBJECT *object = LockAnimObject(hWnd);
    if (object == nullptr) return;
    DWORD datasize = AnimObjectDataSize(hWnd);
    ANIMDATA head;
    std::memcpy(&head, AnimObjectData(object), sizeof(head));
    DWORD drawn = object->frame;
    DrawAnimationFrame(hWnd, object, datasize);
    bool finished = false;
    object->frame += 1;
    if ((LONG)object->frame >= head.framecount) {
        object->frame = 0;
        object->loops += 1;
        if (head.looplimit != 0 && (LONG)object->loops >= head.looplimit) finished = true;
    }
    KillTimer(hWnd, object->timer);
    object->timer = 0;
    if (!finished) object->timer = StartFrameTimer(hWnd, object, datasize, drawn);
    UnlockAnimObject(hWnd);
    if (finished) DestroyWindow(hWnd);
}

void OnDestroy(HWND hWnd) {
    ANIMOBJECT *object = LockAnimObject(hWnd);
    if (object == nullptr) return;
    if (object->hbackground != 0) {
        HDC dc = GetDC(hWnd);
        const RECT area = VisibleArea(hWnd);
        PutBitmap(dc, area.left, area.top, object->hbackground);
        ReleaseDC(hWnd, dc);
        DeleteObject(object->hbackground);
    }
    if (object->hscreen != 0) DeleteObject(object->hscreen);
    if (object->timer != 0) KillTimer(hWnd, object->timer);
    HGLOBAL handle = (HGLOBAL)GetWindowLongA(hWnd, GWL_USERDATA);
    GlobalUnlock(handle);
    GlobalFree(handle);
    SetWindowLongA(hWnd, GWL_USERDATA, 0);
}

}  // namespace

int DrawAnimationCell(HWND, HDC dc, const BITMAPINFOHEADER *dib, LONG x, LONG y, const RECT *client,
                      const RECT *previous, DWORD flags, DWORD transparent, HBITMAP background, HBITMAP screen) {
    if (dc == 0 || dib == nullptr || DibLengthOf(dib) == 0) return 0;
    LONG w = dib->biWidth, h = dib->biHeight;
    LONG cw = client->right - client->left, ch = client->bottom - client->top;
    PALSTATE palstate;
    std::memset(&palstate, 0, sizeof(palstate));
    BYTE palette[SYSPALETTEBYTES];
    int colours = GetDibPalette(dib, palette);
    if (colours > 0) RealizeWindowPalette(dc, &palstate, palette, colours);

    bool transparentframe = (flags & ANIMFRAME_TRANSPARENT) != 0;
    // The mask is only read by a transparent frame.
    HGLOBAL mask = transparentframe ? MakeFrameMask(dib, transparent) : 0;
    BITMAPINFOHEADER *m = mask ? (BITMAPINFOHEADER *)GlobalLock(mask) : nullptr;
    HBITMAP frame = CreateDIBitmap(dc, dib, CBM_INIT, DibPixels(dib), (const BITMAPINFO *)dib, DIB_RGB_COLORS);
    HBITMAP maskbitmap = m ? CreateDIBitmap(dc, m, CBM_INIT, DibPixels(m), (const BITMAPINFO *)m, DIB_RGB_COLORS) : 0;
    HBITMAP inverse = transparentframe ? CreateBitmap(w, h, 1, 1, nullptr) : 0;
    HBITMAP work = CreateCompatibleBitmap(dc, cw, ch);
    HDC framedc = CreateCompatibleDC(dc);
    HDC maskdc = CreateCompatibleDC(dc);
    HDC workdc = CreateCompatibleDC(dc);
    HDC sourcedc = CreateCompatibleDC(dc);

    int drawn = 0;
    bool ready =
        frame && work && framedc && maskdc && workdc && sourcedc && (!transparentframe || (maskbitmap && inverse));
    if (ready) {
        HGDIOBJ oldframe = SelectObject(framedc, frame);
        HGDIOBJ oldwork = SelectObject(workdc, work);
        if (screen) {
            BITMAP info;
            HGDIOBJ oldsource = SelectObject(sourcedc, screen);
            if (GetObjectA(screen, sizeof(info), &info))
                BitBlt(workdc, 0, 0, info.bmWidth, info.bmHeight, sourcedc, 0, 0, SRCCOPY);
            SelectObject(sourcedc, oldsource);
        }
        if ((flags & ANIMFRAME_RESTORE) && !IsRectEmpty(previous) && background) {
            // The previous rectangle within the composed area, in work coordinates (the
            // background holds the area from its corner).
            RECT back;
            if (IntersectRect(&back, previous, client)) {
                OffsetRect(&back, -client->left, -client->top);
                HGDIOBJ oldsource = SelectObject(sourcedc, background);
                BitBlt(workdc, back.left, back.top, back.right - back.left, back.bottom - back.top, sourcedc, back.left,
                       back.top, SRCCOPY);
                SelectObject(sourcedc, oldsource);
            }
        }
        // The frame's place in work coordinates, held within reach of the work bitmap.
        x = (LONG)std::clamp<std::int64_t>((std::int64_t)x - client->left, -(std::int64_t)w, cw);
        y = (LONG)std::clamp<std::int64_t>((std::int64_t)y - client->top, -(std::int64_t)h, ch);
        if (transparentframe) {
            HGDIOBJ oldmask = SelectObject(maskdc, maskbitmap);
            HGDIOBJ oldinverse = SelectObject(sourcedc, inverse);
            BitBlt(sourcedc, 0, 0, w, h, maskdc, 0, 0, NOTSRCCOPY);
            BitBlt(framedc, 0, 0, w, h, maskdc, 0, 0, SRCAND);
            BitBlt(workdc, x, y, w, h, sourcedc, 0, 0, SRCAND);
            BitBlt(workdc, x, y, w, h, framedc, 0, 0, SRCPAINT);
            SelectObject(sourcedc, oldinverse);
            SelectObject(maskdc, oldmask);
        } else {
            BitBlt(workdc, x, y, w, h, framedc, 0, 0, SRCCOPY);
        }
        BitBlt(dc, client->left, client->top, cw, ch, workdc, 0, 0, SRCCOPY);
        SelectObject(workdc, oldwork);
        SelectObject(framedc, oldframe);
        drawn = 1;
    }
    if (sourcedc) DeleteDC(sourcedc);
    if (workdc) DeleteDC(workdc);
    if (maskdc) DeleteDC(maskdc);
    if (framedc) DeleteDC(framedc);
    if (work) DeleteObject(work);
    if (inverse) DeleteObject(inverse);
    if (maskbitmap) DeleteObject(maskbitmap);
    if (frame) DeleteObject(frame);
    if (m) GlobalUnlock(mask);
    if (mask) GlobalFree(mask);
    UnrealizeWindowPalette(dc, &palstate);
    return drawn;
}

LRESULT CALLBACK AnimProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // The object is attached once creation returns: set-up waits for this message.
            PostMessageA(hWnd, ANIM_SETUP, 0, 0);
            return 0;
        case ANIM_SETUP: {
            ANIMOBJECT *object = LockAnimObject(hWnd);
            if (object == nullptr) return 0;
            object->frame = 0;
            object->hbackground = 0;
            object->hscreen = 0;
            object->timer = 0;
            object->loops = 0;
            SetRectEmpty(&object->lastrect);
            UnlockAnimObject(hWnd);
            PostMessageA(hWnd, ANIM_START, 0, 0);
            return 0;
        }
        case ANIM_START: {
            ANIMOBJECT *object = LockAnimObject(hWnd);
            if (object == nullptr) return 0;
            DWORD datasize = AnimObjectDataSize(hWnd);
            object->timer = StartFrameTimer(hWnd, object, datasize, object->frame);
            UnlockAnimObject(hWnd);
            return 0;
        }
        case WM_TIMER: {
            ANIMOBJECT *object = LockAnimObject(hWnd);
            DWORD timer = object ? object->timer : 0;
            if (object) UnlockAnimObject(hWnd);
            if (timer != 0 && (DWORD)wParam == timer) {
                OnFrameTimer(hWnd);
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            PostMessageA(GetParent(hWnd), message, wParam, lParam);
            return 0;
        case WM_SIZE:
            InvalidateRect(hWnd, nullptr, TRUE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            break;
        }
        case WM_DESTROY:
            OnDestroy(hWnd);
            return 0;
        default:
            if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
                PostMessageA(GetParent(hWnd), message, wParam, lParam);
                return 0;
            }
            break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
