// The cell effects: Tile, Chaos and Order, Sandstorm and Plummet cut the picture into cells
// and move them one by one in random order, keeping their work lists in the STATUS.
#include <cstdlib>

#include "show/effect_common.h"
#include "show/random.h"

#define TILESIDE 8
#define TILESPERTICK 16
#define PIXELSPERTICK 1024
#define STRIPWIDE 16
#define STRIPROWS 16
#define BIGPICTURE 65535  // pictures of this many pixels or more get 16-pixel mosaic cells

typedef struct tagCELL {
    LONG x;
    LONG y;
} CELL;

// Only the cell effects allocate `cells`; the list is taken as an effect's own only when it is
// the one that effect built last, so a list left by another effect is never read with the
// wrong count.
enum { OWNER_NONE, OWNER_TILE, OWNER_SANDBLAST, OWNER_PLUMMET };
static void *ownedcells;
static int cellsowner = OWNER_NONE;

static CELL *OwnCells(STATUS *status, int owner) {
    return status->cells != nullptr && status->cells == ownedcells && cellsowner == owner ? (CELL *)status->cells
                                                                                          : nullptr;
}

static void FreeCells(STATUS *status) {
    if (status->cells == ownedcells) ownedcells = nullptr, cellsowner = OWNER_NONE;
    std::free(status->cells);
    status->cells = nullptr;
}

static CELL *AllocCells(STATUS *status, DWORD count, int owner) {
    FreeCells(status);
    CELL *cells = (CELL *)std::calloc(count ? count : 1, sizeof(CELL));
    status->cells = cells;
    if (cells) ownedcells = cells, cellsowner = owner;
    return cells;
}

static void FreeCellOrder(STATUS *status) {
    std::free(status->cellorder);
    status->cellorder = nullptr;
}

// Removes entry i of n by moving the last entry into its place.
template <typename T>
static void RemoveEntry(T *list, DWORD *n, DWORD i) {
    list[i] = list[*n - 1];
    *n -= 1;
}

static LONG RandomBelow(DWORD n) { return (LONG)((DWORD)GetRandom() % n); }

// ---- Tile (8): 8 by 8 cells, 16 per tick ----

static DWORD tilecount;
static LONG tilewide, tiledeep;

static WORD BuildTiles(STATUS *status) {
    tilecount = (DWORD)((tilewide + TILESIDE - 1) / TILESIDE) * (DWORD)((tiledeep + TILESIDE - 1) / TILESIDE);
    CELL *cells = AllocCells(status, tilecount, OWNER_TILE);
    if (cells == nullptr) {
        tilecount = 0;
        return EFFECT_FAILED;
    }
    DWORD n = 0;
    for (LONG y = 0; y < tiledeep; y += TILESIDE)
        for (LONG x = 0; x < tilewide; x += TILESIDE) cells[n++] = CELL{x, y};
    return EFFECT_DONE;
}

WORD SetupTile(STATUS *status) {
    FreeCells(status);
    WORD result = MakeDeviceBitmap(status, &tilewide, &tiledeep);
    if (result != EFFECT_DONE) return result;
    result = BuildTiles(status);
    ReseedRandom();
    return result;
}

static DWORD StopMark(DWORD n) { return n > TILESPERTICK ? n - TILESPERTICK : 0; }

WORD AppearTile(STATUS *status) {
    CELL *cells = OwnCells(status, OWNER_TILE);
    if (tilecount == 0 || cells == nullptr) {
        FreeCells(status);
        return EFFECT_DONE;
    }
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    DWORD stop = StopMark(tilecount);
    do {
        DWORD i = (DWORD)RandomBelow(tilecount);
        LONG x = cells[i].x, y = cells[i].y;
        LONG w = tilewide - x < TILESIDE ? tilewide - x : TILESIDE;
        LONG h = tiledeep - y < TILESIDE ? tiledeep - y : TILESIDE;
        CopyPicture(status, &picture, x, y, w, h, x, y);
        RemoveEntry(cells, &tilecount, i);
    } while (tilecount != stop);
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    return 0;
}

WORD WaitTile(STATUS *status) { return WaitCountdown(status); }

WORD DisappearTile(STATUS *status) {
    CELL *cells = OwnCells(status, OWNER_TILE);
    if (cells == nullptr) {
        if (!GetPictureSize(status, &tilewide, &tiledeep)) return EFFECT_FAILED;
        if (BuildTiles(status) != EFFECT_DONE) return EFFECT_FAILED;
        cells = (CELL *)status->cells;
    }
    if (tilecount == 0) {
        FreeCells(status);
        return EFFECT_DONE;
    }
    int saved = BeginPictureDraw(status);
    DWORD stop = StopMark(tilecount);
    do {
        DWORD i = (DWORD)RandomBelow(tilecount);
        // The whole cell, also where it reaches past the picture's right or bottom edge.
        ErasePicture(status, cells[i].x, cells[i].y, cells[i].x + TILESIDE, cells[i].y + TILESIDE);
        RemoveEntry(cells, &tilecount, i);
    } while (tilecount != stop);
    EndPictureDraw(status, saved);
    return 0;
}

WORD CloseTile(STATUS *status) {
    DeleteDeviceBitmap(status);
    FreeCells(status);
    return EFFECT_DONE;
}

// ---- Chaos and Order (1): a shuffled mosaic sorts itself, one bubble pass per tick ----

static LONG scramblewide, scrambledeep, gridwide, griddeep, scramblearea, sortdirection;
static DWORD cellcount;

static LONG CellSide(void) { return scramblearea >= BIGPICTURE ? 16 : 8; }

WORD SetupScramble(STATUS *status) {
    DeleteDeviceBitmap(status);
    FreeCells(status);
    FreeCellOrder(status);
    LONG W = 0, H = 0;
    if (!GetPictureSize(status, &W, &H)) return EFFECT_FAILED;
    scramblewide = W;
    scrambledeep = H;
    long long area = (long long)W * H;
    scramblearea = area > 0x7FFFFFFF ? 0x7FFFFFFF : (LONG)area;
    LONG C = CellSide();
    // A picture no larger than one cell in either direction is not shown by this effect.
    if (!(W > C && H > C)) return EFFECT_FAILED;
    gridwide = (W + C - 1) / C * C;
    griddeep = (H + C - 1) / C * C;
    cellcount = (DWORD)(gridwide / C) * (DWORD)(griddeep / C);
    LONG w = 0, h = 0;
    WORD result = MakeDeviceBitmap(status, &w, &h);
    if (result != EFFECT_DONE) return result;

    DWORD *order = (DWORD *)std::calloc(cellcount, sizeof(DWORD));
    DWORD *list = (DWORD *)std::calloc(cellcount, sizeof(DWORD));
    if (order == nullptr || list == nullptr) {
        std::free(order);
        std::free(list);
        return EFFECT_FAILED;
    }
    for (DWORD i = 0; i < cellcount; i++) list[i] = i;
    ReseedRandom();
    DWORD n = cellcount;
    for (DWORD p = 0; p < cellcount; p++) {
        DWORD i = (DWORD)RandomBelow(n);
        order[p] = list[i];
        RemoveEntry(list, &n, i);
    }
    std::free(list);
    status->cellorder = order;
    return EFFECT_DONE;
}

WORD AppearScramble(STATUS *status) {
    DWORD *order = (DWORD *)status->cellorder;
    if (order == nullptr) return EFFECT_DONE;
    LONG W = scramblewide, H = scrambledeep, GW = gridwide, GH = griddeep, C = CellSide();
    DWORD columns = (DWORD)(GW / C), rows = (DWORD)(GH / C);
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    // The cells' copies go in one batch, flushed before anything else draws.
    DWORD limit = GdiSetBatchLimit(cellcount);
    for (DWORD p = 0; p < cellcount; p++) {
        DWORD v = order[p];
        LONG sx = (LONG)(p % columns) * C, sy = (LONG)(p / columns) * C;
        LONG qx = GW - C - (LONG)(v % columns) * C, qy = GH - C - (LONG)(v / columns) * C;
        LONG ex = v % columns == columns - 1 ? GW - W : qx;
        LONG ey = v / columns == rows - 1 ? GH - H : qy;
        LONG w = W - ex < C ? W - ex : C;
        LONG h = H - ey < C ? H - ey : C;
        CopyPicture(status, &picture, qx, qy, w, h, sx, sy);
    }
    GdiFlush();
    GdiSetBatchLimit(limit);
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);

    // One bubble pass towards descending order, alternating its direction.
    bool swapped = false;
    if (sortdirection == 0) {
        for (DWORD pos = cellcount - 1; pos >= 1; pos--)
            if (order[pos - 1] < order[pos]) std::swap(order[pos - 1], order[pos]), swapped = true;
    } else {
        for (DWORD pos = 0; pos + 1 < cellcount; pos++)
            if (order[pos] < order[pos + 1]) std::swap(order[pos], order[pos + 1]), swapped = true;
    }
    sortdirection = !sortdirection;
    if (swapped) return 0;
    FreeCellOrder(status);
    return EFFECT_DONE;
}

WORD WaitScramble(STATUS *status) { return WaitCountdown(status); }

// Erases the size of this effect's most recent setup.
WORD DisappearScramble(STATUS *status) {
    int saved = BeginPictureDraw(status);
    ErasePicture(status, 0, 0, scramblewide, scrambledeep);
    EndPictureDraw(status, saved);
    return EFFECT_DONE;
}

WORD CloseScramble(STATUS *status) {
    DeleteDeviceBitmap(status);
    FreeCellOrder(status);
    return EFFECT_DONE;
}

// ---- Sandstorm (7): single pixels, 1024 per tick ----

static DWORD pixelcount;
static LONG sandwide, sanddeep;

static WORD BuildPixels(STATUS *status) {
    pixelcount = (DWORD)sandwide * (DWORD)sanddeep;
    CELL *cells = AllocCells(status, pixelcount, OWNER_SANDBLAST);
    if (cells == nullptr) {
        pixelcount = 0;
        return EFFECT_FAILED;
    }
    // The bounds in locals: a store into the list could otherwise change them, for all the
    // compiler knows, and they would be read again for every pixel.
    const LONG W = sandwide, H = sanddeep;
    for (LONG y = 0; y < H; y++) {
        CELL *row = cells + (DWORD)y * (DWORD)W;
        for (LONG x = 0; x < W; x++) row[x] = CELL{x, y};
    }
    return EFFECT_DONE;
}

WORD SetupSandblast(STATUS *status) {
    FreeCells(status);
    WORD result = MakeDeviceBitmap(status, &sandwide, &sanddeep);
    if (result != EFFECT_DONE) return result;
    result = BuildPixels(status);
    ReseedRandom();
    return result;
}

// Two draws of 15 bits each make one 30-bit pick among the n pixels left, as the pick formula
// fixes.
static DWORD PickPixel(DWORD n) {
    DWORD a = (DWORD)GetRandom(), b = (DWORD)GetRandom();
    DWORD r = RandomMod32767(a) | (RandomMod32767(b) << 15);
    return r % n;
}

WORD AppearSandblast(STATUS *status) {
    CELL *cells = OwnCells(status, OWNER_SANDBLAST);
    if (cells == nullptr) pixelcount = 0;
    if (pixelcount != 0) {
        PICTUREDC picture;
        if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
        int saved = BeginPictureDraw(status);
        // The count and the two DCs in locals: the drawing calls cannot change them.
        const HDC screen = status->hdc, from = picture.hdc;
        DWORD n = pixelcount;
        const DWORD stop = n > PIXELSPERTICK ? n - PIXELSPERTICK : 0;
        while (n != stop) {
            DWORD i = PickPixel(n);
            const CELL c = cells[i];
            BitBlt(screen, c.x, c.y, 1, 1, from, c.x, c.y, SRCCOPY);
            RemoveEntry(cells, &n, i);
        }
        pixelcount = n;
        EndPictureDraw(status, saved);
        ClosePictureDC(&picture);
    }
    if (pixelcount != 0) return 0;
    FreeCells(status);
    return EFFECT_DONE;
}

WORD WaitSandblast(STATUS *status) { return WaitCountdown(status); }

static COLORREF BrushColour(HBRUSH brush) {
    LOGBRUSH lb{};
    if (brush == 0 || GetObjectA(brush, sizeof(lb), &lb) == 0) return 0;
    return lb.lbColor;
}

WORD DisappearSandblast(STATUS *status) {
    COLORREF colour = BrushColour(status->hbackbrush);
    CELL *cells = OwnCells(status, OWNER_SANDBLAST);
    if (cells == nullptr) {
        if (!GetPictureSize(status, &sandwide, &sanddeep)) return EFFECT_FAILED;
        if (BuildPixels(status) != EFFECT_DONE) return EFFECT_FAILED;
        ReseedRandom();
        cells = (CELL *)status->cells;
    }
    int saved = BeginPictureDraw(status);
    const HDC screen = status->hdc;
    DWORD n = pixelcount;
    const DWORD stop = n > PIXELSPERTICK ? n - PIXELSPERTICK : 0;
    while (n != stop) {
        DWORD i = PickPixel(n);
        const CELL c = cells[i];
        SetPixel(screen, c.x, c.y, colour);
        RemoveEntry(cells, &n, i);
    }
    pixelcount = n;
    EndPictureDraw(status, saved);
    // The list stays until close.
    return pixelcount == 0 ? EFFECT_DONE : 0;
}

WORD CloseSandblast(STATUS *status) {
    DeleteDeviceBitmap(status);
    FreeCells(status);
    return EFFECT_DONE;
}

// ---- Plummet (4): 16-pixel strips drop into place, 16 rows per tick ----

static DWORD stripcount, striprow, strip;
static LONG plummetwide, plummetdeep;

static WORD BuildStrips(STATUS *status) {
    stripcount = (DWORD)((plummetwide + STRIPWIDE - 1) / STRIPWIDE);
    CELL *cells = AllocCells(status, stripcount, OWNER_PLUMMET);
    if (cells == nullptr) {
        stripcount = 0;
        return EFFECT_FAILED;
    }
    for (DWORD i = 0; i < stripcount; i++) cells[i] = CELL{(LONG)(STRIPWIDE * i), 0};
    striprow = 0;
    return EFFECT_DONE;
}

WORD SetupPlummet(STATUS *status) {
    FreeCells(status);
    WORD result = MakeDeviceBitmap(status, &plummetwide, &plummetdeep);
    if (result != EFFECT_DONE) return result;
    result = BuildStrips(status);
    ReseedRandom();
    return result;
}

// A strip is counted done once r reaches H - 1: when H - 1 is a multiple of 16 its last row
// step would fall on a new tick, so that strip stays one row above its place.
static bool StripDone(LONG H) { return (LONG)striprow >= H - 1; }

WORD AppearPlummet(STATUS *status) {
    CELL *cells = OwnCells(status, OWNER_PLUMMET);
    if (cells == nullptr) stripcount = 0;
    if (stripcount == 0) {
        FreeCells(status);
        return EFFECT_DONE;
    }
    LONG H = plummetdeep;
    if (striprow == 0) strip = (DWORD)RandomBelow(stripcount);
    if (strip >= stripcount) strip = stripcount - 1;
    LONG x = cells[strip].x;
    PICTUREDC picture;
    if (!OpenPictureDC(status, &picture)) return EFFECT_FAILED;
    int saved = BeginPictureDraw(status);
    for (int rows = 0; (LONG)striprow < H && rows < STRIPROWS; rows++) {
        MoveScreen(status, x, 1, STRIPWIDE, (int)striprow, x, 0);
        CopyPicture(status, &picture, x, 0, STRIPWIDE, 1, x, H - 1 - (LONG)striprow);
        striprow++;
    }
    EndPictureDraw(status, saved);
    ClosePictureDC(&picture);
    if (StripDone(H)) {
        RemoveEntry(cells, &stripcount, strip);
        striprow = 0;
    }
    return 0;
}

WORD WaitPlummet(STATUS *status) { return WaitCountdown(status); }

WORD DisappearPlummet(STATUS *status) {
    CELL *cells = OwnCells(status, OWNER_PLUMMET);
    if (cells == nullptr) {
        if (!GetPictureSize(status, &plummetwide, &plummetdeep)) return EFFECT_FAILED;
        if (BuildStrips(status) != EFFECT_DONE) return EFFECT_FAILED;
        ReseedRandom();
        cells = (CELL *)status->cells;
    }
    if (stripcount == 0) {
        FreeCells(status);
        return EFFECT_DONE;
    }
    LONG H = plummetdeep;
    if (striprow == 0) strip = (DWORD)RandomBelow(stripcount);
    if (strip >= stripcount) strip = stripcount - 1;
    LONG x = cells[strip].x;
    int saved = BeginPictureDraw(status);
    for (int rows = 0; (LONG)striprow < H && rows < STRIPROWS; rows++) {
        LONG r = (LONG)striprow;
        MoveScreen(status, x, r + 1, STRIPWIDE, H - r - 1, x, r);
        ErasePicture(status, x, r, x + STRIPWIDE, r + 1);
        striprow++;
    }
    EndPictureDraw(status, saved);
    if (StripDone(H)) {
        RemoveEntry(cells, &stripcount, strip);
        striprow = 0;
    }
    return 0;
}

WORD ClosePlummet(STATUS *status) {
    FreeCells(status);
    DeleteDeviceBitmap(status);
    striprow = 0;
    return EFFECT_DONE;
}

void ResetCellEffects(void) {
    tilecount = 0;
    tilewide = tiledeep = 0;
    scramblewide = scrambledeep = gridwide = griddeep = scramblearea = sortdirection = 0;
    cellcount = 0;
    pixelcount = 0;
    sandwide = sanddeep = 0;
    stripcount = striprow = strip = 0;
    plummetwide = plummetdeep = 0;
}
