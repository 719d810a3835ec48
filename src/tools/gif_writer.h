// Writing GIF89a: whole animations from the frames of an animation block (so that an
// extracted animation can be viewed anywhere), and the pieces a render streams frame by frame.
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

// One image of a GIF: palette indices over a rectangle of the logical screen.
struct GifImage {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels;   // top-down, width x height
    std::vector<std::uint8_t> palette;  // RGB triples, 1 to 256 of them
    int transparent = -1;               // the index shown as transparent, or -1
};

// The header, logical screen and loop count.
void AppendGifHeader(std::vector<std::uint8_t> *out, int width, int height, int loops);
// The image's descriptor, colour table and LZW data (what follows its control extension).
void AppendGifImageData(std::vector<std::uint8_t> *out, const GifImage &image);
// The control extension before an image: delay in hundredths of a second; disposal 1 leaves
// the image in place, 2 clears its rectangle to the background.
void AppendGifControl(std::vector<std::uint8_t> *out, int delay_cs, int disposal, int transparent);
inline void AppendGifTrailer(std::vector<std::uint8_t> *out) { out->push_back(0x3B); }

}  // namespace vexa::tools
