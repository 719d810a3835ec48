// "INFLATE.DLL", a module of the platform: inflates many zlib streams of one open file at
// once, on worker threads of its own, into memory the caller has locked. The caller finds it
// with LoadLibraryA and GetProcAddress; where the module is missing, the caller inflates the
// streams itself, one after the other.
#pragma once

#include "platform/win32/types.h"

#define INFLATEMODULE "INFLATE.DLL"
#define INFLATEPROC "InflateStreams"
#define INFLATEAHEADPROC "InflateStreamsAhead"

// One stream. The caller fills the first four fields and `memory`; the module sets `stored`
// and `done`.
typedef struct tagINFLATESTREAM {
    LONG offset;     // first byte of the stream in the file
    DWORD length;    // bytes of the stream in the file
    LPVOID output;   // room for the inflated bytes
    DWORD capacity;  // bytes of room at `output`
    DWORD stored;    // bytes written at `output` when `done` is 1
    LONG done;       // 1: the stream was whole (its checksum held) and its output fitted the room;
                     // 0: nothing is promised about `output`, and the caller inflates it itself
    HGLOBAL memory;  // the global memory object whose memory `output` is, or 0. When the stream
                     // was inflated ahead, the module may give that object its memory of the
                     // same size instead (the stream's bytes, zeros behind them); `output` is
                     // then not written, and no longer the object's memory
} INFLATESTREAM;

// Inflates every stream of the array; returns when all are finished. The file's position is
// not moved. FALSE when the file or the array cannot be used (then no `done` is 1).
typedef BOOL(WINAPI *INFLATESTREAMSPROC)(HFILE file, INFLATESTREAM *streams, LONG count);

// Starts inflating the streams of the file at `path` (their offset, length and capacity; the
// other fields are not read) on worker threads of the module, into memory of its own, and
// returns at once: a program starts this before it opens its display, and its later
// InflateStreams call on the same, unchanged file takes what was done. That call, or the next
// ahead call, lets go of the rest. FALSE when the file cannot be opened.
typedef BOOL(WINAPI *INFLATESTREAMSAHEADPROC)(LPCSTR path, const INFLATESTREAM *streams, LONG count);
