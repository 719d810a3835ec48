// The saver file loader: the whole file into the block list, or the header alone; the block
// constructor and the header lookup.
#pragma once

#include "platform/win32.h"
#include "saverfile/block_store.h"

// Why a load failed: the name of the check and the byte offset in the file where it failed.
// The loader's results stay 1 and 0; the tools read this record to tell the user why.
typedef struct tagLOADERROR {
    const char *reason;  // static text such as "header-crc"; null when nothing failed
    LONG offset;         // byte offset of the failing record or data
} LOADERROR;

// The most data one load keeps in memory: MAXLOADDATA (saverfile/limits.h), or less where a
// launcher or a test sets it so.
extern unsigned long long saverloadbudget;

int LoadScrFile(HWND list, BLOCKSET *set, LPCSTR path);
int LoadHeaderBlock(HWND window, BLOCK *block, LPCSTR path, BLOCKSET *set);
int CreateBlock(HWND window, BLOCKSET *set, BLOCK *block, DWORD tag, HGLOBAL data, DWORD value);
int GetHeaderBlock(HWND list, BLOCKSET *set, BLOCK *dest);

// Starts inflating the file's compressed pictures and animations through the platform's
// inflate module, before the load (a runtime calls this before it opens its display). The load
// that follows takes what was inflated for the same file and decides everything as always;
// without the module this does nothing.
void InflateScrFileAhead(LPCSTR path);

// The same loaders, recording the reason of a failure in `error` (which may be null).
int LoadScrFileEx(HWND list, BLOCKSET *set, LPCSTR path, LOADERROR *error);
int LoadHeaderBlockEx(HWND window, BLOCK *block, LPCSTR path, BLOCKSET *set, LOADERROR *error);

// Byte length of a DIB of these dimensions (header, table, pixels), or 0 when a side is out
// of 1 to MAXDIBSIDE, the depth is not 1, 4, 8, 24 or 32, or the length passes MAXBLOCKDATA.
DWORD DibLength(LONG width, LONG height, LONG bits);

// Checks that `size` bytes hold a whole packed DIB of a depth of 1, 4, 8, 24 or 32 bits and
// sides of 1 to MAXDIBSIDE pixels. Returns its length (header, table and pixels) or 0.
DWORD CheckPackedDib(const BYTE *dib, DWORD size);
// Checks animation data: its frame table and every frame's DIB lie inside `size` bytes.
int CheckAnimationData(const BYTE *data, DWORD size);
