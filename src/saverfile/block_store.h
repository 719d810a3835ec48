// The block store: every piece of content of a saver in memory as one BLOCK, the blocks of a
// saver window as the items of a hidden list box (item data: the handle of a movable global
// object holding the BLOCK), and the window's running state as one BLOCKSET.
//
// BLOCK.set and BLOCKSET.applet are pointers, so both records are larger in a 64-bit build
// than on the 32-bit platform (3128 and 4680 bytes there): always allocate them by sizeof.
#pragma once

#include "platform/win32.h"
#include "saverfile/records.h"
#include "show/status.h"

struct APPLET;
struct tagBLOCKSET;

// Child ids of the block list and of the undo list.
#define BLOCKLISTID 10
#define UNDOLISTID 11

#pragma pack(push, 1)

typedef struct tagBLOCK {
    DWORD type;
    HGLOBAL hdata;
    DWORD recordsize;
    WORD serial;
    WORD marked;
    SCRHEADER head;
    SCRIMAGE imag;
    SCRTEXT text;
    SCRAPPLET appl;
    SCRSOUND sond;
    SCRANIM anim;
    SCREND endb;
    struct tagBLOCKSET *set;
    HGLOBAL hpictures;
    LONG picturecount;
    HGLOBAL hsounds;
    LONG soundcount;
    DWORD effecttimer;
    DWORD secondtimer;
    DWORD displaytimer;
} BLOCK;

typedef struct tagBLOCKSET {
    CHAR path[269];
    HWND hwnd;
    COLORREF backcolour;
    LONG screenwide;
    LONG screendeep;
    LONG current;
    LONG count;
    BLOCK block;
    HBRUSH hbackbrush;
    STATUS status;
    struct APPLET *applet;
    HBITMAP hsaved;
    RECT savedrect;
} BLOCKSET;

#pragma pack(pop)

static_assert(offsetof(BLOCK, head) == 16 && offsetof(BLOCK, imag) == 16 + 2148);
static_assert(offsetof(BLOCK, endb) == 16 + 2148 + 84 + 362 + 56 + 314 + 64);
static_assert(offsetof(BLOCK, set) == 3096);
static_assert(sizeof(void *) != 4 || sizeof(BLOCK) == 3128, "32-bit layout");
static_assert(offsetof(BLOCKSET, block) == 293);

HGLOBAL AllocateBlock(HWND list, int index, const BLOCK *source);
int AppendBlock(HWND list, BLOCKSET *set, const BLOCK *block);
int GetBlock(HWND list, int index, BLOCK *dest);
int PutBlock(HWND list, int index, const BLOCK *source);
int FreeBlock(HWND list, int index);
int DestroyBlock(BLOCK *block);
int FreeBlocks(HWND window, BLOCKSET *set);
int FreeUndo(HWND window, BLOCKSET *set);
BLOCKSET *LockBlockSet(HWND window);
int UnlockBlockSet(HWND window);
