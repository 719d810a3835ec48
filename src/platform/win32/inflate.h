// "INFLATE.DLL", a module of the platform: inflates many zlib streams of one open file at
// once, on worker threads of its own, into memory the caller has locked. The caller finds it
// with LoadLibraryA and GetProcAddress; where the module is missing, the caller inflates the
// streams itself, one after the other.
#pragma once

#include "platform/win32/types.h"

#define INFLATEMODULE "INFLATE.DLL"
#define INFLATEPROC "InflateStreams"

// One stream. The caller fills the first four fields; the module sets the last two.
typedef struct tagINFLATESTREAM {
    LONG offset;     // first byte of the stream in the file
    DWORD length;    // bytes of the stream in the file
    LPVOID output;   // room for the inflated bytes
    DWORD capacity;  // bytes of room at `output`
    DWORD stored;    // bytes written at `output` when `done` is 1
    LONG done;       // 1: the stream was whole (its checksum held) and its output fitted the room;
                     // 0: nothing is promised about `output`, and the caller inflates it itself
} INFLATESTREAM;

// Inflates every stream of the array; returns when all are finished. The file's position is
// not moved. FALSE when the file or the array cannot be used (then no `done` is 1).
typedef BOOL(WINAPI *INFLATESTREAMSPROC)(HFILE file, INFLATESTREAM *streams, LONG count);
