// Writing an animated GIF from the frames of an animation block, so that an extracted
// animation can be viewed anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

struct GifFrame {
    const std::uint8_t *dib = nullptr;  // a packed DIB
    std::size_t size = 0;
    int x = 0, y = 0;
    int delay = 100;  // milliseconds
    bool transparent = false;
    std::uint32_t key = 0;  // table index (8 bits or fewer) or 0x00BBGGRR colour
    bool restore = false;   // the previous frame's rectangle goes back to the background first
};

// Writes the frames into a GIF of width x height that loops `loops` times (0: for ever).
bool WriteGif(const std::string &path, int width, int height, int loops, const std::vector<GifFrame> &frames,
              std::string *error);

}  // namespace vexa::tools
