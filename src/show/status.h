// STATUS: the state of the picture or text item on screen. Data only; the operations on it
// belong to the show. Byte-packed like the records around it (the field after `phase`
// follows it without a gap). `cells` and `cellorder` are heap pointers, so the record is
// larger in a 64-bit build than on the 32-bit platform; allocate it by sizeof.
#pragma once

#include "platform/win32.h"

#pragma pack(push, 1)

typedef struct tagSTATUS {
    HDC hdc;
    HWND hwnd;
    HGLOBAL himage;
    LONG x;
    LONG y;
    LONG appeareffect;
    LONG disappeareffect;
    LONG running;
    LONG speed;
    LONG waitseconds;
    WORD phase;
    LONG countdown;
    LONG width;
    LONG height;
    LONG bits;
    BYTE palette[256 * 3];
    HBITMAP hbitmap;
    void *cells;
    void *cellorder;
    HBRUSH hbackbrush;
    HFONT hfont;
    HGLOBAL htext;
    LONG margin;
    LONG textdone;
    LONG framedone;
    LONG scroll;
    LONG justify;
    RECT textrect;
    RECT framerect;
} STATUS;

#pragma pack(pop)

static_assert(offsetof(STATUS, phase) == 40 && offsetof(STATUS, countdown) == 42);
static_assert(offsetof(STATUS, palette) == 58 && offsetof(STATUS, hbitmap) == 826);
static_assert(offsetof(STATUS, cells) == 830);
static_assert(sizeof(void *) != 4 || sizeof(STATUS) == 902, "32-bit layout");
