// A 24-bit packed DIB made from a colour function, for saver files built in tests and benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/win32.h"
#include "saverfile/writer.h"

namespace vexa::testing {

// A 24-bit packed DIB of w x h whose pixel (x, y) (top-down) is colour(x, y), 0x00RRGGBB.
inline SAVERBYTES Dib24(LONG w, LONG h, const std::function<std::uint32_t(int, int)> &colour) {
    DWORD stride = (24u * (DWORD)w + 31) / 32 * 4;
    SAVERBYTES dib(40 + stride * (DWORD)h);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = stride * (DWORD)h;
    std::memcpy(dib.data(), &header, 40);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            BYTE *p = dib.data() + 40 + (std::size_t)stride * (DWORD)(h - 1 - y) + (std::size_t)x * 3;
            p[0] = (BYTE)c, p[1] = (BYTE)(c >> 8), p[2] = (BYTE)(c >> 16);
        }
    return dib;
}

}  // namespace vexa::testing
