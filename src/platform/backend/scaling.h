// How the virtual screen is laid on the output (a window or a display): where it goes and at
// what size. The rest of the output shows the border colour.
#pragma once

#include <string>

namespace vexa::platform {

enum class ScaleMode {
    Fit,      // as large as fits, the aspect kept
    Integer,  // the largest whole multiple that fits (a smaller output: as Fit)
    Stretch,  // the whole output, the aspect given up
    Native,   // one output pixel a screen pixel, centred (cropped when the output is smaller)
};

struct OutputRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OutputRect &) const = default;
};

// The rectangle of an output of `output_width` x `output_height` that shows a screen of
// `screen_width` x `screen_height`. Sizes below 1 give an empty rectangle.
OutputRect ScaledOutputRect(ScaleMode mode, int screen_width, int screen_height, int output_width, int output_height);

// Output pixel to screen pixel through `rect` (clamped to the screen).
void OutputToScreen(const OutputRect &rect, int screen_width, int screen_height, int ox, int oy, int *sx, int *sy);

// "fit", "integer", "stretch", "native"; false for anything else.
bool ParseScaleMode(const std::string &name, ScaleMode *mode);
const char *ScaleModeName(ScaleMode mode);

}  // namespace vexa::platform
