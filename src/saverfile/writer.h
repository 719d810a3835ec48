// Composing a saver file in memory: the writing side of the loader, used by `vexa build` and
// by tests. A saver file is the runtime part (any bytes), the header block, the content blocks
// and the end record; these functions append each part to a byte vector.
#pragma once

#include <vector>

#include "platform/win32.h"
#include "saverfile/records.h"

typedef std::vector<BYTE> SAVERBYTES;

// Appends the header record and, when `preview` is given, the preview picture (a packed DIB:
// header, the full colour table, rows). Sets `size`, `flags` bit 0 and `preview` to match.
// Returns the header's position, which EndSaverFile needs.
std::size_t BeginSaverFile(SAVERBYTES &out, const SCRHEADER &header, const BYTE *preview, std::size_t previewsize);

// Appends one content block: `record` (of `recordsize` bytes, its `size` field set here to
// recordsize + datasize) followed by the data.
void AppendSaverBlock(SAVERBYTES &out, const void *record, DWORD recordsize, const BYTE *data, std::size_t datasize);

// Appends one object (APPLETOBJECT record and data) to the data of a script block.
void AppendAppletObjectData(SAVERBYTES &data, DWORD kind, LONG number, const BYTE *bytes, std::size_t n);

// Appends the end record: the header's distance and CRC-32, and the check of the runtime part.
void EndSaverFile(SAVERBYTES &out, std::size_t headerposition);

// One zlib stream of `n` bytes at `level` (CompressData); false when it cannot be made.
bool DeflateBytes(const BYTE *bytes, std::size_t n, int level, SAVERBYTES *stream);
