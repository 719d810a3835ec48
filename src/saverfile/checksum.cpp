// CRC-32 over a table made at compile time.
#include "saverfile/checksum.h"

namespace vexa {
namespace {

// Each entry is its index run through eight shift steps, low bit first, XORing in the polynomial
// when a 1 falls out. For n = 128 seven plain shifts leave 1, and the eighth gives 0xEDB88320.
constexpr std::array<DWORD, 256> MakeTable() {
    std::array<DWORD, 256> table{};
    for (DWORD n = 0; n < 256; n++) {
        DWORD c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<DWORD, 256> kTable = MakeTable();

}  // namespace

const DWORD crc_table[256] = {
#define ROW(n) \
    kTable[n], kTable[n + 1], kTable[n + 2], kTable[n + 3], kTable[n + 4], kTable[n + 5], kTable[n + 6], kTable[n + 7]
#define ROWS(n) ROW(n), ROW(n + 8), ROW(n + 16), ROW(n + 24), ROW(n + 32), ROW(n + 40), ROW(n + 48), ROW(n + 56)
    ROWS(0), ROWS(64), ROWS(128), ROWS(192)
#undef ROWS
#undef ROW
};

// The inversion at the end is undone by the one at the start of the next call, so a buffer may be
// summed in pieces, as CheckProgram does. A length of 0 returns `crc` unchanged.
DWORD crc32(DWORD crc, const BYTE *buf, UINT len) {
    if (buf == nullptr) return 0;
    DWORD c = crc ^ 0xFFFFFFFFu;
#define STEP() c = crc_table[(c ^ *buf++) & 0xFF] ^ (c >> 8)
    while (len >= 8) {
        STEP();
        STEP();
        STEP();
        STEP();
        STEP();
        STEP();
        STEP();
        STEP();
        len -= 8;
    }
    while (len > 0) {
        STEP();
        len--;
    }
#undef STEP
    return c ^ 0xFFFFFFFFu;
}

}  // namespace vexa
