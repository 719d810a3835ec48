// The screen: one 32-bit surface the size of the virtual screen. Window device contexts
// draw straight into it; the backend presents it and never draws on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vexa::platform {

class Screen {
public:
    Screen() = default;
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    // A lender let go of after the screen (at the process's exit) finds nothing lent.
    ~Screen() { lender_ = nullptr; }
    // Pixels are 0x00RRGGBB, rows top-down, `width` pixels a row.
    void Resize(int width, int height, int bits);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Colour depth the system sees (GetDeviceCaps BITSPIXEL); 8 or less selects the palette emulation.
    int Bits() const { return bits_; }
    std::uint32_t *Pixels() { return data_; }
    const std::uint32_t *Pixels() const { return data_; }
    std::uint32_t *Row(int y) { return data_ + static_cast<std::size_t>(y) * width_; }

    // The pixels may live in memory a backend lends: the window's own image, so that presenting
    // copies nothing. LendPixels copies the picture into `pixels` (rows of Width() pixels, no
    // padding) and the screen is drawn there from then on; TakeBackPixels copies it back into
    // the screen's own memory, which the lender does before it frees its. A Resize ends a
    // lending without copying. Device contexts resolve their target again after either. Only
    // one lender at a time: false when another holds the screen.
    bool LendPixels(const void *lender, std::uint32_t *pixels);
    void TakeBackPixels(const void *lender);
    bool PixelsLentBy(const void *lender) const { return lender && lender_ == lender; }

    // What was drawn since the backend last presented: marked in tiles of kTile x kTile pixels,
    // handed out as a short list of rectangles (right and bottom exclusive) and their bounding box.
    struct Area {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    static constexpr int kTileShift = 2;
    static constexpr int kTile = 1 << kTileShift;
    void MarkDirty() { MarkDirty(0, 0, width_, height_); }
    void MarkDirty(int left, int top, int right, int bottom) {
        left = left < 0 ? 0 : left, top = top < 0 ? 0 : top;
        right = right > width_ ? width_ : right, bottom = bottom > height_ ? height_ : bottom;
        if (left >= right || top >= bottom) return;
        MarkDirtyInside(left, top, right, bottom);
    }
    // The same for a rectangle already inside the screen and not empty.
    void MarkDirtyInside(int left, int top, int right, int bottom) {
        WidenBox(left, top, right, bottom);
        MarkTilesInside(left, top, right, bottom);
    }
    // Its two halves: the tiles (and their rows' spans) and the bounding box. The first writes
    // only the state of the tile rows the rectangle covers, so threads that mark disjoint tile
    // rows may do so side by side, their boxes then widened one after another.
    void MarkTilesInside(int left, int top, int right, int bottom) {
        const int tx0 = left >> kTileShift, tx1 = (right - 1) >> kTileShift;
        const int ty0 = top >> kTileShift, ty1 = (bottom - 1) >> kTileShift;
        if (tx0 == tx1 && ty0 == ty1) {  // a pixel or a small cell: one tile
            tiles_[static_cast<std::size_t>(ty0) * tiles_x_ + tx0] = 1;
            WidenRow(ty0, tx0, tx1);
            return;
        }
        for (int ty = ty0; ty <= ty1; ++ty) {
            WidenRow(ty, tx0, tx1);
            std::uint8_t *row = &tiles_[static_cast<std::size_t>(ty) * tiles_x_];
            if (tx1 - tx0 < 8) {
                for (int tx = tx0; tx <= tx1; ++tx) row[tx] = 1;
            } else {
                std::memset(row + tx0, 1, static_cast<std::size_t>(tx1 - tx0 + 1));
            }
        }
    }
    void MarkBoxInside(int left, int top, int right, int bottom) { WidenBox(left, top, right, bottom); }
    // The same for one pixel inside the screen, the mark Sandstorm makes a pixel: its tile, and
    // a bit for its group of tiles in the row's word, no compare. TakeDirty finds the row's
    // outermost marked tiles in its outermost marked groups, grows the row's span to them and
    // the box to whole tiles of those spans.
    void MarkDirtyPixel(int x, int y) {
        const std::size_t tx = static_cast<std::size_t>(x >> kTileShift), ty = static_cast<std::size_t>(y >> kTileShift);
        tiles_[ty * static_cast<std::size_t>(tiles_x_) + tx] = 1;
        pixel_groups_[ty] |= std::uint64_t{1} << (tx >> group_shift_);
        pixels_marked_ = true;
    }
    bool Dirty() const { return dirty_ || pixels_marked_; }
    // Takes the dirty state: the bounding box in `area`, and in `rects` (when given) rectangles
    // that cover every dirty tile, at most `max_rects` of them, inside the screen. Scattered
    // changes give many small rectangles: each costs the display one more request, but far
    // fewer pixels to scale and send than their box.
    static constexpr std::size_t kMaxRects = 2048;
    bool TakeDirty(Area *area = nullptr, std::vector<Area> *rects = nullptr, std::size_t max_rects = kMaxRects);

    // Bumped by every change of what a device context's drawing lands on or is clipped to:
    // the screen's size, and the geometry, visibility and stacking of windows. Device contexts
    // keep what they resolved until it moves.
    std::uint64_t LayoutGeneration() const { return layout_generation_; }
    void LayoutChanged() { ++layout_generation_; }

    // The colour the backend shows around the scaled screen.
    std::uint32_t border_colour = 0;

private:
    int width_ = 0;
    int height_ = 0;
    int bits_ = 32;
    bool dirty_ = true;
    Area dirty_area_;
    int tiles_x_ = 0, tiles_y_ = 0;
    std::vector<std::uint8_t> tiles_;  // 1 where the tile was drawn on
    // For each row of tiles, the groups of 2^group_shift_ tiles (at most 64 groups a row) in
    // which single pixels were marked since the last take, not yet in the spans and box.
    std::vector<std::uint64_t> pixel_groups_;
    int group_shift_ = 0;
    bool pixels_marked_ = false;
    void FoldPixelMarks();
    // The dirty tiles of each tile row lie in columns [row_first_, row_last_] (none: first >
    // last), so that taking scattered changes reads only the rows and spans they touched.
    std::vector<int> row_first_, row_last_;
    void WidenBox(int left, int top, int right, int bottom) {
        if (!dirty_) {
            dirty_area_ = {left, top, right, bottom};
            dirty_ = true;
        } else {
            if (left < dirty_area_.left) dirty_area_.left = left;
            if (top < dirty_area_.top) dirty_area_.top = top;
            if (right > dirty_area_.right) dirty_area_.right = right;
            if (bottom > dirty_area_.bottom) dirty_area_.bottom = bottom;
        }
    }
    void WidenRow(int ty, int tx0, int tx1) {
        int &first = row_first_[static_cast<std::size_t>(ty)], &last = row_last_[static_cast<std::size_t>(ty)];
        if (tx0 < first) first = tx0;
        if (tx1 > last) last = tx1;
    }
    // Rectangles of groups of 2^level x 2^level tiles; false when they would be too many.
    bool GroupRects(int level, int tx0, int ty0, int tx1, int ty1, std::size_t max_rects, std::vector<Area> *rects);
    std::vector<std::uint8_t> group_mask_;
    std::vector<std::size_t> open_, next_;
    std::uint64_t layout_generation_ = 1;
    // The screen's own pixels (empty while lent) and where they are drawn.
    std::vector<std::uint32_t> pixels_;
    std::uint32_t *data_ = nullptr;
    const void *lender_ = nullptr;
};

// At namespace scope, reached through an inline accessor: every drawing call reaches it, and a
// function's own static would be checked for its first use each time.
extern Screen the_screen;
inline Screen &TheScreen() { return the_screen; }

}  // namespace vexa::platform
