// The frames of an animation block made from an animated GIF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

struct AnimationFrame {
    std::vector<std::uint8_t> dib;  // packed DIB
    int x = 0, y = 0;
    int delay = 100;  // milliseconds
    bool transparent = false;
    std::uint32_t key = 0;  // colour table index, or 0x00BBGGRR for deep frames
    bool restore = false;   // the previous frame's rectangle goes back to the background first
};

// Each GIF image becomes a frame of its own size and place with its colour table, its
// transparent index (flag bit 0) and its delay; an image the GIF disposes to the background
// makes the next frame restore its rectangle (flag bit 1). A GIF that restores to the previous
// image, or a depth other than 8 asked for, gives full-size composed frames instead.
// `width` and `height` get the GIF's logical screen.
bool GifToAnimationFrames(const std::string &path, int bits, std::vector<AnimationFrame> *frames, int *width,
                          int *height, std::string *error);

}  // namespace vexa::tools
