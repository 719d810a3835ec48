// The batch of bitmap-to-screen copies: GdiSetBatchLimit, GdiGetBatchLimit and GdiFlush.
//
// Chaos and Order copies every cell of the picture onto the screen every tick, in an order
// that scatters them over the whole screen; on a large screen one thread cannot keep enough of
// those scattered rows in flight. Queued, the copies land together, a large batch in row
// bands on the drawing threads (row_bands.h): each band applies, in their original order, the
// parts of the copies that fall in its rows.
// Every screen pixel thus sees the same writes in the same order as one by one, the sources
// (bitmaps, never the screen) are not written meanwhile, and the dirty marks are made
// afterwards on the calling thread from each copy's changed rows, as the copy alone would
// have made them: the same pixels and the same marks.
//
// Nothing is batched unless a caller raises the limit above 1. While copies wait, every other
// GDI call applies them first (the look-up of its DC or objects does), and so do presenting,
// frame capture, screen pictures and resizing the screen: nothing reads or draws on either
// surface before the copies queued ahead of it have landed.
#include "platform/gdi/blit_batch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/row_bands.h"

namespace vexa::platform {

bool gdi_batch_pending = false;
bool gdi_batch_open = false;

namespace {

constexpr DWORD kNoBatching = 1;
constexpr std::size_t kMostQueued = std::size_t{1} << 16;  // applied when this many wait, whatever the limit
// A batch of fewer pixels lands on the calling thread. A batch of scattered cells waits on
// the memory at each row, and one core keeps only so many rows in flight: bands on other
// cores keep more. At 1920 x 1080 (2 M pixels) a tick of Chaos and Order is no faster on
// threads on a quiet machine; on a busy virtual machine, whose memory others share, it cost
// a fifth to a half less in most runs measured and a sixth more in some (when its processors
// are short, a worker's band waits); at 3840 x 2160 a third to a half less. Smaller screens
// stay on one thread, where handing bands over would cost more than it saves.
constexpr std::int64_t kThreadedPixels = std::int64_t{1} << 20;
std::int64_t threaded_pixels = kThreadedPixels;

struct Batch {
    DWORD limit = kNoBatching;
    std::vector<ColourCopy> copies;
    std::int64_t pixels = 0;
    int top = INT_MAX, bottom = INT_MIN;        // the rows the queued copies reach
    std::vector<RowMarks> marks[kMaxRowBands];  // each band's marks of the copies it applied
    std::vector<int> band_of;                   // the band of each row the copies reach
    // The tiles of the screen's dirty map the copies mark, from the batch's top tile row on,
    // each row's first and last marked tile, and each band's pixel box of its marks.
    std::vector<std::uint8_t> tiles;
    std::size_t tiles_across = 0;
    std::vector<int> tile_first, tile_last;
    RECT boxes[kMaxRowBands] = {};
};
Batch &TheBatch() {
    static Batch batch;
    return batch;
}

// The bands of a large batch: as many as the drawing threads allow (row_bands.h); the batch's
// rows in whole tile rows of the dirty map.
int BandsFor(const Batch &b) {
    if (b.pixels < threaded_pixels) return 1;
    const int tile_rows = ((b.bottom - 1) >> Screen::kTileShift) - (b.top >> Screen::kTileShift) + 1;
    return RowBandsFor(tile_rows, std::max(b.pixels, kThreadedPixels));
}

void ApplyInOrder(const Batch &b) {
    for (const ColourCopy &c : b.copies) {
        RowMarks marks = Unmarked(c);
        CopyColourBand(c, c.dest.top, c.dest.bottom, &marks);
        MarkCopy(marks);
    }
}

// The rows of band k: [edge(k), edge(k + 1)), as the row bands split the batch's tile rows, so
// that every tile row of the dirty map belongs to one band.
struct Bands {
    int top = 0, bottom = 0, count = 0;
    int TileTop() const { return top >> Screen::kTileShift; }
    int TileBottom() const { return ((bottom - 1) >> Screen::kTileShift) + 1; }
    int Edge(int k) const {
        if (k <= 0) return top;
        if (k >= count) return bottom;
        return (TileTop() + static_cast<int>(std::int64_t{TileBottom() - TileTop()} * k / count)) << Screen::kTileShift;
    }
};

// Band k applies its part of every copy, in their order, and keeps what each changed there.
void ApplyBand(Batch &b, const Bands &bands, int k) {
    const int y0 = bands.Edge(k), y1 = bands.Edge(k + 1);
    RowMarks *marks = b.marks[k].data();
    const std::size_t n = b.copies.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ColourCopy &c = b.copies[i];
        const int from = std::max<int>(c.dest.top, y0), to = std::min<int>(c.dest.bottom, y1);
        if (from >= to) continue;
        marks[i] = Unmarked(c);
        CopyColourBand(c, from, to, &marks[i]);
    }
}

// Band k then puts, in its own tile rows of the batch's map, the part that falls there of each
// copy's mark (its changed rows from first to last, over every band), and the pixel box of
// those parts.
void MarkBand(Batch &b, const Bands &bands, int k) {
    const int y0 = bands.Edge(k), y1 = bands.Edge(k + 1), tile_top = bands.top >> Screen::kTileShift;
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (std::size_t i = 0; i < b.copies.size(); ++i) {
        const ColourCopy &c = b.copies[i];
        if (c.dest.bottom <= y0 || c.dest.top >= y1) continue;
        RowMarks all = Unmarked(c);
        const int kb0 = b.band_of[static_cast<std::size_t>(c.dest.top - bands.top)];
        const int kb1 = b.band_of[static_cast<std::size_t>(c.dest.bottom - 1 - bands.top)];
        for (int kb = kb0; kb <= kb1; ++kb) Widen(&all, b.marks[kb][i]);
        const int from = std::max(all.first, y0), to = std::min(all.last + 1, y1);
        if (from >= to) continue;
        const int tx0 = all.left >> Screen::kTileShift, tx1 = (all.right - 1) >> Screen::kTileShift;
        for (int ty = from >> Screen::kTileShift; ty <= (to - 1) >> Screen::kTileShift; ++ty) {
            const std::size_t row = static_cast<std::size_t>(ty - tile_top);
            std::fill(&b.tiles[row * b.tiles_across + tx0], &b.tiles[row * b.tiles_across + tx1] + 1, 1);
            b.tile_first[row] = std::min(b.tile_first[row], tx0);
            b.tile_last[row] = std::max(b.tile_last[row], tx1);
        }
        box = RECT{std::min<LONG>(box.left, all.left), std::min<LONG>(box.top, from),
                   std::max<LONG>(box.right, all.right), std::max<LONG>(box.bottom, to)};
    }
    b.boxes[k] = box;
}

// Marks the screen from the map: one rectangle a run of marked tiles in a tile row, held to
// the box of all the marks. That marks the same tiles, row spans and box as the copies' marks
// one by one would.
void MarkRuns(Batch &b, const Bands &bands) {
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int k = 0; k < bands.count; ++k)
        box = RECT{std::min(box.left, b.boxes[k].left), std::min(box.top, b.boxes[k].top),
                   std::max(box.right, b.boxes[k].right), std::max(box.bottom, b.boxes[k].bottom)};
    const int tile_top = bands.top >> Screen::kTileShift;
    Screen &screen = TheScreen();
    for (std::size_t row = 0; row < b.tile_first.size(); ++row) {
        int tx = b.tile_first[row];
        const int last = b.tile_last[row];
        std::uint8_t *tiles = &b.tiles[row * b.tiles_across];
        const int y = (tile_top + static_cast<int>(row)) << Screen::kTileShift;
        while (tx <= last) {
            const int start = tx;
            while (tx <= last && tiles[tx]) tiles[tx++] = 0;
            if (tx > start)
                screen.MarkDirtyInside(std::max<int>(start << Screen::kTileShift, box.left), std::max<int>(y, box.top),
                                       std::min<int>(tx << Screen::kTileShift, box.right),
                                       std::min<int>(y + Screen::kTile, box.bottom));
            while (tx <= last && !tiles[tx]) ++tx;
        }
    }
}

void ApplyInBands(Batch &b, int count) {
    const std::size_t n = b.copies.size();
    const Bands bands{b.top, b.bottom, count};
    for (int k = 0; k < count; ++k)
        if (b.marks[k].size() < n) b.marks[k].resize(n);
    b.band_of.resize(static_cast<std::size_t>(b.bottom - b.top));
    for (int k = 0; k < count; ++k)
        std::fill(b.band_of.begin() + (bands.Edge(k) - b.top), b.band_of.begin() + (bands.Edge(k + 1) - b.top), k);
    const int tile_rows = ((b.bottom - 1) >> Screen::kTileShift) - (b.top >> Screen::kTileShift) + 1;
    b.tiles_across = static_cast<std::size_t>((TheScreen().Width() + Screen::kTile - 1) >> Screen::kTileShift);
    if (b.tiles.size() < static_cast<std::size_t>(tile_rows) * b.tiles_across)
        b.tiles.resize(static_cast<std::size_t>(tile_rows) * b.tiles_across, 0);
    b.tile_first.assign(static_cast<std::size_t>(tile_rows), INT_MAX);
    b.tile_last.assign(static_cast<std::size_t>(tile_rows), INT_MIN);
    // The copies all land before any mark is worked out: a copy's mark spans the rows it
    // changed in every band.
    RunRowBands(bands.TileTop(), bands.TileBottom(), count, [&](int k, int, int) { ApplyBand(b, bands, k); });
    RunRowBands(bands.TileTop(), bands.TileBottom(), count, [&](int k, int, int) { MarkBand(b, bands, k); });
    MarkRuns(b, bands);
}

}  // namespace

bool QueueScreenCopy(const ColourCopy &c) {
    Batch &b = TheBatch();
    if (b.limit <= kNoBatching) return false;
    try {
        b.copies.push_back(c);
    } catch (const std::bad_alloc &) {
        FlushGdiBatch();
        return false;
    }
    b.pixels += std::int64_t{c.dest.right - c.dest.left} * (c.dest.bottom - c.dest.top);
    b.top = std::min<int>(b.top, c.dest.top);
    b.bottom = std::max<int>(b.bottom, c.dest.bottom);
    gdi_batch_pending = true;
    if (b.copies.size() >= std::min<std::size_t>(b.limit, kMostQueued)) FlushGdiBatch();
    return true;
}

void FlushGdiBatch() {
    gdi_batch_pending = false;
    Batch &b = TheBatch();
    if (b.copies.empty()) return;
    const int bands = BandsFor(b);
    if (bands <= 1)
        ApplyInOrder(b);
    else
        ApplyInBands(b, bands);
    b.copies.clear();
    b.pixels = 0;
    b.top = INT_MAX, b.bottom = INT_MIN;
}

void ResetGdiBatch() {
    FlushGdiBatch();
    TheBatch().limit = kNoBatching;
    gdi_batch_open = false;
    threaded_pixels = kThreadedPixels;
}

void SetThreadedBatchPixels(std::int64_t pixels) { threaded_pixels = pixels; }

}  // namespace vexa::platform

using namespace vexa::platform;

BOOL GdiFlush(void) {
    FlushGdiBatch();
    return TRUE;
}

// 0 asks for the default, which here is no batching.
DWORD GdiSetBatchLimit(DWORD dw) {
    FlushGdiBatch();
    Batch &b = TheBatch();
    const DWORD old = b.limit;
    b.limit = dw == 0 ? kNoBatching : dw;
    gdi_batch_open = b.limit > kNoBatching;
    // Room for the copies the caller expects, so that queueing them allocates nothing.
    if (b.limit > kNoBatching) {
        try {
            b.copies.reserve(std::min<std::size_t>(b.limit, kMostQueued));
        } catch (const std::bad_alloc &) {
        }
    }
    return old;
}

DWORD GdiGetBatchLimit(void) { return TheBatch().limit; }
