#include "platform/screen.h"

#include <algorithm>

namespace vexa::platform {

void Screen::Resize(int width, int height, int bits) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    bits_ = bits;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    tiles_x_ = (width_ + kTile - 1) >> kTileShift;
    tiles_y_ = (height_ + kTile - 1) >> kTileShift;
    tiles_.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, 0);
    dirty_ = false;
    LayoutChanged();
    MarkDirty();
}

namespace {

// Runs of dirty tiles closer than this many clean tiles are sent as one: a few clean pixels
// cost less than one more rectangle to upload.
constexpr int kJoinGap = 2;

// Adds the tile span [x0, x1] of row y, growing a rectangle of the row above with the same span.
void AddSpan(std::vector<Screen::Area> *rects, int x0, int x1, int y) {
    for (std::size_t i = 0; i < rects->size(); ++i) {
        Screen::Area &r = (*rects)[i];
        if (r.left == x0 && r.right == x1 + 1 && r.bottom == y) {
            r.bottom = y + 1;
            return;
        }
    }
    rects->push_back({x0, y, x1 + 1, y + 1});
}

}  // namespace

bool Screen::TakeDirty(Area *area, std::vector<Area> *rects) {
    const bool was = dirty_;
    if (area) *area = dirty_area_;
    if (rects) rects->clear();
    if (!was) return false;
    dirty_ = false;
    const int tx0 = dirty_area_.left >> kTileShift, tx1 = (dirty_area_.right - 1) >> kTileShift;
    const int ty0 = dirty_area_.top >> kTileShift, ty1 = (dirty_area_.bottom - 1) >> kTileShift;
    auto row = [&](int ty) { return &tiles_[static_cast<std::size_t>(ty) * tiles_x_]; };
    if (rects) {
        // Tile rectangles first: runs in each row, stacked where rows repeat a run.
        bool too_many = false;
        for (int ty = ty0; ty <= ty1 && !too_many; ++ty) {
            const std::uint8_t *t = row(ty);
            int x = tx0;
            while (x <= tx1) {
                while (x <= tx1 && !t[x]) ++x;
                if (x > tx1) break;
                int end = x;
                for (int gap = 0, at = x + 1; at <= tx1 && gap <= kJoinGap; ++at) {
                    if (t[at]) end = at, gap = 0;
                    else ++gap;
                }
                AddSpan(rects, x, end, ty);
                x = end + 1;
            }
            too_many = rects->size() > kMaxRects;
        }
        if (too_many) {
            rects->clear();
            // Spread thin: one span a row, stacked where rows repeat it; then the box alone.
            for (int ty = ty0; ty <= ty1; ++ty) {
                const std::uint8_t *t = row(ty);
                int a = tx0, b = tx1;
                while (a <= tx1 && !t[a]) ++a;
                while (b >= a && !t[b]) --b;
                if (a <= b) AddSpan(rects, a, b, ty);
            }
            if (rects->size() > kMaxRects) {
                rects->clear();
                rects->push_back({tx0, ty0, tx1 + 1, ty1 + 1});
            }
        }
        // Tiles to pixels, held to the box of what was drawn.
        for (Area &r : *rects) {
            r.left = std::max(r.left << kTileShift, dirty_area_.left);
            r.top = std::max(r.top << kTileShift, dirty_area_.top);
            r.right = std::min(r.right << kTileShift, dirty_area_.right);
            r.bottom = std::min(r.bottom << kTileShift, dirty_area_.bottom);
        }
    }
    for (int ty = ty0; ty <= ty1; ++ty) std::memset(row(ty) + tx0, 0, static_cast<std::size_t>(tx1 - tx0 + 1));
    return true;
}

Screen &TheScreen() {
    static Screen screen;
    return screen;
}

}  // namespace vexa::platform
