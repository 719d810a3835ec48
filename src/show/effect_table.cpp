// The effect table, the drawing conventions all effects share, and the effects None, No Clear
// and Random Effect.
#include "image/dib.h"
#include "show/effect_common.h"
#include "show/random.h"

// ---- Shared drawing conventions ----

int BeginPictureDraw(STATUS *status) {
    int saved = SaveDC(status->hdc);
    // The negated origin shifts drawing by the picture's position: with x = 100, logical 0 lands
    // on device column 100. Every call needs its EndPictureDraw with the returned value, or the
    // shift stays in the device context.
    SetWindowOrgEx(status->hdc, -status->x, -status->y, nullptr);
    return saved;
}

void EndPictureDraw(STATUS *status, int saved) { RestoreDC(status->hdc, saved); }

void DeleteDeviceBitmap(STATUS *status) {
    if (status->hbitmap) DeleteObject(status->hbitmap);
    // Clearing the field makes a repeated call do nothing, which matters because both the setups
    // and the closes come through here.
    status->hbitmap = 0;
}

// The size is written as soon as the picture is locked, so it can change even when making the
// bitmap then fails. If the lock fails, width and height stay untouched.
WORD MakeDeviceBitmap(STATUS *status, LONG *width, LONG *height) {
    DeleteDeviceBitmap(status);
    BITMAPINFOHEADER *dib = LockDib(status->himage);
    if (dib == nullptr) return EFFECT_FAILED;
    *width = dib->biWidth;
    *height = dib->biHeight;
    status->hbitmap =
        CreateDIBitmap(status->hdc, dib, CBM_INIT, DibPixels(dib), (const BITMAPINFO *)dib, DIB_RGB_COLORS);
    GlobalUnlock(status->himage);
    return status->hbitmap ? EFFECT_DONE : EFFECT_FAILED;
}

int GetPictureSize(STATUS *status, LONG *width, LONG *height) {
    return GetBitmapDimensions(status->himage, width, height, nullptr, nullptr);
}

// On failure no device context is left behind, so callers return without closing. A bitmap can be
// selected into only one device context at a time, so each successful open must be closed before
// the next.
int OpenPictureDC(STATUS *status, PICTUREDC *picture) {
    picture->hdc = CreateCompatibleDC(status->hdc);
    picture->hold = 0;
    if (picture->hdc == 0) return 0;
    picture->hold = status->hbitmap ? SelectObject(picture->hdc, status->hbitmap) : 0;
    if (picture->hold == 0 || picture->hold == HGDI_ERROR) {
        DeleteDC(picture->hdc);
        picture->hdc = 0;
        return 0;
    }
    return 1;
}

void ClosePictureDC(PICTUREDC *picture) {
    if (picture->hdc == 0) return;
    // Putting the old object back releases the picture's bitmap, which could not be deleted while
    // still selected.
    SelectObject(picture->hdc, picture->hold);
    DeleteDC(picture->hdc);
    picture->hdc = 0;
}

void ErasePicture(STATUS *status, int left, int top, int right, int bottom) {
    // Right and bottom are exclusive, as in FillRect. An empty area, such as the 0 by 0 size
    // before any setup, draws nothing.
    if (left >= right || top >= bottom) return;
    RECT rc{left, top, right, bottom};
    FillRect(status->hdc, &rc, status->hbackbrush);
}

WORD DrawWholePicture(STATUS *status, LONG width, LONG height) {
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    CopyPicture(status, &picture, 0, 0, width, height, 0, 0);
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return EFFECT_DONE;
}

// Only reads the countdown, which must be lowered elsewhere; a result of 0 means the phase goes
// on.
WORD WaitCountdown(STATUS *status) { return status->countdown == 0 ? EFFECT_DONE : 0; }

// ---- None (0): everything in one tick ----

static LONG nonewide, nonedeep;

WORD SetupNone(STATUS *status) {
    LONG w = 0, h = 0;
    WORD result = MakeDeviceBitmap(status, &w, &h);
    // Local sizes keep the remembered ones intact when the setup fails.
    if (result == EFFECT_DONE) nonewide = w, nonedeep = h;
    return result;
}

WORD AppearNone(STATUS *status) { return DrawWholePicture(status, nonewide, nonedeep); }

WORD WaitNone(STATUS *status) { return WaitCountdown(status); }

// Erases the size None's own most recent setup remembered, whichever effect brought the
// picture on (nothing before any setup of None).
WORD DisappearNone(STATUS *status) {
    int saved = BeginPictureDraw(status);
    ErasePicture(status, 0, 0, nonewide, nonedeep);
    EndPictureDraw(status, saved);
    return EFFECT_DONE;
}

WORD CloseNone(STATUS *status) {
    DeleteDeviceBitmap(status);
    return EFFECT_DONE;
}

// ---- No Clear (3): as None, but the picture stays ----

static LONG nclearwide, ncleardeep;

WORD SetupNclear(STATUS *status) {
    LONG w = 0, h = 0;
    WORD result = MakeDeviceBitmap(status, &w, &h);
    if (result == EFFECT_DONE) nclearwide = w, ncleardeep = h;
    return result;
}

WORD AppearNclear(STATUS *status) { return DrawWholePicture(status, nclearwide, ncleardeep); }
WORD WaitNclear(STATUS *status) { return WaitCountdown(status); }
WORD DisappearNclear(STATUS *) { return EFFECT_DONE; }
WORD CloseNclear(STATUS *status) {
    DeleteDeviceBitmap(status);
    return EFFECT_DONE;
}

// ---- Random Effect (6): another effect picked at random ----

static LONG current;

// Picks an index other than `current` whose record allows it for bringing on (appear) or
// taking off; the draw is uniform over all twelve indexes before the conditions apply.
static void PickEffect(int appear) {
    // Redraws until an index fits. This ends because the table allows nine effects for appearing
    // and seven for disappearing, so excluding the current one still leaves candidates. Random
    // Effect has 0 in both columns; otherwise it could pick itself and call itself without end.
    for (;;) {
        LONG i = GetRandom() % MAXEFFECT;
        if (i == current) continue;
        if (appear ? effect[i].randomappear : effect[i].randomdisappear) {
            current = i;
            return;
        }
    }
}

WORD SetupRandom(STATUS *status) {
    PickEffect(1);
    return effect[current].setup(status);
}

WORD AppearRandom(STATUS *status) { return effect[current].appear(status); }

WORD WaitRandom(STATUS *status) {
    WORD result = effect[current].wait(status);
    // The switch happens as the wait ends, so the picture is taken off by a different effect from
    // the one that brought it on. That effect's setup never ran for this picture, which is why
    // DisappearTile, for one, builds its own list when it finds none.
    if (result == EFFECT_DONE) PickEffect(0);
    return result;
}

WORD DisappearRandom(STATUS *status) { return effect[current].disappear(status); }
// Closes the effect picked for taking off once the wait is over. The bitmap lives in the STATUS,
// so CloseTile can delete one that SetupPlummet made.
WORD CloseRandom(STATUS *status) { return effect[current].close(status); }

LONG CurrentRandomEffect(void) { return current; }

void ResetEffects(void) {
    nonewide = nonedeep = 0;
    nclearwide = ncleardeep = 0;
    // Index 0 is None, which is never picked, so the first pick after a reset can be any of the
    // nine appearing effects.
    current = 0;
    ResetLineEffects();
    ResetCellEffects();
}

// ---- The table ----

#define EFFECT_ROW(name, text, in, out) \
    { Setup##name, Appear##name, Wait##name, Disappear##name, Close##name, text, in, out }

// The position of a row is the effect's number, so Tile must stay at index 8. The last two columns
// are what PickEffect tests: Chaos and Order, with 1 and 0, can be drawn to bring a picture on but
// not to take it off.
const EFFECT effect[MAXEFFECT] = {
    EFFECT_ROW(None, "None", 0, 0),
    EFFECT_ROW(Scramble, "Chaos and Order", 1, 0),
    EFFECT_ROW(Hsplit, "Horizontal Split", 1, 1),
    EFFECT_ROW(Nclear, "No Clear", 0, 0),
    EFFECT_ROW(Plummet, "Plummet", 1, 1),
    EFFECT_ROW(Fourway, "Quadrants", 1, 0),
    EFFECT_ROW(Random, "Random Effect", 0, 0),
    EFFECT_ROW(Sandblast, "Sandstorm", 1, 1),
    EFFECT_ROW(Tile, "Tile", 1, 1),
    EFFECT_ROW(Vsplit, "Vertical Split", 1, 1),
    EFFECT_ROW(Wleft, "Wipe in from Left", 1, 1),
    EFFECT_ROW(Wright, "Wipe in from Right", 1, 1),
};
