// The picture and screen-area commands: drawing a script picture or a system icon, a picture's
// size, clearing the window, copying an area, and saving areas on the value stack.
#include "applet/drawing_context.h"
#include "image/colour_reduction.h"
#include "image/drawing.h"
#include "saverfile/applet_objects.h"
#include "shell/show_items.h"

size_t appletbitmapbudget = APPLETDEFAULTBITMAPBUDGET;

#define FIRSTSYSTEMICON 32512
#define LASTSYSTEMICON 32517

// Both ends count, so six numbers pass. Callers test this before they search the picture table, so
// a script picture numbered 32512 to 32517 cannot be reached by number.
static int IsSystemIcon(LONG number) { return number >= FIRSTSYSTEMICON && number <= LASTSYSTEMICON; }

// Bytes of pixels a bitmap holds.
static size_t BitmapBytes(HBITMAP bitmap) {
    BITMAP info;
    // GetObjectA returns the number of bytes it stored. A handle that is not a bitmap gives
    // another count and so reads as 0 bytes.
    if (!bitmap || GetObjectA(bitmap, sizeof(info), &info) != sizeof(info)) return 0;
    if (info.bmWidthBytes <= 0 || info.bmHeight <= 0) return 0;
    // bmWidthBytes is the row length in bytes with its padding. A row of 400 bytes and 50 rows
    // give 20000. Both factors are widened first so the product is not formed in 32-bit int.
    return static_cast<size_t>(info.bmWidthBytes) * static_cast<size_t>(info.bmHeight);
}

// The total is summed afresh from the stack on each call, so no counter has to be kept in step
// with pushes and pops. Entries whose bitmap is null, as a failed save leaves them, add nothing.
size_t APPLETScreenAreaBytes(APPLET *applet) {
    size_t total = 0;
    if (applet->stackdepth <= 0) return 0;
    const VALUE *stack = static_cast<const VALUE *>(GlobalLock(applet->hstack));
    if (!stack) return 0;
    for (LONG i = 0; i < applet->stackdepth; ++i)
        if ((stack[i].type & VALUE_SCREENAREA) && stack[i].value)
            total += BitmapBytes(static_cast<HBITMAP>(stack[i].value));
    GlobalUnlock(applet->hstack);
    return total;
}

// Draws a bitmap at (x, y) at its own size; the block transfer's result.
static BOOL BlitBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP info;
    if (GetObjectA(bitmap, sizeof(info), &info) != sizeof(info)) return FALSE;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return FALSE;
    // The old bitmap is kept because it must go back before DeleteDC. GDI will not delete a bitmap
    // that is still selected, and callers delete theirs right after this returns.
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn;
}

// Draws a locked DIB at (x, y): leaving out `transparent` when `clear`, else opaquely.
static void DrawDib(HDC dc, HWND hwnd, const BITMAPINFOHEADER *dib, int x, int y, int clear, COLORREF transparent) {
    BYTE palette[SYSPALETTEBYTES];
    GetDibPalette(dib, palette);
    PALSTATE state;
    // The colour count is 2 to the power of the depth: 4 bits give 16, 8 bits give 256, and deeper
    // pictures pass 0. This comes before the bitmap is made because CreateDIBitmap matches colours
    // against the palette then selected in the DC.
    RealizeWindowPalette(dc, &state, palette, dib->biBitCount <= 8 ? 1 << dib->biBitCount : 0);
    if (clear) {
        ShowTransparentDib(dc, hwnd, dib, x, y, transparent);
    } else {
        HBITMAP bitmap = CreateDIBitmap(dc, dib, CBM_INIT, DibPixels(dib), reinterpret_cast<const BITMAPINFO *>(dib),
                                        DIB_RGB_COLORS);
        if (bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            if (memory) {
                HGDIOBJ old = SelectObject(memory, bitmap);
                BitBlt(dc, x, y, dib->biWidth, dib->biHeight, memory, 0, 0, SRCCOPY);
                SelectObject(memory, old);
                DeleteDC(memory);
            }
            DeleteObject(bitmap);
        }
    }
    UnrealizeWindowPalette(dc, &state);
}

// Takes a number, x and y, then an optional remap flag and an optional transparent colour. System
// icons are drawn by Windows, and other numbers are looked up in the picture table and drawn as
// DIBs.
int APPLETDrawPicture(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const LONG number = APPLETDecodeInt(applet, &frame, 0, 0);
        const int x = APPLETAddOffset(APPLETDecodeInt(applet, &frame, 1, 0), applet->offsetx);
        const int y = APPLETAddOffset(APPLETDecodeInt(applet, &frame, 2, 0), applet->offsety);
        const LONG remap = frame.count >= 4 ? APPLETDecodeInt(applet, &frame, 3, 0) : 0;
        // Transparency needs all five arguments. With four, the remap flag is read but the picture
        // is drawn opaquely, and the -1 colour below is ignored by DrawDib.
        const int clear = frame.count == 5;
        const COLORREF transparent = static_cast<COLORREF>(clear ? APPLETDecodeInt(applet, &frame, 4, -1) : -1);
        APPLETOBJECT picture;
        if (IsSystemIcon(number)) {
            // An icon from LoadIconA is shared and owned by the system, so it is not destroyed
            // after drawing.
            HICON icon = LoadIconA(0, MAKEINTRESOURCEA(number));
            if (!icon) {
                APPLETSetError(applet, APPLETERR_MEMORY);
            } else if (HDC dc = APPLETGetDC(hwnd)) {
                DrawIcon(dc, x, y, icon);
                ReleaseDC(hwnd, dc);
            }
        } else if (number < 1 || !FindNumberedAppletObject(&picture, applet->hpictures, applet->picturecount, number)) {
            APPLETSetError(applet, APPLETERR_NOOBJECT);
        } else if (HDC dc = APPLETGetDC(hwnd)) {
            // Stays 0 on devices deeper than 8 bits, and also when the reduction fails. In both
            // cases the stored picture is drawn as it is.
            HGLOBAL reduced = 0;
            if (devicebits <= 8) {
                BYTE palette[SYSPALETTEBYTES];
                LONG bits = 8;
                // bits goes in as 8 by address, and the reduction below uses it as this call
                // leaves it.
                GetDefaultPalette(palette, &bits, 6);
                reduced = remap ? RemapDib(picture.hdata, palette, static_cast<UINT>(bits), 0)
                                : DitherDib(picture.hdata, palette, static_cast<UINT>(bits), 0);
            }
            const HGLOBAL shown = reduced ? reduced : picture.hdata;
            // LockDib also checks that the object holds all that its header promises.
            BITMAPINFOHEADER *dib = LockDib(shown);
            if (!dib) {
                APPLETSetError(applet, APPLETERR_MEMORY);
            } else {
                DrawDib(dc, hwnd, dib, x, y, clear, transparent);
                GlobalUnlock(shown);
            }
            // Only the reduced copy is freed, after its unlock above. picture.hdata still belongs
            // to the picture table.
            if (reduced) GlobalFree(reduced);
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// Writes `value` into the integer variable at `index` of the table; 0 (code 10) when the
// variable is not an integer.
static int WriteInteger(APPLET *applet, VALUE *record, LONG index, LONG value) {
    // The type is tested before anything is written, so a variable of another type keeps its
    // value.
    if (!(record->type & VALUE_INT)) {
        APPLETSetError(applet, APPLETERR_ASSIGNMENT);
        return 0;
    }
    // record is the caller's copy, so the new value reaches the table only through
    // APPLETPutVariable.
    record->value = value;
    APPLETPutVariable(applet, record, index);
    return 1;
}

// The three results go back through variables passed by reference. They are resolved to name keys
// first, then one pass over the variable table writes to those that match.
int APPLETGetPictureDimensions(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const LONG number = APPLETDecodeInt(applet, &frame, 0, 0);
        const DWORD wkey = APPLETDecodeName(applet, &frame, 1, VALUE_INTVAR);
        const DWORD hkey = APPLETDecodeName(applet, &frame, 2, VALUE_INTVAR);
        const DWORD bkey = APPLETDecodeName(applet, &frame, 3, VALUE_INTVAR);
        // These zeros are what the variables receive when the picture is not found, since the loop
        // below still runs after the error is set.
        LONG width = 0, height = 0, bits = 0;
        APPLETOBJECT picture;
        if (IsSystemIcon(number)) {
            width = GetSystemMetrics(SM_CXICON);
            height = GetSystemMetrics(SM_CYICON);
            bits = 4;
        } else if (number < 1 || !FindNumberedAppletObject(&picture, applet->hpictures, applet->picturecount, number)) {
            APPLETSetError(applet, APPLETERR_NOOBJECT);
        } else if (!GetBitmapDimensions(picture.hdata, &width, &height, &bits, nullptr)) {
            // A picture object that holds no usable DIB reads as one that cannot be locked.
            width = height = bits = 0;
            APPLETSetError(applet, APPLETERR_MEMORY);
        }
        // Name keys are never 0, so a reference of the wrong kind matches no variable.
        for (LONG i = 0; i < applet->variablecount; ++i) {
            VALUE record;
            // The record is blanked on every turn so that no name from the previous turn can match
            // if the fetch leaves it untouched.
            APPLETMakeValue(&record, 0, 0, 0);
            APPLETGetVariable(applet, &record, i);
            if (!record.name) continue;
            int ok = 1;
            // The first match wins. If a script passes one variable for both width and height, it
            // receives the width.
            if (record.name == wkey)
                ok = WriteInteger(applet, &record, i, width);
            else if (record.name == hkey)
                ok = WriteInteger(applet, &record, i, height);
            else if (record.name == bkey)
                ok = WriteInteger(applet, &record, i, bits);
            // Stops at the first variable that is not an integer. Those written on earlier turns
            // keep their new values.
            if (!ok) break;
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETClearScreen(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        // The colour argument is optional, and the saver's own colour stands in both when it is
        // absent and as the decoding default.
        const COLORREF wanted = static_cast<COLORREF>(
            frame.count == 1 ? APPLETDecodeInt(applet, &frame, 0, static_cast<LONG>(applet->savercolour))
                             : static_cast<LONG>(applet->savercolour));
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            PALSTATE palette;
            // This call fills in the palette state that UnrealizeWindowPalette needs below, so the
            // two must stay paired around the fill.
            const COLORREF colour = APPLETFixedPaletteColour(dc, &palette, wanted);
            RECT client;
            GetClientRect(hwnd, &client);
            HBRUSH brush = CreateSolidBrush(colour);
            if (brush) {
                FillRect(dc, &client, brush);
                DeleteObject(brush);
            }
            UnrealizeWindowPalette(dc, &palette);
            EndShowAnimations(hwnd, SCRANIM_CLOSEONCLEAR);
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// The rectangle (left, top, right + 1, bottom + 1) moved by the drawing offset.
static RECT InclusiveArea(const APPLET *applet, const LONG *v) {
    RECT r;
    r.left = APPLETAddOffset(v[0], applet->offsetx);
    r.top = APPLETAddOffset(v[1], applet->offsety);
    // GDI leaves out a rectangle's right and bottom edges, so the script's last pixel needs one
    // more. With offset 5, columns 10 to 19 become 15 to 25, ten pixels wide. A plain v[2] + 1
    // could overflow at the largest LONG.
    r.right = APPLETAddOffset(APPLETAddOffset(v[2], 1), applet->offsetx);
    r.bottom = APPLETAddOffset(APPLETAddOffset(v[3], 1), applet->offsety);
    return r;
}

// The first two arguments are the destination and the other four the source area. The pixels pass
// through a temporary bitmap, so source and destination may overlap.
int APPLETCopyScreenArea(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        LONG v[6];
        for (int i = 0; i < 6; ++i) v[i] = APPLETDecodeInt(applet, &frame, i, 0);
        const RECT source = InclusiveArea(applet, v + 2);
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            HBITMAP bitmap = CopyScreenToBitmap(dc, &source);
            if (bitmap) {
                // The destination takes no drawing offset, and negative values become 0. The
                // script gets BitBlt's own result, or 0 if the copy was never made.
                result = BlitBitmap(dc, bitmap, v[0] > 0 ? v[0] : 0, v[1] > 0 ? v[1] : 0);
                DeleteObject(bitmap);
            }
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETSaveScreenArea(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        LONG v[4];
        for (int i = 0; i < 4; ++i) v[i] = APPLETDecodeInt(applet, &frame, i, 0);
        const RECT area = InclusiveArea(applet, v);
        HBITMAP bitmap = 0;
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            bitmap = CopyScreenToBitmap(dc, &area);
            ReleaseDC(hwnd, dc);
        }
        // Past the budget for kept areas the copy fails as a refused bitmap does: no bitmap.
        if (bitmap) {
            const size_t bytes = BitmapBytes(bitmap);
            const size_t held = APPLETScreenAreaBytes(applet);
            // Written as a subtraction so that held + bytes cannot wrap; the first test keeps it
            // from going below zero. With a budget of 1000 and a new area of 300, 700 held bytes
            // still fit and 701 do not.
            if (bytes > appletbitmapbudget || held > appletbitmapbudget - bytes) {
                DeleteObject(bitmap);
                bitmap = 0;
            }
        }
        VALUE saved;
        // A value is pushed even when the bitmap is null, so a script's restore still finds an
        // entry for its save.
        APPLETMakeValue(&saved, VALUE_SCREENAREA, static_cast<INT_PTR>(bitmap), 0);
        // An unchanged depth is the sign that the push failed. The bitmap then still belongs to
        // this function and would leak if it were not deleted.
        const LONG depth = applet->stackdepth;
        APPLETPush(applet, &saved);
        if (applet->stackdepth == depth && bitmap) DeleteObject(bitmap);  // not kept
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// Popping hands the bitmap to this function, which deletes it whether or not a DC was available. A
// saved area can therefore be restored once.
int APPLETRestoreScreenArea(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const LONG x = APPLETDecodeInt(applet, &frame, 0, 0);
        const LONG y = APPLETDecodeInt(applet, &frame, 1, 0);
        VALUE top;
        const LONG depth = applet->stackdepth;
        APPLETPop(applet, &top);
        if (applet->stackdepth == depth) {
            // the pop recorded why
        } else if (!(top.type & VALUE_SCREENAREA)) {
            // A value of another kind is thrown away and not pushed back, so the stack is one
            // shorter after this error.
            APPLETDiscardValue(applet, &top);
            APPLETSetError(applet, APPLETERR_STACKCORRUPTED);
        } else if (top.value) {
            HBITMAP bitmap = static_cast<HBITMAP>(top.value);
            HDC dc = APPLETGetDC(hwnd);
            if (dc) {
                BlitBitmap(dc, bitmap, APPLETAddOffset(x, applet->offsetx), APPLETAddOffset(y, applet->offsety));
                ReleaseDC(hwnd, dc);
            }
            DeleteObject(bitmap);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}
