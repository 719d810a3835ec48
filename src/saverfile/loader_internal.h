// Shared by the loader's files: the open file, its extent and where a failure is recorded.
#pragma once

#include "platform/win32.h"
#include "saverfile/loader.h"

struct LOADCONTEXT {
    HFILE file;
    LONG filesize;    // length of the file
    LONG contentend;  // where the end record begins: no block reaches past it
    LOADERROR *error;
};

// Records the first failure and returns 0.
int LoadFail(LOADCONTEXT *context, const char *reason, LONG offset);
// Seeks to an absolute position; 0 when it cannot.
int LoadSeek(LOADCONTEXT *context, LONG position);
// Reads exactly n bytes; 0 on a short read.
int LoadRead(LOADCONTEXT *context, void *buffer, DWORD n);
// Current position of the file.
LONG LoadTell(LOADCONTEXT *context);

// Reads the preview picture that follows the header record at `position`, within `room`
// bytes; the DIB handle or 0.
HGLOBAL ReadPreviewPicture(LOADCONTEXT *context, LONG position, DWORD room);
// Reads the data of the content block at `position` (its record already in `work`) of `size`
// bytes into the work block; 1 or 0.
int ReadBlockData(LOADCONTEXT *context, BLOCK *work, LONG position, DWORD size);
