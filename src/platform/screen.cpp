#include "platform/screen.h"

namespace vexa::platform {

void Screen::Resize(int width, int height, int bits) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    bits_ = bits;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    dirty_ = false;
    MarkDirty();
}

Screen &TheScreen() {
    static Screen screen;
    return screen;
}

}  // namespace vexa::platform
