// Pictures for the tools: image files (PNG, BMP, JPEG, GIF) to packed DIBs and DIBs to PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

using Bytes = std::vector<std::uint8_t>;

// An RGBA picture, rows top-down.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel
};

// Reads an image file into a packed DIB (bottom-up rows, full colour table). `bits` 0 picks
// the depth: 8 when the picture has at most 256 colours, else 24. A palette PNG keeps its
// palette and indices. Pixels with alpha below 128 become `*transparent` (a colour table
// index, or a 0x00BBGGRR colour) when `transparent` is given, else they keep their colour.
bool LoadPictureFile(const std::string &path, int bits, Bytes *dib, std::string *error, bool *hastransparent = nullptr,
                     std::uint32_t *transparent = nullptr);

// An RGBA picture to a DIB by the same rules.
bool RgbaToDib(const Rgba &image, int bits, Bytes *dib, std::string *error, bool *hastransparent = nullptr,
               std::uint32_t *transparent = nullptr);

// A packed DIB as a PNG file: palette PNG of the same depth for 1, 4 and 8 bits, RGB for 24,
// RGBA for 32 (the fourth byte as alpha).
bool WriteDibAsPng(const std::string &path, const std::uint8_t *dib, std::size_t size, std::string *error);

// The depth of a packed DIB, or 0.
int DibBits(const std::uint8_t *dib, std::size_t size);

}  // namespace vexa::tools
