// The table-driven CRC-32 of the saver file (reflected polynomial 0xEDB88320, the checksum of
// zlib, gzip and PNG). It lives in namespace vexa because zlib exports a C function of the same
// name; call it as vexa::crc32.
#pragma once

#include "platform/win32.h"

namespace vexa {

extern const DWORD crc_table[256];

// Continues the checksum `crc` over `len` bytes; start with 0. A null buffer gives 0.
DWORD crc32(DWORD crc, const BYTE *buf, UINT len);

}  // namespace vexa
