// The STATUS of a picture item: initialisation, the phases of its cycle, one tick through the
// effect table, and releasing what the record owns.
#include <cstdlib>
#include <cstring>

#include "image/dib.h"
#include "show/effects.h"
#include "show/phases.h"

// Runs a picture item through setup, appear, wait and disappear, doing one effect operation per
// HandleOnceCell call. InitImageStatus must fill the record first; after that `running` tells
// whether a cycle is under way and `phase` picks the operation called from the effect table. An
// operation that returns EFFECT_DONE moves the phase on, and the end of a cycle is posted to the
// window as a timer message. DestroyStatus frees what the record gathered.
int InitImageStatus(STATUS *status, HGLOBAL himage, LONG appeareffect, LONG disappeareffect, LONG speed,
                    LONG waitseconds, HBRUSH hbackbrush) {
    // Zeroing also puts `phase` at PHASE_SETUP and leaves null handles that DestroyStatus can
    // skip.
    std::memset(status, 0, sizeof(*status));
    status->himage = himage;
    status->appeareffect = appeareffect;
    status->disappeareffect = disappeareffect;
    status->speed = speed;
    status->waitseconds = waitseconds;
    status->hbackbrush = hbackbrush;
    status->running = NOCYCLE;
    LONG width = 0, height = 0, bits = 0;
    int ok = GetBitmapDimensions(himage, &width, &height, &bits, status->palette);
    status->width = width;
    status->height = height;
    status->bits = bits;
    return ok;
}

int GetImage(HWND, STATUS *status) { return status->himage != 0 ? 1 : 0; }

void ChangePhase(STATUS *status) {
    switch (status->phase) {
        case PHASE_SETUP:
            status->phase = PHASE_APPEAR;
            break;
        case PHASE_APPEAR:
            status->phase = PHASE_WAIT;
            // The wait operations return 0 until this count reaches 0, so it has to be loaded on
            // entry to the phase.
            status->countdown = status->waitseconds;
            break;
        case PHASE_WAIT:
            status->phase = PHASE_DISAPPEAR;
            break;
        default:
            status->phase = PHASE_SETUP;
            break;
    }
}

// Entries of the record's palette to realise: 2^bits, or more than a palette holds for the
// direct-colour depths (nothing is realised then).
static int PaletteCount(const STATUS *status) {
    if (status->bits < 0) return 0;
    // 4 bits give 16 entries and 8 give 256; 24 gives 257, one past a full palette.
    return status->bits <= 8 ? 1 << status->bits : 257;
}

static void PostEndOfCycle(HWND hwnd) { PostMessageA(hwnd, WM_TIMER, (WPARAM)ENDOFCYCLEID, 0); }

void HandleOnceCell(HWND hwnd, HDC hdc, STATUS *status) {
    // Both numbers index the effect table below, so a bad one ends the tick with nothing drawn or
    // posted.
    if (status->appeareffect < 0 || status->appeareffect >= MAXEFFECT || status->disappeareffect < 0 ||
        status->disappeareffect >= MAXEFFECT)
        return;
    PALSTATE palstate;
    if (status->running == NOCYCLE) {
        if (GetImage(hwnd, status)) {
            status->running = status->appeareffect;
            status->hdc = hdc;
            status->hwnd = hwnd;
            RealizeWindowPalette(hdc, &palstate, status->palette, PaletteCount(status));
            WORD result = effect[status->appeareffect].setup(status);
            UnrealizeWindowPalette(hdc, &palstate);
            if (result & EFFECT_FAILED) {
                status->running = NOCYCLE;
                PostEndOfCycle(hwnd);
            }
        }
        ChangePhase(status);
        return;
    }
    status->hdc = hdc;
    status->hwnd = hwnd;
    RealizeWindowPalette(hdc, &palstate, status->palette, PaletteCount(status));
    WORD result = 0;
    switch (status->phase) {
        case PHASE_APPEAR:
            result = effect[status->appeareffect].appear(status);
            break;
        case PHASE_WAIT:
            result = effect[status->appeareffect].wait(status);
            break;
        case PHASE_DISAPPEAR:
            result = effect[status->disappeareffect].disappear(status);
            // The disappear effect closes the cycle, though the appear effect set it up; the two
            // may differ.
            if (result & EFFECT_DONE) effect[status->disappeareffect].close(status);
            break;
        default:
            break;
    }
    UnrealizeWindowPalette(hdc, &palstate);
    // This must precede the test below: a finished disappear wraps the phase to PHASE_SETUP, which
    // marks the cycle's end.
    if (result & EFFECT_DONE) ChangePhase(status);
    if ((result & EFFECT_FAILED) || status->phase == PHASE_SETUP) {
        status->running = NOCYCLE;
        PostEndOfCycle(hwnd);
    }
}

int DestroyStatus(STATUS *status) {
    if (status->hbitmap) DeleteObject(status->hbitmap);
    std::free(status->cells);
    std::free(status->cellorder);
    if (status->htext) GlobalFree(status->htext);
    // Cleared so that a second call frees nothing twice. `himage`, `hbackbrush` and `hfont` are
    // not released here.
    status->hbitmap = 0;
    status->cells = nullptr;
    status->cellorder = nullptr;
    status->htext = 0;
    return 1;
}
