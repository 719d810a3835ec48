// Starting and finishing picture and text items.
#include <cstring>

#include "image/colour_reduction.h"
#include "image/dib.h"
#include "image/placement.h"
#include "saverfile/applet_objects.h"
#include "shell/saver_shell.h"
#include "shell/show_items.h"
#include "shell/show_timers.h"
#include "show/phases.h"

namespace {

// Items that could not start since the last one that did. When every item of the list has
// failed in a row, the show stops, as the original did on the first failure; until then it
// goes on with the next item.
LONG failures_in_row = 0;

void PostNextItem(HWND hWnd) { PostMessageA(hWnd, WM_TIMER, static_cast<WPARAM>(NEXTITEM), 0); }

// A pass of the show in which every item ended at once (a script that fails on its first line,
// sounds that do not hold) would start again at once, restarting its items thousands of times
// a second. The pass that follows a pass shorter than this waits this long instead: such a
// saver idles at the pace of the timer tick of the systems the savers were made on.
constexpr DWORD kShortestPassMs = 55;
DWORD pass_started_ms = 0;
bool passed_once = false;

void CALLBACK NextPassProc(HWND hWnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hWnd, id);
    pass_started_ms = GetTickCount();
    PostNextItem(hWnd);
}

// The header item begins every pass: on to the first item, at once or after the wait.
void BeginPass(HWND hWnd) {
    const DWORD now = GetTickCount();
    if (passed_once && now - pass_started_ms < kShortestPassMs &&
        SetTimer(hWnd, PASSTIMER, kShortestPassMs, NextPassProc))
        return;
    passed_once = true;
    pass_started_ms = now;
    PostNextItem(hWnd);
}

void CannotStart(HWND hWnd, BLOCKSET *set) {
    ++failures_in_row;
    if (failures_in_row < set->count) PostNextItem(hWnd);
    else PostMessageA(hWnd, WM_COMMAND, 1, 0);  // no handler acts on it: the show stays as it is
}

// right - left with 32-bit wrap-around (a box may span the whole 32-bit range).
int WrappedSpan(LONG from, LONG to) { return (int)((DWORD)to - (DWORD)from); }

void PutBackScreen(HWND hWnd, BLOCKSET *set) {
    HDC dc = GetDC(hWnd);
    const RECT r = set->savedrect;  // a copy: the packed record's field is not aligned
    if (set->hsaved) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, set->hsaved);
        BitBlt(dc, r.left, r.top, WrappedSpan(r.left, r.right), WrappedSpan(r.top, r.bottom), memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    } else {
        FillRect(dc, &r, set->hbackbrush);
    }
    ReleaseDC(hWnd, dc);
}

bool StartPicture(HWND hWnd, BLOCKSET *set) {
    BLOCK &block = set->block;
    BYTE palette[768];
    LONG bits = 8;
    GetDefaultPalette(palette, &bits, 6);
    HGLOBAL picture;
    if (devicebits <= 8)
        picture = (block.imag.flags & SCRIMAGE_REMAP) ? RemapDib(block.hdata, palette, bits, 0)
                                                      : DitherDib(block.hdata, palette, bits, 0);
    else
        picture = DuplicateObject(block.hdata);
    if (!picture) return false;

    LONG width = 0, height = 0;
    if (GetBitmapDimensions(picture, &width, &height, nullptr, nullptr) &&
        (width > set->screenwide || height > set->screendeep)) {
        RECT keep{0, 0, width, height};
        if (width > set->screenwide) keep.left = (width - set->screenwide) / 2, keep.right = keep.left + set->screenwide;
        if (height > set->screendeep) keep.top = (height - set->screendeep) / 2, keep.bottom = keep.top + set->screendeep;
        if (HGLOBAL cropped = CropImage(picture, &keep)) {
            GlobalFree(picture);
            picture = cropped;
        }
    }
    if (!InitImageStatus(&set->status, picture, block.imag.appeareffect, block.imag.disappeareffect, block.imag.speed,
                         block.imag.waitseconds, set->hbackbrush)) {
        GlobalFree(picture);
        return false;
    }

    if (GetBitmapDimensions(block.hdata, &width, &height, nullptr, nullptr)) {
        LONG x = 0, y = 0;
        GetImageOrigin(&x, &y, &block);
        const RECT saved{x - 1, y - 1, x + width + 1, y + height + 1};
        set->savedrect = saved;
        HDC dc = GetDC(hWnd);
        set->hsaved = CopyScreenToBitmap(dc, &saved);
        ReleaseDC(hWnd, dc);
    }
    block.effecttimer = static_cast<DWORD>(SetTimer(hWnd, EFFECTTIMER, static_cast<UINT>(81 - block.imag.speed), nullptr));
    block.secondtimer = static_cast<DWORD>(SetTimer(hWnd, SECONDTIMER, 1000, nullptr));
    block.displaytimer = block.imag.displayseconds > 1
                             ? static_cast<DWORD>(SetTimer(
                                   hWnd, DISPLAYTIMER, static_cast<UINT>(block.imag.displayseconds) * 1000u, nullptr))
                             : 0;
    return true;
}

bool StartText(HWND hWnd, BLOCKSET *set) {
    BLOCK &block = set->block;
    const SCRTEXT &text = block.text;
    HFONT font = CreateFontA(text.fontheight, 0, 0, 0, (text.flags & 0x40) ? 700 : 0, (text.flags & 0x80) ? TRUE : FALSE,
                             (text.flags & 0x100) ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, text.facename);
    if (!InitTextStatus(&set->status, font, set->hbackbrush, block.hdata, hWnd, text.layout, text.justify, text.boxwide,
                        text.boxdeep, text.margin)) {
        if (font) DeleteObject(font);
        return false;
    }
    set->status.hfont = font;
    LONG x = 0, y = 0;
    GetTextOrigin(&x, &y, &block, &set->status);
    // Layouts 1 and 3 fill a band the width of the screen, drawn from x = 0 on every tick;
    // the area saved under it starts there too, or a wide line's band would be saved (and put
    // back) off the screen.
    if (text.layout == 1 || text.layout == 3) x = 0;
    RECT saved = set->status.framerect;
    OffsetRect(&saved, x, y);
    // Grown by the margin, with the 32-bit wrap-around of rectangle arithmetic.
    if (text.layout == 1 || text.layout == 3)
        InflateRect(&saved, 0, text.margin);
    else
        InflateRect(&saved, text.margin, text.margin);
    set->savedrect = saved;
    HDC dc = GetDC(hWnd);
    set->hsaved = CopyScreenToBitmap(dc, &saved);
    ReleaseDC(hWnd, dc);
    block.effecttimer = static_cast<DWORD>(SetTimer(hWnd, EFFECTTIMER, static_cast<UINT>(81 - text.speed), nullptr));
    block.secondtimer = static_cast<DWORD>(SetTimer(hWnd, SECONDTIMER, 1000, nullptr));
    block.displaytimer =
        text.displayseconds > 0
            ? static_cast<DWORD>(SetTimer(hWnd, DISPLAYTIMER, static_cast<UINT>(text.displayseconds) * 1000u, nullptr))
            : 0;
    return true;
}

}  // namespace

void ResetItemFailures() {
    failures_in_row = 0;
    passed_once = false;
}

void ReleaseItemStatus(BLOCKSET *set) {
    if (set->status.himage) GlobalFree(set->status.himage);
    if (set->status.hfont) DeleteObject(set->status.hfont);
    set->status.himage = 0;
    set->status.hfont = 0;
    DestroyStatus(&set->status);
}

void FinishItem(HWND hWnd, BLOCKSET *set) {
    BLOCK &block = set->block;
    if ((block.type == TAG_IMAG && block.imag.disappeareffect != 3) || (block.type == TAG_TEXT && (block.text.flags & 0x200))) {
        PutBackScreen(hWnd, set);
        EndShowAnimations(hWnd, 0x10000);
    }
    block.secondtimer = KillItemTimer(hWnd, block.secondtimer);
    block.effecttimer = KillItemTimer(hWnd, block.effecttimer);
    block.displaytimer = KillItemTimer(hWnd, block.displaytimer);
    ReleaseItemStatus(set);
    ReleaseShowScript(set);
    if (set->hsaved) DeleteObject(set->hsaved);
    set->hsaved = 0;
}

void StartNextItem(HWND hWnd, BLOCKSET *set) {
    if (set->count <= 0) return;
    KillTimer(hWnd, PASSTIMER);  // a next item asked for while a pass waited: one chain of items
    set->current = set->current + 1;
    if (set->current >= set->count) set->current = 0;
    if (!GetBlock(GetDlgItem(hWnd, BLOCKLISTID), set->current, &set->block)) {
        CannotStart(hWnd, set);
        return;
    }
    bool started;
    switch (set->block.type) {
    case TAG_HEAD:
        EndShowAnimations(hWnd, 0x20000);
        BeginPass(hWnd);
        return;
    case TAG_IMAG: started = StartPicture(hWnd, set); break;
    case TAG_TEXT: started = StartText(hWnd, set); break;
    default:
        if (StartHandedItem(hWnd, set)) {
            failures_in_row = 0;
            return;
        }
        PostNextItem(hWnd);
        return;
    }
    if (started) failures_in_row = 0;
    else CannotStart(hWnd, set);
}
