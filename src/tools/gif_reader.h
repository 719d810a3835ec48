// Reading an animated GIF as it is stored: each image with its own rectangle, colour table,
// transparent index, disposal and delay, so that an animation block can keep them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

struct GifImage {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width x height, rows top-down
    std::vector<std::uint8_t> palette;  // RGB triples, `colours` of them
    int colours = 0;
    int transparent = -1;  // colour index, or -1
    int disposal = 0;      // 0, 1: leave in place; 2: restore to the background; 3: to the previous
    int delay = 0;         // hundredths of a second, as stored
};

struct GifFile {
    int width = 0, height = 0;  // the logical screen
    int loops = -1;             // NETSCAPE2.0 loop count (0: for ever), -1 when absent
    std::vector<GifImage> images;
};

// Parses a GIF87a or GIF89a file. False with a message when it is not one or is cut short.
bool ReadGif(const std::vector<std::uint8_t> &file, GifFile *out, std::string *error);

}  // namespace vexa::tools
