#include "platform/screen.h"

#include <algorithm>
#include <cstring>

namespace vexa::platform {

void Screen::Resize(int width, int height, int bits) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    bits_ = bits;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    data_ = pixels_.data();
    lender_ = nullptr;
    tiles_x_ = (width_ + kTile - 1) >> kTileShift;
    tiles_y_ = (height_ + kTile - 1) >> kTileShift;
    tiles_.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, 0);
    row_first_.assign(static_cast<std::size_t>(tiles_y_), tiles_x_);
    row_last_.assign(static_cast<std::size_t>(tiles_y_), -1);
    pixel_groups_.assign(static_cast<std::size_t>(tiles_y_), 0);
    group_shift_ = 0;
    while (((tiles_x_ - 1) >> group_shift_) >= 64) ++group_shift_;
    pixels_marked_ = false;
    dirty_ = false;
    LayoutChanged();
    MarkDirty();
}

bool Screen::LendPixels(const void *lender, std::uint32_t *pixels) {
    if (!lender || !pixels || lender_ || !data_) return false;
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    std::memcpy(pixels, data_, count * 4);
    std::vector<std::uint32_t>().swap(pixels_);
    data_ = pixels;
    lender_ = lender;
    LayoutChanged();
    return true;
}

void Screen::TakeBackPixels(const void *lender) {
    if (!PixelsLentBy(lender)) return;
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    pixels_.resize(count);
    std::memcpy(pixels_.data(), data_, count * 4);
    data_ = pixels_.data();
    lender_ = nullptr;
    LayoutChanged();
}

void Screen::FoldPixelMarks() {
    pixels_marked_ = false;
    const int group = 1 << group_shift_;
    int top = tiles_y_, bottom = -1, left = tiles_x_, right = -1;
    for (int ty = 0; ty < tiles_y_; ++ty) {
        const std::uint64_t groups = pixel_groups_[static_cast<std::size_t>(ty)];
        if (!groups) continue;
        pixel_groups_[static_cast<std::size_t>(ty)] = 0;
        // The first marked tile of the first marked group and the last of the last: the span
        // stays exact, so that the present passes over no clean tile more.
        const std::uint8_t *row = &tiles_[static_cast<std::size_t>(ty) * tiles_x_];
        int lo = __builtin_ctzll(groups) << group_shift_;
        int hi = std::min(((63 - __builtin_clzll(groups)) << group_shift_) + group, tiles_x_) - 1;
        while (lo < hi && !row[lo]) ++lo;
        while (hi > lo && !row[hi]) --hi;
        WidenRow(ty, lo, hi);
        if (top > ty) top = ty;
        bottom = ty;
        left = std::min(left, row_first_[static_cast<std::size_t>(ty)]);
        right = std::max(right, row_last_[static_cast<std::size_t>(ty)]);
    }
    // The box takes in those rows' spans, whole tiles held to the screen.
    if (bottom >= 0)
        WidenBox(left << kTileShift, top << kTileShift, std::min((right + 1) << kTileShift, width_),
                 std::min((bottom + 1) << kTileShift, height_));
}

bool Screen::TakeDirty(Area *area, std::vector<Area> *rects, std::size_t max_rects) {
    if (pixels_marked_) FoldPixelMarks();
    const bool was = dirty_;
    if (area) *area = dirty_area_;
    if (rects) rects->clear();
    if (!was) return false;
    dirty_ = false;
    const int tx0 = dirty_area_.left >> kTileShift, tx1 = (dirty_area_.right - 1) >> kTileShift;
    const int ty0 = dirty_area_.top >> kTileShift, ty1 = (dirty_area_.bottom - 1) >> kTileShift;
    if (rects) {
        // Square groups of tiles, as small as keeps the list within `max_rects`.
        int level = 0;
        while (!GroupRects(level, tx0, ty0, tx1, ty1, std::max<std::size_t>(max_rects, 1), rects)) ++level;
    }
    for (int ty = ty0; ty <= ty1; ++ty) {
        int &first = row_first_[static_cast<std::size_t>(ty)], &last = row_last_[static_cast<std::size_t>(ty)];
        if (first <= last)
            std::memset(&tiles_[static_cast<std::size_t>(ty) * tiles_x_ + first], 0, static_cast<std::size_t>(last - first + 1));
        first = tiles_x_, last = -1;
    }
    return true;
}

bool Screen::GroupRects(int level, int tx0, int ty0, int tx1, int ty1, std::size_t max_rects, std::vector<Area> *rects) {
    rects->clear();
    const int gx0 = tx0 >> level, gx1 = tx1 >> level, gy0 = ty0 >> level, gy1 = ty1 >> level;
    if (gx0 == gx1 && gy0 == gy1) {
        rects->push_back(dirty_area_);  // one group: the box itself
        return true;
    }
    const int columns = gx1 - gx0 + 1;
    group_mask_.assign(static_cast<std::size_t>(columns), 0);
    open_.clear();
    for (int gy = gy0; gy <= gy1; ++gy) {
        // The groups this row of groups touches, then which of them are dirty (any tile is).
        const int ty_first = std::max(gy << level, ty0), ty_last = std::min((gy + 1) << level, ty1 + 1) - 1;
        int lo = columns, hi = -1;
        for (int ty = ty_first; ty <= ty_last; ++ty) {
            const int first = row_first_[static_cast<std::size_t>(ty)], last = row_last_[static_cast<std::size_t>(ty)];
            if (first > last) continue;
            lo = std::min(lo, (first >> level) - gx0), hi = std::max(hi, (last >> level) - gx0);
        }
        if (hi < lo) {
            open_.clear();  // nothing in this row: every rectangle above ends
            continue;
        }
        // Single tiles are their own groups: the row of tiles is the mask (0 outside its span).
        const std::uint8_t *mask = &tiles_[static_cast<std::size_t>(ty_first) * tiles_x_ + gx0];
        if (level > 0) {
            std::fill(group_mask_.begin() + lo, group_mask_.begin() + hi + 1, 0);
            for (int ty = ty_first; ty <= ty_last; ++ty) {
                const int first = row_first_[static_cast<std::size_t>(ty)], last = row_last_[static_cast<std::size_t>(ty)];
                const std::uint8_t *t = &tiles_[static_cast<std::size_t>(ty) * tiles_x_];
                for (int tx = first; tx <= last; ++tx) group_mask_[static_cast<std::size_t>((tx >> level) - gx0)] |= t[tx];
            }
            mask = group_mask_.data();
        }
        // Runs of dirty groups; a run that repeats one of the row above grows that rectangle.
        next_.clear();
        std::size_t o = 0;
        for (int x = lo; x <= hi;) {
            if (!mask[x]) {
                // Scattered changes leave long clean stretches: skipped eight groups at a time.
                ++x;
                for (std::uint64_t word; x + 8 <= hi + 1; x += 8) {
                    std::memcpy(&word, mask + x, sizeof word);
                    if (word) break;
                }
                continue;
            }
            // A wide change makes long runs: followed eight groups at a time too (marks are 0 or 1).
            int end = x;
            for (std::uint64_t word; end + 8 <= hi; end += 8) {
                std::memcpy(&word, mask + end + 1, sizeof word);
                if (word != 0x0101010101010101u) break;
            }
            while (end + 1 <= hi && mask[end + 1]) ++end;
            while (o < open_.size() && (*rects)[open_[o]].left < x) ++o;
            if (o < open_.size() && (*rects)[open_[o]].left == x && (*rects)[open_[o]].right == end + 1) {
                (*rects)[open_[o]].bottom = gy - gy0 + 1;
                next_.push_back(open_[o++]);
            } else {
                if (rects->size() == max_rects) return false;
                rects->push_back({x, gy - gy0, end + 1, gy - gy0 + 1});
                next_.push_back(rects->size() - 1);
            }
            x = end + 1;
        }
        open_.swap(next_);
    }
    // Groups to pixels, held to the box of what was drawn.
    const int shift = kTileShift + level;
    for (Area &r : *rects) {
        r.left = std::max((r.left + gx0) << shift, dirty_area_.left);
        r.top = std::max((r.top + gy0) << shift, dirty_area_.top);
        r.right = std::min((r.right + gx0) << shift, dirty_area_.right);
        r.bottom = std::min((r.bottom + gy0) << shift, dirty_area_.bottom);
    }
    return true;
}

Screen the_screen;

}  // namespace vexa::platform
