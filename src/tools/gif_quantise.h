// Reducing true-colour pixels to a GIF's palette of at most 256 colours.
#pragma once

#include <cstdint>
#include <string>

#include "tools/gif_writer.h"

namespace vexa::tools {

// Pixels are 0x00RRGGBB rows, `stride` pixels apart. A rectangle of at most `max_colours`
// distinct colours keeps them exactly; a richer one goes through libimagequant with
// Floyd-Steinberg dithering, so gradients keep their tones. With `key` set, the pixels of
// that colour become the image's transparent index (and count as no colour). Sets the
// image's size, pixels, palette and transparent index.
bool QuantiseForGif(const std::uint32_t *pixels, std::size_t stride, int width, int height, const std::uint32_t *key,
                    GifImage *image, std::string *error);

}  // namespace vexa::tools
