// A 24-bit BMP file written from a colour function, for fixtures that go through `vexa build`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace vexa::testing {

// `colour(x, y)` gives 0x00RRGGBB for each pixel, rows from the top.
template <typename Colour>
void WriteBmp24(const std::filesystem::path &path, int width, int height, Colour colour) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const std::uint32_t size = static_cast<std::uint32_t>(stride * height);
    out.write("BM", 2);
    u32(54 + size), u32(0), u32(54);
    u32(40), u32(static_cast<std::uint32_t>(width)), u32(static_cast<std::uint32_t>(height)), u16(1), u16(24);
    u32(0), u32(size), u32(2835), u32(2835), u32(0), u32(0);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = colour(x, y);
            char bgr[3] = {static_cast<char>(rgb & 0xFF), static_cast<char>((rgb >> 8) & 0xFF),
                           static_cast<char>((rgb >> 16) & 0xFF)};
            out.write(bgr, 3);
        }
        for (int pad = width * 3; pad < stride; ++pad) out.put(0);
    }
}

}  // namespace vexa::testing
