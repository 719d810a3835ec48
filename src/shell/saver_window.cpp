// The full-screen saver window's procedure: the show loop. It steps through the blocks of the
// loaded saver file, one item at a time, for as long as the saver runs; all pacing is done by
// window timers and messages the window posts to itself.
#include "saverfile/block_store.h"
#include "saverfile/loader.h"
#include "saverfile/applet_objects.h"
#include "shell/saver_shell.h"
#include "shell/show_items.h"
#include "shell/show_timers.h"
#include "image/placement.h"
#include "show/phases.h"

namespace {

// Posting instead of calling lets the current handler return and release its lock first; OnTimer
// then treats the id just like that of a real timer.
void PostTimerMessage(HWND hWnd, DWORD id) { PostMessageA(hWnd, WM_TIMER, static_cast<WPARAM>(id), 0); }


// Fills the set's show state from the saver's header, then posts NEXTITEM to begin the chain of
// items. Without a header nothing is posted and no item starts.
void OnStartShow(HWND hWnd) {
    BLOCKSET *set = LockBlockSet(hWnd);
    BLOCK header;
    if (set && GetHeaderBlock(GetDlgItem(hWnd, BLOCKLISTID), set, &header)) {
        set->backcolour = header.head.backcolour;
        set->hbackbrush = CreateSolidBrush(set->backcolour);
        set->screenwide = GetSystemMetrics(SM_CXSCREEN);
        set->screendeep = GetSystemMetrics(SM_CYSCREEN);
        set->count = static_cast<LONG>(SendMessageA(GetDlgItem(hWnd, BLOCKLISTID), LB_GETCOUNT, 0, 0));
        set->applet = ShowApplet();
        set->hsaved = 0;
        // StartNextItem adds one before it fetches a block, so -1 makes block 0 the first.
        set->current = -1;
        // The first NEXTITEM runs FinishItem before any item has started; zeroed handles leave it
        // nothing to free.
        std::memset(&set->block, 0, sizeof set->block);
        std::memset(&set->status, 0, sizeof set->status);
        ClearShowApplet();
        ResetItemFailures();
        PostTimerMessage(hWnd, NEXTITEM);
    }
    // Outside the branch above, because the lock may have succeeded while the header was not
    // found.
    if (set) UnlockBlockSet(hWnd);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
}

// Draws one step of the current item's effect. The origin is worked out again on each tick and
// handed to the drawing code through the status.
void OnEffectTick(HWND hWnd, BLOCKSET *set) {
    BLOCK &block = set->block;
    STATUS &status = set->status;
    if (block.type == TAG_IMAG) {
        HDC dc = GetDC(hWnd);
        LONG x = 0, y = 0;
        // Placed by the size of the picture shown: a picture cropped to the screen sits where
        // the screen holds it, not where its uncropped size would push it (off the screen).
        // The working copy owns no handle, so it can name the prepared picture for the call.
        HGLOBAL own = block.hdata;
        block.hdata = status.himage;
        GetImageOrigin(&x, &y, &block);
        block.hdata = own;
        status.x = x;
        status.y = y;
        HandleOnceCell(hWnd, dc, &status);
        ReleaseDC(hWnd, dc);
    } else if (block.type == TAG_TEXT) {
        HDC dc = GetDC(hWnd);
        LONG x = 0, y = 0;
        GetTextOrigin(&x, &y, &block, &status);
        HGDIOBJ old = SelectObject(dc, status.hfont);
        LONG layout = block.text.layout;
        const RECT textrect = status.textrect;  // a copy: the packed field is not aligned
        status.height = RectDepth(&textrect);
        status.width = block.text.boxwide;
        // These layouts draw a band across the whole screen: on a 640-wide screen a 300-wide box
        // gives x 0 and width 640. StartText saves the area under the same band, so the two must
        // agree.
        if (layout == 1 || layout == 3) {
            status.width = set->screenwide;
            x = 0;
        } else if (layout == 4) {
            status.height = block.text.boxdeep;
        }
        status.x = x;
        status.y = y;
        HandleOnceTextCell(hWnd, dc, &status, &block.text);
        SelectObject(dc, old);
        ReleaseDC(hWnd, dc);
    }
}

// Routes real and posted timer messages. Item timers are matched against the ids stored in the
// current block, not against constants.
void OnTimer(HWND hWnd, WPARAM wParam) {
    BLOCKSET *set = LockBlockSet(hWnd);
    if (!set) return;
    DWORD id = static_cast<DWORD>(wParam);
    BLOCK &block = set->block;
    bool item = block.type == TAG_IMAG || block.type == TAG_TEXT;
    if (id == ANIMTIMER) {
        PostTimerMessage(hWnd, NEXTITEM);
        KillTimer(hWnd, ANIMTIMER);
    } else if (id == block.effecttimer) {
        OnEffectTick(hWnd, set);
    } else if (id == block.secondtimer) {
        if (block.type == TAG_IMAG && set->status.phase == 2 && set->status.countdown > 0) --set->status.countdown;
    } else if (id == block.displaytimer) {
        if (item) {
            // The timer repeats, so it is killed before the next item is asked for; otherwise it
            // could ask again.
            block.displaytimer = KillItemTimer(hWnd, block.displaytimer);
            PostTimerMessage(hWnd, NEXTITEM);
        }
    } else if (id == ENDOFCYCLE) {
        if (block.type == TAG_IMAG) {
            // With displayseconds 1 StartPicture sets no display timer and stores 0, so this posts
            // id 0, which matches block.displaytimer and moves the show on. Text does the same at
            // 0 seconds.
            if (block.imag.displayseconds == 1) PostTimerMessage(hWnd, block.displaytimer);
            DestroyStatus(&set->status);
            set->status.running = 0xFFFF;
        } else if (block.type == TAG_TEXT) {
            if (block.text.displayseconds == 0) PostTimerMessage(hWnd, block.displaytimer);
            DestroyStatus(&set->status);
        }
    } else if (id == NEXTITEM) {
        // Must come first: it restores the screen and kills timers from the current block, which
        // StartNextItem overwrites.
        FinishItem(hWnd, set);
        StartNextItem(hWnd, set);
    } else {
        UnlockBlockSet(hWnd);
        DefScreenSaverProc(hWnd, WM_TIMER, wParam, 0);
        return;
    }
    UnlockBlockSet(hWnd);
}

// Stops everything that still uses the set before freeing its blocks, and frees the set's own
// memory last.
void OnDestroy(HWND hWnd) {
    if (BLOCKSET *set = LockBlockSet(hWnd)) {
        StopShowSound(hWnd);
        set->block.secondtimer = KillItemTimer(hWnd, set->block.secondtimer);
        set->block.effecttimer = KillItemTimer(hWnd, set->block.effecttimer);
        set->block.displaytimer = KillItemTimer(hWnd, set->block.displaytimer);
        ReleaseItemStatus(set);
        ReleaseShowScript(set);
        if (set->hsaved) DeleteObject(set->hsaved);
        set->hsaved = 0;
        UnlockBlockSet(hWnd);
    }
    if (BLOCKSET *set = LockBlockSet(hWnd)) {
        // Read before FreeBlocks clears the set, or the handle would be lost.
        HBRUSH brush = set->hbackbrush;
        FreeBlocks(hWnd, set);
        UnlockBlockSet(hWnd);
        // The brush is the window's; FreeBlocks clears the set, not the objects it names.
        if (brush) DeleteObject(brush);
    }
    HGLOBAL handle = static_cast<HGLOBAL>(GetWindowLongA(hWnd, GWL_USERDATA));
    if (handle) GlobalFree(handle);
    SetWindowLongA(hWnd, GWL_USERDATA, 0);
    MSG msg;
    // Discards mouse input, then key input, still queued for the dying window.
    while (PeekMessageA(&msg, hWnd, WM_MOUSEFIRST, 0x209, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, hWnd, WM_KEYFIRST, 0x108, PM_REMOVE)) {
    }
    SystemParametersInfoA(SPI_SCREENSAVERRUNNING, FALSE, nullptr, 0);
}

}  // namespace

// Sound messages are handled first. Cases that break go on to DefScreenSaverProc; those that
// return keep the message from it.
LRESULT CALLBACK ScreenSaverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ShowSoundHook(hWnd, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_CREATE:
        SystemParametersInfoA(SPI_SCREENSAVERRUNNING, TRUE, nullptr, 0);
        break;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_ERASEBKGND:
        if (BLOCKSET *set = LockBlockSet(hWnd)) {
            RECT client;
            GetClientRect(hWnd, &client);
            FillRect(static_cast<HDC>(wParam), &client, set->hbackbrush);
            UnlockBlockSet(hWnd);
        }
        // Nonzero reports the background as erased, even when there is no set to paint from.
        return 1;
    case STARTSHOW:
        OnStartShow(hWnd);
        return 0;
    case WM_TIMER:
        OnTimer(hWnd, wParam);
        return 0;
    case SCRIPTSTEP:
        RunShowScriptStep(hWnd);
        return 0;
    case WM_DESTROY:
        OnDestroy(hWnd);
        break;
    default: break;
    }
    return DefScreenSaverProc(hWnd, message, wParam, lParam);
}
