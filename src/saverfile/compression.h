// Inflating zlib streams into movable global memory, and deflating an object into a heap buffer.
// Every routine moves data through fixed 8192-byte buffers. No output object grows beyond
// MAXBLOCKDATA (saverfile/limits.h): a stream that yields more fails (the Ex variant drops
// bytes past its capacity, and fails once the stream has produced more than the limit).
#pragma once

#include "platform/win32.h"

// Inflates *count compressed bytes from the file's current position into a new object of
// exactly `capacity` bytes; stores the bytes kept (at most `capacity`) in *count.
HGLOBAL UncompressDataFromFileEx(HFILE file, DWORD *count, DWORD value, DWORD capacity);
// The same into an object that grows with the output; *count receives its length.
HGLOBAL UncompressDataFromFile(HFILE file, DWORD *count, DWORD value);
// Inflates *count bytes from memory into a growing object; *count receives its length.
HGLOBAL UncompressData(const BYTE *data, DWORD *count, DWORD value);
// The growing inflaters with a limit below MAXBLOCKDATA: a stream that yields more than
// `limit` bytes fails, and *overlimit (when given) tells that this was the reason.
HGLOBAL UncompressDataFromFileWithin(HFILE file, DWORD *count, DWORD limit, int *overlimit);
HGLOBAL UncompressDataWithin(const BYTE *data, DWORD *count, DWORD limit, int *overlimit);
// Deflates *count bytes of the object at `level`; *count receives the stream's length. The
// result is released with free().
BYTE *CompressData(HGLOBAL handle, DWORD *count, int level, DWORD value);
