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
    // Set by everything that draws; the backend clears it when it presents.
    void MarkDirty() { dirty_ = true; }
    bool TakeDirty() {
        bool was = dirty_;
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
    std::vector<std::uint32_t> pixels_;
};

Screen &TheScreen();

}  // namespace vexa::platform
