// Shared by the loader's files: the open file, its extent and where a failure is recorded.
#pragma once

#include <vector>

#include "platform/win32.h"
#include "saverfile/loader.h"

// A stream inflated ahead of the walk (prefetch.cpp).
struct PREFETCHED {
    LONG position;   // first byte of the stream
    DWORD length;    // bytes of the stream
    DWORD capacity;  // its recorded size: the size of the object
    HGLOBAL handle;  // the object while it waits for the walk; 0 once taken or given up
    DWORD stored;    // bytes the stream gave
    LONG done;       // 1 when the stream inflated whole into the object
};

struct LOADCONTEXT {
    HFILE file;
    LONG filesize;    // length of the file
    LONG contentend;  // where the end record begins: no block reaches past it
    LOADERROR *error;
    unsigned long long charged;  // bytes of data taken so far, against MAXLOADDATA
    std::vector<PREFETCHED> *prefetched;  // streams inflated ahead of the walk; null: none
};

// Records the first failure and returns 0.
int LoadFail(LOADCONTEXT *context, const char *reason, LONG offset);
// Seeks to an absolute position; 0 when it cannot.
int LoadSeek(LOADCONTEXT *context, LONG position);
// Reads exactly n bytes; 0 on a short read.
int LoadRead(LOADCONTEXT *context, void *buffer, DWORD n);
// Current position of the file.
LONG LoadTell(LOADCONTEXT *context);
// The record size of a content kind the walk reads; 0 for tags it skips.
DWORD KindRecordSize(DWORD tag);
// Charges `bytes` of data about to be taken against the load's total; 0 (reason
// "data-budget" at `position`) when they do not fit.
int LoadCharge(LOADCONTEXT *context, unsigned long long bytes, LONG position);
// What is left of the load's total.
DWORD LoadBudgetLeft(const LOADCONTEXT *context);

// Inflates, ahead of the walk that begins at `position`, the compressed pictures and
// animations whose size is recorded, all at once through the platform's inflate module (when
// it has one). Nothing is decided here: the walk takes a result only for the very stream it
// would inflate, and inflates every other itself.
void PrefetchStreams(LOADCONTEXT *context, LONG position);
// The object inflated ahead for the stream of `length` bytes at `position` into `capacity`
// bytes, with the bytes it holds in *count; 0 when there is none (the caller inflates).
HGLOBAL TakePrefetched(LOADCONTEXT *context, LONG position, DWORD length, DWORD capacity, DWORD *count);
// Frees what the walk did not take.
void FreePrefetched(LOADCONTEXT *context);

// Steps 1 to 6 of a load: open, trailer, header record, preview (into `block`). Leaves the
// file open in context->file (also on failure, when it was opened), the header's position in
// *header and the end record in *end; 1 or 0.
int ReadHeader(LOADCONTEXT *context, BLOCK *block, BLOCKSET *set, LPCSTR path, LONG *header, SCREND *end);

// Reads the preview picture that follows the header record at `position`, within `room`
// bytes; the DIB handle or 0.
HGLOBAL ReadPreviewPicture(LOADCONTEXT *context, LONG position, DWORD room);
// Reads the data of the content block at `position` (its record already in `work`) of `size`
// bytes into the work block; 1 or 0.
int ReadBlockData(LOADCONTEXT *context, BLOCK *work, LONG position, DWORD size);
