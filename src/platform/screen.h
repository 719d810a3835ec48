// The screen: one 32-bit surface the size of the virtual screen. Window device contexts
// draw straight into it; the backend presents it and never draws on it.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa::platform {

class Screen {
public:
    // Pixels are 0x00RRGGBB, rows top-down, `width` pixels a row.
    void Resize(int width, int height, int bits);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Colour depth the system sees (GetDeviceCaps BITSPIXEL); 8 or less selects the palette emulation.
    int Bits() const { return bits_; }
    std::uint32_t *Pixels() { return pixels_.data(); }
    const std::uint32_t *Pixels() const { return pixels_.data(); }
    std::uint32_t *Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    // Set by everything that draws; the backend takes it when it presents. The dirty area is
    // the bounding box of what was drawn since (right and bottom exclusive).
    struct Area {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    void MarkDirty() { MarkDirty(0, 0, width_, height_); }
    void MarkDirty(int left, int top, int right, int bottom) {
        left = left < 0 ? 0 : left, top = top < 0 ? 0 : top;
        right = right > width_ ? width_ : right, bottom = bottom > height_ ? height_ : bottom;
        if (left >= right || top >= bottom) return;
        if (!dirty_) {
            dirty_area_ = {left, top, right, bottom};
        } else {
            if (left < dirty_area_.left) dirty_area_.left = left;
            if (top < dirty_area_.top) dirty_area_.top = top;
            if (right > dirty_area_.right) dirty_area_.right = right;
            if (bottom > dirty_area_.bottom) dirty_area_.bottom = bottom;
        }
        dirty_ = true;
    }
    bool Dirty() const { return dirty_; }
    bool TakeDirty(Area *area = nullptr) {
        bool was = dirty_;
        if (area) *area = dirty_area_;
        dirty_ = false;
        return was;
    }
    // The colour the backend shows around the scaled screen.
    std::uint32_t border_colour = 0;

private:
    int width_ = 0;
    int height_ = 0;
    int bits_ = 32;
    bool dirty_ = true;
    Area dirty_area_;
    std::vector<std::uint32_t> pixels_;
};

Screen &TheScreen();

}  // namespace vexa::platform
