/*
 * Places the virtual screen on an output and maps output pixels back to screen pixels.
 * OutputToScreen needs the rectangle that ScaledOutputRect gave for the same screen size, or
 * positions won't match the picture. Nothing is remembered between calls, and the mode names
 * convert both ways.
 */
#include "platform/backend/scaling.h"

#include <algorithm>
#include <cstdint>

namespace vexa::platform {

OutputRect ScaledOutputRect(ScaleMode mode, int sw, int sh, int ow, int oh) {
    if (sw < 1 || sh < 1 || ow < 1 || oh < 1) return {};
    // A picture larger than the output gets a negative origin: 640 wide on 600 starts at -20.
    auto centred = [&](std::int64_t w, std::int64_t h) {
        return OutputRect{static_cast<int>((ow - w) / 2), static_cast<int>((oh - h) / 2), static_cast<int>(w),
                          static_cast<int>(h)};
    };
    switch (mode) {
    case ScaleMode::Stretch: return {0, 0, ow, oh};
    case ScaleMode::Native: return centred(sw, sh);
    case ScaleMode::Integer: {
        // The smaller quotient fits both ways: 640x480 on 1920x1080 gives min(3, 2) = 2, so
        // 1280x960 at 320, 60.
        int factor = std::min(ow / sw, oh / sh);
        if (factor >= 1) return centred(std::int64_t{sw} * factor, std::int64_t{sh} * factor);
        break;  // the screen is larger than the output: shrink it as Fit does
    }
    case ScaleMode::Fit: break;
    }
    // Compare the aspects in 64 bits: the side that limits is the one filled.
    if (std::int64_t{ow} * sh <= std::int64_t{oh} * sw)
        return centred(ow, std::max<std::int64_t>(1, (std::int64_t{sh} * ow + sw / 2) / sw));
    // Height limits here: 640x480 on 1920x1080 becomes 1440x1080 at x = 240. Adding sh / 2 rounds
    // to nearest, and the minimum of 1 keeps a very thin picture from vanishing.
    return centred(std::max<std::int64_t>(1, (std::int64_t{sw} * oh + sh / 2) / sh), oh);
}

void OutputToScreen(const OutputRect &r, int sw, int sh, int ox, int oy, int *sx, int *sy) {
    if (r.width < 1 || r.height < 1) {
        *sx = *sy = 0;
        return;
    }
    // Multiplying before dividing keeps precision: with r.x 240, width 1440 and sw 640, ox 960
    // gives 320.
    std::int64_t x = (std::int64_t{ox} - r.x) * sw / r.width;
    std::int64_t y = (std::int64_t{oy} - r.y) * sh / r.height;
    if (ox < r.x) x = -1;  // integer division rounds towards zero; left of the picture is off it
    if (oy < r.y) y = -1;
    *sx = static_cast<int>(std::clamp<std::int64_t>(x, 0, sw - 1));
    *sy = static_cast<int>(std::clamp<std::int64_t>(y, 0, sh - 1));
}

bool ParseScaleMode(const std::string &name, ScaleMode *mode) {
    static const struct {
        const char *name;
        ScaleMode mode;
    } modes[] = {{"fit", ScaleMode::Fit}, {"integer", ScaleMode::Integer}, {"stretch", ScaleMode::Stretch},
                 {"native", ScaleMode::Native}};
    // The match is exact and case-sensitive; without one, *mode stays untouched.
    for (const auto &m : modes)
        if (name == m.name) return *mode = m.mode, true;
    return false;
}

const char *ScaleModeName(ScaleMode mode) {
    switch (mode) {
    case ScaleMode::Fit: return "fit";
    case ScaleMode::Integer: return "integer";
    case ScaleMode::Stretch: return "stretch";
    case ScaleMode::Native: return "native";
    }
    // Reached only by a value outside the enumerators.
    return "fit";
}

}  // namespace vexa::platform
