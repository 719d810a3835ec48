// The line effects: the wipes and splits, which move the part already on screen by one column
// or row per step and add one new line from the device bitmap, and Quadrants.
//
// A tick's steps are made as one move of the band by all of them and one draw of the new lines
// when that gives the same pixels: when every screen pixel the steps read lies inside the
// destination's clip (see WholeBand). A clip that cuts that part keeps out pixels the later
// steps would read, so there the steps are made one by one.
#include "show/effect_common.h"

#define LINESTEPS 6  // columns per tick: the wipes and Horizontal Split
#define ROWSTEPS 5   // rows per tick: Vertical Split
#define GROWSTEPS 2  // growth increments per tick: Quadrants

// Private state, one set per effect for the whole program.
static LONG wrightwide, wrightdeep;
static DWORD wrightstep;
static LONG wleftwide, wleftdeep;
static DWORD wleftstep;
static LONG hsplitwide, hsplitdeep;
static DWORD hsplitstep;
static LONG vsplitwide, vsplitdeep;
static DWORD vsplitstep;
static LONG fourwide, fourdeep;
static DWORD fourstep, foursteps;
static double fourdx, fourdy, fourox, fouroy;

void ResetLineEffects(void) {
    wrightwide = wrightdeep = wleftwide = wleftdeep = hsplitwide = hsplitdeep = vsplitwide = vsplitdeep = 0;
    wrightstep = wleftstep = hsplitstep = vsplitstep = 0;
    fourwide = fourdeep = 0;
    fourstep = foursteps = 0;
    fourdx = fourdy = fourox = fouroy = 0;
}

// A step counter compared with W - 1 or H - 1 as the original's unsigned arithmetic does.
static bool Reached(DWORD p, LONG size) { return p >= (DWORD)(size - 1); }

// A wait that resets the effect's step counter when it completes.
static WORD WaitAndReset(STATUS *status, DWORD *step) {
    if (status->countdown != 0) return 0;
    *step = 0;
    return EFFECT_DONE;
}

static WORD CloseAndReset(STATUS *status, DWORD *step) {
    DeleteDeviceBitmap(status);
    *step = 0;
    return EFFECT_DONE;
}

// The number of steps a tick makes from `step`: `most`, or fewer before `end`.
static DWORD TickSteps(DWORD step, DWORD end, DWORD most) { return step >= end ? 0 : (end - step < most ? end - step : most); }

// True when a tick's steps, whose moves read the screen only in columns (or rows, `rows`)
// [from, to) of the picture, may be made as one move and one draw: the destination's clip is
// one rectangle holding those lines, the display maps no palette, and (`picture`) the device
// bitmap holds the whole W by H picture, so that every copy from it reads pixels. A move along
// one axis never mixes lines across it, so the clip's extent across it does not matter: a line
// outside it keeps its pixels either way.
static bool WholeBand(STATUS *status, LONG W, LONG H, bool rows, LONG from, LONG to, bool picture) {
    if (W <= 0 || H <= 0 || (GetDeviceCaps(status->hdc, RASTERCAPS) & RC_PALETTE)) return false;
    RECT clip;
    if (GetClipBox(status->hdc, &clip) != SIMPLEREGION) return false;
    if (rows ? (from < clip.top || to > clip.bottom) : (from < clip.left || to > clip.right)) return false;
    if (!picture) return true;
    BITMAP bm{};
    return status->hbitmap && GetObjectA(status->hbitmap, sizeof(bm), &bm) && bm.bmWidth >= W && bm.bmHeight >= H;
}

// ---- Wipe in from Right (11) ----

WORD SetupWright(STATUS *status) {
    wrightstep = 0;
    return MakeDeviceBitmap(status, &wrightwide, &wrightdeep);
}

WORD AppearWright(STATUS *status) {
    LONG W = wrightwide, H = wrightdeep;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(wrightstep, (DWORD)W, LINESTEPS), end = wrightstep + n;
    const LONG p0 = (LONG)wrightstep, k = (LONG)n;
    // The band moves left by n and the n new columns come in at the right edge.
    if (n > 1 && WholeBand(status, W, H, false, W - p0 - k, W, true)) {
        MoveScreen(status, W - p0 - k, 0, p0, H, W - p0, 0);
        CopyPicture(status, &picture, W - k, 0, k, H, p0, 0);
        wrightstep = end;
    }
    for (; wrightstep < end; wrightstep++) {
        LONG p = (LONG)wrightstep;
        MoveScreen(status, W - p - 1, 0, p, H, W - p, 0);
        CopyPicture(status, &picture, W - 1, 0, 1, H, p, 0);
    }
    WORD result = 0;
    if (Reached(wrightstep, W)) {
        CopyPicture(status, &picture, 0, 0, W, H, 0, 0);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return result;
}

WORD WaitWright(STATUS *status) { return WaitAndReset(status, &wrightstep); }

WORD DisappearWright(STATUS *status) {
    if (!GetPictureSize(status, &wrightwide, &wrightdeep)) return EFFECT_FAILED;
    LONG W = wrightwide, H = wrightdeep;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(wrightstep, (DWORD)W, LINESTEPS), end = wrightstep + n;
    const LONG p0 = (LONG)wrightstep, k = (LONG)n;
    if (n > 1 && WholeBand(status, W, H, false, 1, W - p0 + 1, false)) {
        MoveScreen(status, 0, 0, W - p0 - k + 1, H, k, 0);
        ErasePicture(status, W - p0 - k + 1, 0, W - p0 + 1, H);
        wrightstep = end;
    }
    for (; wrightstep < end; wrightstep++) {
        LONG p = (LONG)wrightstep;
        MoveScreen(status, 0, 0, W - p, H, 1, 0);
        ErasePicture(status, W - p, 0, W - p + 1, H);
    }
    WORD result = 0;
    if (Reached(wrightstep, W)) {
        ErasePicture(status, 0, 0, 1, H);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    return result;
}

WORD CloseWright(STATUS *status) { return CloseAndReset(status, &wrightstep); }

// ---- Wipe in from Left (10) ----
// The picture runs one column right of its place until the final whole draw; the disappear
// touches column W, inside the one-pixel border the show loop saves around a picture.

WORD SetupWleft(STATUS *status) {
    wleftstep = 0;
    return MakeDeviceBitmap(status, &wleftwide, &wleftdeep);
}

WORD AppearWleft(STATUS *status) {
    LONG W = wleftwide, H = wleftdeep;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(wleftstep, (DWORD)W, LINESTEPS), end = wleftstep + n;
    const LONG p0 = (LONG)wleftstep, k = (LONG)n;
    if (n > 1 && WholeBand(status, W, H, false, 0, p0 + k, true)) {
        MoveScreen(status, k + 1, 0, p0, H, 1, 0);
        CopyPicture(status, &picture, 1, 0, k, H, W - p0 - k, 0);
        wleftstep = end;
    }
    for (; wleftstep < end; wleftstep++) {
        LONG p = (LONG)wleftstep;
        MoveScreen(status, 1, 0, p + 1, H, 0, 0);
        CopyPicture(status, &picture, 1, 0, 1, H, W - 1 - p, 0);
    }
    WORD result = 0;
    if (Reached(wleftstep, W)) {
        CopyPicture(status, &picture, 0, 0, W, H, 0, 0);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return result;
}

WORD WaitWleft(STATUS *status) { return WaitAndReset(status, &wleftstep); }

WORD DisappearWleft(STATUS *status) {
    if (!GetPictureSize(status, &wleftwide, &wleftdeep)) return EFFECT_FAILED;
    LONG W = wleftwide, H = wleftdeep;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(wleftstep, (DWORD)W, LINESTEPS), end = wleftstep + n;
    const LONG p0 = (LONG)wleftstep, k = (LONG)n;
    if (n > 1 && WholeBand(status, W, H, false, p0, W, false)) {
        MoveScreen(status, p0 + k, 0, W + 1 - p0 - k, H, p0, 0);
        ErasePicture(status, p0 - 1, 0, p0 + k, H);
        wleftstep = end;
    }
    for (; wleftstep < end; wleftstep++) {
        LONG p = (LONG)wleftstep;
        MoveScreen(status, p + 1, 0, W - p, H, p, 0);
        ErasePicture(status, p - 1, 0, p + 1, H);
    }
    WORD result = 0;
    if (Reached(wleftstep, W)) {
        ErasePicture(status, W, 0, W + 1, H);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    return result;
}

WORD CloseWleft(STATUS *status) { return CloseAndReset(status, &wleftstep); }

// ---- Horizontal Split (2): the top band enters from the right, the bottom from the left ----

WORD SetupHsplit(STATUS *status) {
    hsplitstep = 0;
    return MakeDeviceBitmap(status, &hsplitwide, &hsplitdeep);
}

WORD AppearHsplit(STATUS *status) {
    LONG W = hsplitwide, H = hsplitdeep, H2 = H / 2;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(hsplitstep, (DWORD)W, LINESTEPS), end = hsplitstep + n;
    const LONG p0 = (LONG)hsplitstep, k = (LONG)n;
    // The top band as the wipe from the right; the bottom one moves right, its new columns
    // coming in at the left edge.
    if (n > 1 && WholeBand(status, W, H, false, 0, W, true)) {
        MoveScreen(status, W - p0 - k, 0, p0, H2, W - p0, 0);
        CopyPicture(status, &picture, W - k, 0, k, H2, p0, 0);
        MoveScreen(status, k, H2, p0, H2, 0, H2);
        CopyPicture(status, &picture, 0, H2, k, H2, W - p0 - k, H2);
        hsplitstep = end;
    }
    for (; hsplitstep < end; hsplitstep++) {
        LONG p = (LONG)hsplitstep;
        MoveScreen(status, W - p - 1, 0, p, H2, W - p, 0);
        CopyPicture(status, &picture, W - 1, 0, 1, H2, p, 0);
        MoveScreen(status, 1, H2, p, H2, 0, H2);
        CopyPicture(status, &picture, 0, H2, 1, H2, W - 1 - p, H2);
    }
    WORD result = 0;
    if (Reached(hsplitstep, W)) {
        CopyPicture(status, &picture, 0, 0, W, H, 0, 0);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return result;
}

WORD WaitHsplit(STATUS *status) { return WaitAndReset(status, &hsplitstep); }

WORD DisappearHsplit(STATUS *status) {
    if (!GetPictureSize(status, &hsplitwide, &hsplitdeep)) return EFFECT_FAILED;
    LONG W = hsplitwide, H = hsplitdeep, H2 = H / 2;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(hsplitstep, (DWORD)W, LINESTEPS), end = hsplitstep + n;
    const LONG p0 = (LONG)hsplitstep, k = (LONG)n;
    // The top band's moves stop a column short of the erased one, so the column beside the
    // erased ones ends with what column W - p0 - 1 held before the tick.
    if (n > 1 && WholeBand(status, W, H, false, p0 < 1 ? p0 : 1, W, false)) {
        MoveScreen(status, 0, 0, W - p0 - k, H2, k, 0);
        MoveScreen(status, W - p0 - k, 0, 1, H2, W - p0 - 1, 0);
        ErasePicture(status, W - p0 - k + 1, 0, W - p0 + 1, H2);
        MoveScreen(status, p0 + k, H2, W - p0 - k, H2, p0, H2);
        ErasePicture(status, p0 - 1, H2, p0 + k, H);
        hsplitstep = end;
    }
    for (; hsplitstep < end; hsplitstep++) {
        LONG p = (LONG)hsplitstep;
        MoveScreen(status, 0, 0, W - p - 1, H2, 1, 0);
        ErasePicture(status, W - p, 0, W - p + 1, H2);
        MoveScreen(status, p + 1, H2, W - 1 - p, H2, p, H2);
        ErasePicture(status, p - 1, H2, p + 1, H);
    }
    WORD result = 0;
    if (Reached(hsplitstep, W)) {
        ErasePicture(status, 0, 0, 1, H2);
        ErasePicture(status, W, H2, W + 1, H);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    return result;
}

WORD CloseHsplit(STATUS *status) { return CloseAndReset(status, &hsplitstep); }

// ---- Vertical Split (9): the left band rises from the bottom, the right descends ----

WORD SetupVsplit(STATUS *status) {
    vsplitstep = 0;
    return MakeDeviceBitmap(status, &vsplitwide, &vsplitdeep);
}

WORD AppearVsplit(STATUS *status) {
    LONG W = vsplitwide, H = vsplitdeep, W2 = W / 2;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(vsplitstep, (DWORD)(H - 1), ROWSTEPS), end = vsplitstep + n;
    const LONG p0 = (LONG)vsplitstep, k = (LONG)n, z = p0 == 0;
    // Each band moves by n rows; a new row shows at the edge and one row in. The first step
    // of all moves nothing, so its row is drawn over by the next one.
    if (n > 1 && WholeBand(status, W, H, true, 0, H, true)) {
        if (p0 > 1) MoveScreen(status, 0, H - p0 - k, W2, p0 - 1, 0, H - p0);
        CopyPicture(status, &picture, 0, H - k - 1 + z, W2, k - z, 0, p0 + z);
        CopyPicture(status, &picture, 0, H - 1, W2, 1, 0, p0 + k - 1);
        if (p0 > 1) MoveScreen(status, W2, k + 1, W2, p0 - 1, W2, 1);
        CopyPicture(status, &picture, W2, 1, W2, k - z, W2, H - p0 - k);
        CopyPicture(status, &picture, W2, 0, W2, 1, W2, H - p0 - k);
        vsplitstep = end;
    }
    for (; vsplitstep < end; vsplitstep++) {
        LONG p = (LONG)vsplitstep;
        // Each new row is drawn before the move, so it shows at the edge and one row in.
        CopyPicture(status, &picture, 0, H - 1, W2, 1, 0, p);
        MoveScreen(status, 0, H - p - 1, W2, p, 0, H - p);
        CopyPicture(status, &picture, W2, 0, W2, 1, W2, H - 1 - p);
        MoveScreen(status, W2, 1, W2, p, W2, 0);
    }
    WORD result = 0;
    if (Reached(vsplitstep, H)) {
        CopyPicture(status, &picture, 0, 0, W, H, 0, 0);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return result;
}

WORD WaitVsplit(STATUS *status) { return WaitAndReset(status, &vsplitstep); }

WORD DisappearVsplit(STATUS *status) {
    if (!GetPictureSize(status, &vsplitwide, &vsplitdeep)) return EFFECT_FAILED;
    LONG W = vsplitwide, H = vsplitdeep, W2 = W / 2;
    int saved = BeginPictureDraw(status);
    const DWORD n = TickSteps(vsplitstep, (DWORD)H, ROWSTEPS), end = vsplitstep + n;
    const LONG p0 = (LONG)vsplitstep, k = (LONG)n;
    if (n > 1 && WholeBand(status, W, H, true, p0 < 1 ? p0 : 1, p0 < 1 ? H + 1 : H, false)) {
        MoveScreen(status, 0, p0 + k + 1, W2, H - p0 - k, 0, p0 + 1);
        ErasePicture(status, 0, p0 - 1, W2, p0 + k + 1);
        MoveScreen(status, W2, 0, W2 + 1, H - p0 - k, W2, k);
        ErasePicture(status, W2, H - p0 - k, W + 1, H - p0 + 1);
        vsplitstep = end;
    }
    for (; vsplitstep < end; vsplitstep++) {
        LONG p = (LONG)vsplitstep;
        MoveScreen(status, 0, p + 1, W2, H - p, 0, p);
        ErasePicture(status, 0, p - 1, W2, p + 2);
        MoveScreen(status, W2, 0, W2 + 1, H - p, W2, 1);
        ErasePicture(status, W2, H - p - 1, W + 1, H - p + 1);
    }
    WORD result = Reached(vsplitstep, H) ? EFFECT_DONE : 0;
    EndPictureDraw(status, saved);
    return result;
}

WORD CloseVsplit(STATUS *status) { return CloseAndReset(status, &vsplitstep); }

// ---- Quadrants (5): the four corners grow out of the centre ----

// S, dx and dy for a W by H picture. A picture below 2 pixels on both sides has no steps;
// its increments stay 0 and its appear draws the whole picture at once.
static void FourwaySteps(LONG W, LONG H) {
    foursteps = (DWORD)(W > H ? W / 2 : H / 2);
    fourdx = foursteps ? (W * 0.5) / foursteps : 0.0;
    fourdy = foursteps ? (H * 0.5) / foursteps : 0.0;
}

WORD SetupFourway(STATUS *status) {
    fourstep = 0;
    WORD result = MakeDeviceBitmap(status, &fourwide, &fourdeep);
    if (result != EFFECT_DONE) return result;
    FourwaySteps(fourwide, fourdeep);
    fourox = fouroy = 0;
    return result;
}

// True when the four copies of a step at extent ix by iy all read inside the device bitmap:
// then they write every pixel of a step at a smaller extent, which need not be drawn first.
static bool FourwayReadsInside(STATUS *status, LONG cx, LONG cy, int ix, int iy, int jx, int jy) {
    BITMAP bm{};
    if (!status->hbitmap || !GetObjectA(status->hbitmap, sizeof(bm), &bm)) return false;
    auto inside = [&bm](LONG x, LONG y, LONG w, LONG h) {
        return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= bm.bmWidth && y + h <= bm.bmHeight;
    };
    return inside(2 * cx - ix - jx, 2 * cy - iy - jy, ix, iy) && inside(2 * cx - ix - jx, cy - iy, ix, iy) &&
           inside(0, 0, ix, iy) && inside(0, 2 * cy - iy - jy, ix, iy);
}

WORD AppearFourway(STATUS *status) {
    LONG W = fourwide, H = fourdeep, cx = W / 2, cy = H / 2;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    int jx = (int)fourdx, jy = (int)fourdy;
    for (int steps = 0; fourstep < foursteps && steps < GROWSTEPS; steps++) {
        // Each step draws at the extent reached so far: one growth increment per step.
        int ix = (int)fourox, iy = (int)fouroy;
        // The quadrants only grow from their corners at the centre and read no screen pixel:
        // the next step of the same tick draws over this one whole when it reads inside the
        // bitmap everywhere.
        const bool covered = steps + 1 < GROWSTEPS && fourstep + 1 < foursteps &&
                             FourwayReadsInside(status, cx, cy, (int)(fourox + fourdx), (int)(fouroy + fourdy), jx, jy);
        if (!covered) {
            CopyPicture(status, &picture, cx, cy, ix, iy, 2 * cx - ix - jx, 2 * cy - iy - jy);
            CopyPicture(status, &picture, cx, cy - iy, ix, iy, 2 * cx - ix - jx, cy - iy);
            CopyPicture(status, &picture, cx - ix, cy - iy, ix, iy, 0, 0);
            CopyPicture(status, &picture, cx - ix, cy, ix, iy, 0, 2 * cy - iy - jy);
        }
        fourox += fourdx;
        fouroy += fourdy;
        fourstep++;
    }
    WORD result = 0;
    if (foursteps == 0 || fourstep >= foursteps - 1) {
        CopyPicture(status, &picture, 0, 0, W, H, 0, 0);
        result = EFFECT_DONE;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return result;
}

// After the wait the device bitmap is replaced by a blank one, so a different disappear effect
// that draws from it finds no picture there.
WORD WaitFourway(STATUS *status) {
    if (status->countdown != 0) return 0;
    DeleteDeviceBitmap(status);
    status->hbitmap = CreateCompatibleBitmap(status->hdc, fourwide / 2 + (int)fourdx, fourdeep / 2 + (int)fourdy);
    fourox = fouroy = 0;
    fourstep = 0;
    return EFFECT_DONE;
}

WORD DisappearFourway(STATUS *status) {
    if (!GetPictureSize(status, &fourwide, &fourdeep)) return EFFECT_FAILED;
    FourwaySteps(fourwide, fourdeep);
    fourox = fouroy = 0;
    int saved = BeginPictureDraw(status);
    ErasePicture(status, 0, 0, fourwide, fourdeep);
    EndPictureDraw(status, saved);
    return EFFECT_DONE;
}

WORD CloseFourway(STATUS *status) { return CloseAndReset(status, &fourstep); }
