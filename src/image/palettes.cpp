// The system's fixed palettes, the display depth, and palette selection for drawing on
// palette displays.
#include <cstdlib>
#include <cstring>

#include "image/dib.h"

// Builds the fixed palettes as red, green, blue triples, reads the display depth and lends a
// palette to a device context while something is drawn. Most of the computed palettes are grids of
// evenly spread levels whose index is made of the colour's own bits, so a colour leads to its
// entry without a search. RealizeWindowPalette records in a PALSTATE what it created and replaced,
// and UnrealizeWindowPalette must get the same state and context to undo it.
static const BYTE twolevels[2] = {0, 255};
static const BYTE fourlevels[4] = {0, 85, 170, 255};
// Steps of 36, except that the last one is 39 so that the top level reaches full 255.
static const BYTE eightlevels[8] = {0, 36, 72, 108, 144, 180, 216, 255};

static const BYTE sixteencolours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

static void SetEntry(BYTE *palette, int i, BYTE r, BYTE g, BYTE b) {
    palette[3 * i] = r;
    palette[3 * i + 1] = g;
    palette[3 * i + 2] = b;
}

// Returns the number of colours, also when `palette` is null, which makes it a plain query.
// Otherwise the buffer must hold 768 bytes. Kinds without a case count as 8 bits and 256 colours.
int GetDefaultPalette(BYTE *palette, LONG *bits, int kind) {
    LONG depth;
    int colours;
    switch (kind) {
        case 0:
            depth = 1;
            colours = 2;
            break;
        case 1:
            depth = 4;
            colours = 16;
            break;
        case 2:
            depth = 5;
            colours = 32;
            break;
        case 3:
            depth = 6;
            colours = 64;
            break;
        case 4:
            depth = 7;
            colours = 128;
            break;
        case 5:
            depth = 8;
            colours = 216;
            break;
        default:
            depth = 8;
            colours = 256;
            break;
    }
    if (bits) *bits = depth;
    if (palette == nullptr) return colours;
    // Entries past the colour count stay black, and kind 0 relies on this for its entry 0.
    std::memset(palette, 0, SYSPALETTEBYTES);
    switch (kind) {
        case 0:
            SetEntry(palette, 1, 255, 255, 255);
            break;
        case 1:
            for (int i = 0; i < 16; i++)
                SetEntry(palette, i, sixteencolours[i][0], sixteencolours[i][1], sixteencolours[i][2]);
            break;
        case 2:
            // The index is two bits of red, two of green and one of blue: r = 3, g = 2, b = 1 is
            // entry 29, colour (255, 170, 255).
            for (int r = 0; r < 4; r++)
                for (int g = 0; g < 4; g++)
                    for (int b = 0; b < 2; b++)
                        SetEntry(palette, r * 8 + g * 2 + b, fourlevels[r], fourlevels[g], twolevels[b]);
            break;
        case 3:
            for (int r = 0; r < 4; r++)
                for (int g = 0; g < 4; g++)
                    for (int b = 0; b < 4; b++)
                        SetEntry(palette, r * 16 + g * 4 + b, fourlevels[r], fourlevels[g], fourlevels[b]);
            break;
        case 4:
            // Green gets the third bit here, making 4 * 8 * 4 = 128 entries.
            for (int r = 0; r < 4; r++)
                for (int g = 0; g < 8; g++)
                    for (int b = 0; b < 4; b++)
                        SetEntry(palette, r * 32 + g * 4 + b, fourlevels[r], eightlevels[g], fourlevels[b]);
            break;
        case 5:
        case 7:
            // The tables of these kinds come from data resources of the program; the runtime
            // carries none, so the palette stays black.
            break;
        case 8:
            for (int i = 0; i < 256; i++) SetEntry(palette, i, (BYTE)i, (BYTE)i, (BYTE)i);
            break;
        default:
            // Three bits of red, three of green and two of blue, the layout BitMaskIndex computes:
            // (255, 128, 64) gives 224 + 16 + 1 = 241, which holds (255, 144, 85).
            for (int r = 0; r < 8; r++)
                for (int g = 0; g < 8; g++)
                    for (int b = 0; b < 4; b++)
                        SetEntry(palette, r * 32 + g * 4 + b, eightlevels[r], eightlevels[g], fourlevels[b]);
            break;
    }
    return colours;
}

int GetDisplayBits(void) {
    HDC dc = GetDC(0);
    // Planar displays spread a pixel over several planes, so 4 planes of 1 bit make a depth of 4.
    int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    // Depths above 8 are all reported as 24, so 16 and 32 bits look alike to callers.
    if (depth > 8) depth = 24;
    ReleaseDC(0, dc);
    return depth;
}

// Returns 0 only when memory runs out. A count above 256 returns 1 with an empty state: nothing is
// selected, and undoing it does nothing.
int RealizeWindowPalette(HDC dc, PALSTATE *state, const BYTE *palette, int count) {
    state->hpalette = 0;
    state->holdpalette = 0;
    state->logpalette = nullptr;
    if (count > 256) return 1;
    // Counts are rounded up to 16 or 256, and the loop below reads that many triples: for a count
    // of 2 the caller's palette must hold 48 bytes, for 17 it must hold 768.
    if (count >= 17)
        count = 256;
    else if (count >= 2)
        count = 16;
    else if (count < 0)
        count = 0;
    LOGPALETTE *log = (LOGPALETTE *)std::calloc(1, sizeof(LOGPALETTE) + (std::size_t)count * sizeof(PALETTEENTRY) + 8);
    if (log == nullptr) return 0;
    log->palVersion = 0x300;
    log->palNumEntries = (WORD)count;
    PALETTEENTRY *entries = log->palPalEntry;  // room for count entries follows the header
    for (int i = 0; i < count; i++) {
        entries[i].peRed = palette[3 * i];
        entries[i].peGreen = palette[3 * i + 1];
        entries[i].peBlue = palette[3 * i + 2];
    }
    state->logpalette = log;
    state->hpalette = CreatePalette(log);
    state->holdpalette = SelectPalette(dc, state->hpalette, FALSE);
    RealizePalette(dc);
    return 1;
}

// The replaced palette is selected back before ours is deleted. With a null context only the
// freeing is done, and the cleared fields make a second call do nothing.
void UnrealizeWindowPalette(HDC dc, PALSTATE *state) {
    if (dc != 0 && state->holdpalette != 0) SelectPalette(dc, state->holdpalette, FALSE);
    if (state->hpalette != 0) DeleteObject(state->hpalette);
    state->hpalette = 0;
    state->holdpalette = 0;
    if (state->logpalette != nullptr) {
        std::free(state->logpalette);
        state->logpalette = nullptr;
    }
}
