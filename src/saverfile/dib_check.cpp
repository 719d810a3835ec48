// Checks of the pictures and animation data a saver file brings, before anyone reads them.
#include "platform/win32.h"
#include "saverfile/limits.h"
#include "saverfile/loader_internal.h"

// Works from the three numbers alone, so a size can be judged before any pixel is read.
DWORD DibLength(LONG width, LONG height, LONG bits) {
    if (width < 1 || width > MAXDIBSIDE || height < 1 || height > MAXDIBSIDE) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    std::uint64_t colours = bits <= 8 ? (1u << bits) : 0;
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes.
    std::uint64_t stride = ((std::uint64_t)bits * (std::uint64_t)width + 31) / 32 * 4;
    std::uint64_t length = 40 + colours * 4 + stride * (std::uint64_t)height;
    if (length > MAXBLOCKDATA) return 0;
    return (DWORD)length;
}

DWORD CheckPackedDib(const BYTE *dib, DWORD size) {
    if (dib == nullptr || size < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER header;
    // Copied out because a frame's DIB may begin at any byte offset, so `dib` need not be aligned.
    std::memcpy(&header, dib, sizeof(header));
    DWORD length = DibLength(header.biWidth, header.biHeight, header.biBitCount);
    if (length == 0 || length > size) return 0;
    return length;
}

namespace {

#pragma pack(push, 1)
struct ANIMHEADERFIELDS {
    LONG width;
    LONG height;
    LONG framecount;
    LONG looplimit;
    BYTE reserved[32];
};
struct ANIMFRAMEFIELDS {
    DWORD offset;
    DWORD reserved1;
    DWORD flags;
    LONG delay;
    DWORD transparent;
    LONG x;
    LONG y;
    BYTE reserved[32];
};
#pragma pack(pop)
// CheckAnimationData finds frame i at 48 + i * 60, so a change to either struct would misread
// every table.
static_assert(sizeof(ANIMHEADERFIELDS) == 48 && sizeof(ANIMFRAMEFIELDS) == 60);

}  // namespace

int CheckAnimationData(const BYTE *data, DWORD size) {
    if (data == nullptr || size < sizeof(ANIMHEADERFIELDS)) return 0;
    ANIMHEADERFIELDS header;
    std::memcpy(&header, data, sizeof(header));
    // A side of 0 passes here, while DibLength refuses it for the frames' own pictures.
    if (header.width < 0 || header.width > MAXDIBSIDE || header.height < 0 || header.height > MAXDIBSIDE) return 0;
    if (header.framecount < 1 || header.framecount > MAXANIMFRAMES) return 0;
    std::uint64_t table = sizeof(ANIMHEADERFIELDS) + (std::uint64_t)header.framecount * sizeof(ANIMFRAMEFIELDS);
    if (table > size) return 0;
    for (LONG i = 0; i < header.framecount; i++) {
        ANIMFRAMEFIELDS frame;
        std::memcpy(&frame, data + sizeof(ANIMHEADERFIELDS) + (std::size_t)i * sizeof(frame), sizeof(frame));
        // Offsets count from the start of the data. This test must come before the next line,
        // where size - frame.offset would otherwise wrap to a huge length.
        if (frame.offset >= size) return 0;
        if (CheckPackedDib(data + frame.offset, size - frame.offset) == 0) return 0;
    }
    return 1;
}
