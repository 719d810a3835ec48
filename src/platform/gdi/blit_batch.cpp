// The batch of bitmap-to-screen copies: GdiSetBatchLimit, GdiGetBatchLimit and GdiFlush.
//
// Chaos and Order copies every cell of the picture onto the screen every tick, in an order
// that scatters them over the whole screen; on a large screen one thread cannot keep enough of
// those scattered rows in flight. Queued, the copies land together, a large batch in row
// bands on the drawing threads (row_bands.h): each band applies, in their original order, the
// parts of the copies that fall in its rows.
// Every screen pixel thus sees the same writes in the same order as one by one, and the
// sources (bitmaps, never the screen) are not written meanwhile. Each copy's dirty mark is
// made from its changed rows as the copy alone would have made it: by its band when it lies
// in one, by the calling thread once all bands are done when it reaches over a band's edge.
// The same pixels and the same marks.
//
// Nothing is batched unless a caller raises the limit above 1. While copies wait, every other
// GDI call applies them first (the look-up of its DC or objects does), and so do presenting,
// frame capture, screen pictures and resizing the screen: nothing reads or draws on either
// surface before the copies queued ahead of it have landed.
#include "platform/gdi/blit_batch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/row_bands.h"

namespace vexa::platform {

bool gdi_batch_pending = false;
bool gdi_batch_open = false;

namespace {

constexpr DWORD kNoBatching = 1;
constexpr std::size_t kMostQueued = std::size_t{1} << 16;  // applied when this many wait, whatever the limit
constexpr std::size_t kQueueBytes = std::size_t{4} << 20;
// A batch of fewer pixels lands on the calling thread. A batch of scattered cells waits on
// the memory at each row, and one core keeps only so many rows in flight: bands on other
// cores keep more. Measured on a 15-core virtual machine, Chaos and Order's tick (median,
// drawn and presented) at 1920 x 1080 (2 M pixels): 1.2 ms on eight bands against 2.3 ms on
// one thread; at 3840 x 2160, 4.3 against 14.5. Smaller screens stay on one thread, where
// handing bands over would cost more than it saves.
constexpr std::int64_t kThreadedPixels = std::int64_t{1} << 20;
std::int64_t threaded_pixels = kThreadedPixels;
int last_bands = 0;
// A batch that reaches this many copies fewer than the last one that landed on bands is taken
// to be as large: the drawing threads are woken then, so that its landing does not wait for
// them to wake. On the machine measured a wake-up takes about 0.1 ms, the first worker woken
// wakes the others, and queueing a copy takes about 40 ns: 8,192 copies are about the 0.3 ms
// that takes. At 1920 x 1080 Chaos and Order's tick went from 1.13 to 1.04 ms (median of ten
// interleaved runs; p99 1.55 to 1.31).
constexpr std::size_t kWakeAhead = 8192;
std::size_t last_banded_copies = 0;  // the last batch's copies when it landed on bands, else 0

// A queued copy: where it lands and its source's offset; its surfaces are those of the
// batch's `surfaces[pair]`. Half a ColourCopy, so that a tick's list is half as many lines to
// write and read.
struct Queued {
    RECT dest;
    int ox, oy;
    std::uint32_t pair;
};
struct Surfaces {
    std::uint32_t *dst;
    int dst_width;
    const std::uint32_t *src;
    int src_width;
    bool operator==(const Surfaces &) const = default;
};

struct Batch {
    DWORD limit = kNoBatching;
    // The copies queue in one of up to eight lists, the next one after each landing on threads.
    // Writing memory that other cores have just read waits on their caches line by line: at
    // 1920 x 1080 queueing a tick of Chaos and Order (8,160 copies) took about 0.5 ms after
    // landing on threads from one list against 0.23 ms on one thread; three lists, 0.45;
    // eight, 0.3. At 3840 x 2160 (32,400 copies) more lists were no faster; the lists taken
    // in turn hold at most kQueueBytes.
    std::vector<Queued> lists[8];
    std::size_t filling = 0;
    std::vector<Queued> &Copies() { return lists[filling]; }
    const std::vector<Queued> &Copies() const { return lists[filling]; }
    std::vector<Surfaces> surfaces;  // the pairs of surfaces the queued copies name, in order
    ColourCopy CopyOf(const Queued &q) const {
        const Surfaces &s = surfaces[q.pair];
        return ColourCopy{s.dst, s.dst_width, s.src, s.src_width, q.dest, q.ox, q.oy};
    }
    std::int64_t pixels = 0;
    int top = INT_MAX, bottom = INT_MIN;               // the rows the queued copies reach
    std::vector<std::uint32_t> of_band[kMaxRowBands];  // the copies that reach each band's rows
    std::vector<std::uint32_t> straddling;             // the copies that reach over a band's edge
    std::vector<RowMarks> marks[kMaxRowBands];         // each band's marks of its part of those
    std::vector<int> band_of;                          // the band of each row the copies reach
    std::vector<int> over;                             // the copies over each tile row boundary
    RECT boxes[kMaxRowBands] = {};                     // each band's pixel box of its marks
};
Batch &TheBatch() {
    static Batch batch;
    return batch;
}

// The bands of a large batch: as many as the drawing threads allow (row_bands.h), since its
// scattered cells wait on the memory at each row however few they are; the batch's rows in
// whole tile rows of the dirty map.
int BandsFor(const Batch &b) {
    if (b.pixels < threaded_pixels) return 1;
    return MostRowBands(((b.bottom - 1) >> Screen::kTileShift) - (b.top >> Screen::kTileShift) + 1);
}

void ApplyInOrder(const Batch &b) {
    for (const Queued &q : b.Copies()) {
        const ColourCopy c = b.CopyOf(q);
        RowMarks marks = Unmarked(c);
        CopyColourBand(c, c.dest.top, c.dest.bottom, &marks);
        MarkCopy(marks);
    }
}

// The rows of band k: [Edge(k), Edge(k + 1)), whole tile rows of the dirty map (but for the
// batch's own top and bottom), so that every tile row belongs to one band.
struct Bands {
    int top = 0, bottom = 0, count = 0;
    int edges[kMaxRowBands + 1] = {};
    int TileTop() const { return top >> Screen::kTileShift; }
    int TileBottom() const { return ((bottom - 1) >> Screen::kTileShift) + 1; }
    int Edge(int k) const { return edges[k]; }
};

// The batch's rows in `count` bands of about as many tile rows each, every inner edge moved,
// by at most a quarter of a band, to the tile row boundary the fewest copies reach over (the
// nearest of those), so that most copies lie in one band: a screen of cells gets edges
// between its rows of cells.
Bands BandsOf(Batch &b, int count) {
    Bands bands;
    bands.top = b.top, bands.bottom = b.bottom, bands.count = count;
    const int tile_top = bands.TileTop(), tile_rows = bands.TileBottom() - tile_top;
    // over[t]: how many copies reach over the boundary above tile row t (from the top's).
    std::vector<int> &over = b.over;
    over.assign(static_cast<std::size_t>(tile_rows) + 1, 0);
    for (const Queued &c : b.Copies()) {
        const int first = (c.dest.top >> Screen::kTileShift) - tile_top;
        const int last = ((c.dest.bottom - 1) >> Screen::kTileShift) - tile_top;
        if (first < last) ++over[static_cast<std::size_t>(first) + 1], --over[static_cast<std::size_t>(last) + 1];
    }
    for (std::size_t t = 1; t < over.size(); ++t) over[t] += over[t - 1];
    bands.edges[0] = b.top;
    bands.edges[count] = b.bottom;
    const int reach = tile_rows / (4 * count);
    for (int k = 1; k < count; ++k) {
        const int even = static_cast<int>(std::int64_t{tile_rows} * k / count);
        int best = even;
        for (int d = 1; d <= reach && over[static_cast<std::size_t>(best)] > 0; ++d)
            for (const int t : {even - d, even + d})
                if (t > 0 && t < tile_rows && over[static_cast<std::size_t>(t)] < over[static_cast<std::size_t>(best)]) best = t;
        bands.edges[k] = (tile_top + best) << Screen::kTileShift;
    }
    return bands;
}

// Band k applies its part of each copy that reaches its rows, in their order. A copy inside
// the band marks its tiles on the screen at once, in the band's own tile rows, and widens the
// band's box; of a copy that reaches over the band's edge it keeps what its part changed, for
// the calling thread to join.
void ApplyBand(Batch &b, const Bands &bands, int k) {
    const int y0 = bands.Edge(k), y1 = bands.Edge(k + 1);
    const std::vector<Queued> &copies = b.Copies();
    Screen &screen = TheScreen();
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const std::uint32_t i : b.of_band[k]) {
        const ColourCopy c = b.CopyOf(copies[i]);
        RowMarks m = Unmarked(c);
        CopyColourBand(c, std::max<int>(c.dest.top, y0), std::min<int>(c.dest.bottom, y1), &m);
        if (c.dest.top < y0 || c.dest.bottom > y1) {
            b.marks[k][i] = m;
        } else if (m.first <= m.last) {
            screen.MarkTilesInside(m.left, m.first, m.right, m.last + 1);
            box = RECT{std::min<LONG>(box.left, m.left), std::min<LONG>(box.top, m.first),
                       std::max<LONG>(box.right, m.right), std::max<LONG>(box.bottom, m.last + 1)};
        }
    }
    b.boxes[k] = box;
}

// The screen's marks come out as the copies' marks one by one would make them: the same tiles,
// row spans and box, whatever order they are made in.
void ApplyInBands(Batch &b, int count) {
    const std::vector<Queued> &copies = b.Copies();
    const std::size_t n = copies.size();
    const Bands bands = BandsOf(b, count);
    b.band_of.resize(static_cast<std::size_t>(b.bottom - b.top));
    for (int k = 0; k < count; ++k)
        std::fill(b.band_of.begin() + (bands.Edge(k) - b.top), b.band_of.begin() + (bands.Edge(k + 1) - b.top), k);
    // Each band gets the copies that reach its rows, in their order: it reads no others.
    for (int k = 0; k < count; ++k) {
        b.of_band[k].clear();
        if (b.marks[k].size() < n) b.marks[k].resize(n);
    }
    b.straddling.clear();
    auto first_band = [&](const Queued &c) { return b.band_of[static_cast<std::size_t>(c.dest.top - b.top)]; };
    auto last_band = [&](const Queued &c) { return b.band_of[static_cast<std::size_t>(c.dest.bottom - 1 - b.top)]; };
    for (std::size_t i = 0; i < n; ++i) {
        const int k0 = first_band(copies[i]), k1 = last_band(copies[i]);
        for (int k = k0; k <= k1; ++k) b.of_band[k].push_back(static_cast<std::uint32_t>(i));
        if (k0 != k1) b.straddling.push_back(static_cast<std::uint32_t>(i));
    }
    RunRowBands(bands.TileTop(), bands.TileBottom(), count, [&](int k, int, int) { ApplyBand(b, bands, k); });
    Screen &screen = TheScreen();
    for (int k = 0; k < count; ++k) {
        const RECT &box = b.boxes[k];
        if (box.left < box.right) screen.MarkBoxInside(box.left, box.top, box.right, box.bottom);
    }
    // A copy over a band's edge is marked once all its parts have landed: its mark spans the
    // rows it changed in every band.
    for (const std::uint32_t i : b.straddling) {
        RowMarks all = Unmarked(b.CopyOf(copies[i]));
        for (int k = first_band(copies[i]); k <= last_band(copies[i]); ++k) Widen(&all, b.marks[k][i]);
        MarkCopy(all);
    }
}

}  // namespace

bool QueueScreenCopy(const ColourCopy &c) {
    Batch &b = TheBatch();
    if (b.limit <= kNoBatching) return false;
    if (last_banded_copies > 0 && b.Copies().size() + kWakeAhead == std::max(last_banded_copies, kWakeAhead))
        WakeRowBands();
    try {
        const Surfaces pair{c.dst, c.dst_width, c.src, c.src_width};
        if (b.surfaces.empty() || !(b.surfaces.back() == pair)) b.surfaces.push_back(pair);
        b.Copies().push_back(Queued{c.dest, c.ox, c.oy, static_cast<std::uint32_t>(b.surfaces.size() - 1)});
    } catch (const std::bad_alloc &) {
        FlushGdiBatch();
        return false;
    }
    b.pixels += std::int64_t{c.dest.right - c.dest.left} * (c.dest.bottom - c.dest.top);
    b.top = std::min<int>(b.top, c.dest.top);
    b.bottom = std::max<int>(b.bottom, c.dest.bottom);
    gdi_batch_pending = true;
    if (b.Copies().size() >= std::min<std::size_t>(b.limit, kMostQueued)) FlushGdiBatch();
    return true;
}

void FlushGdiBatch() {
    gdi_batch_pending = false;
    Batch &b = TheBatch();
    if (b.Copies().empty()) return;
    const int bands = BandsFor(b);
    last_bands = bands;
    if (bands <= 1) {
        ApplyInOrder(b);
        b.Copies().clear();
        last_banded_copies = 0;
    } else {
        ApplyInBands(b, bands);
        const std::size_t queued = b.Copies().size(), room = b.Copies().capacity();
        last_banded_copies = queued;
        b.Copies().clear();
        const std::size_t turns = std::clamp<std::size_t>(kQueueBytes / (queued * sizeof(Queued)), 1, std::size(b.lists));
        b.filling = (b.filling + 1) % turns;
        try {
            b.Copies().reserve(room);
        } catch (const std::bad_alloc &) {
        }
    }
    b.surfaces.clear();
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
int LastBatchBands() { return last_bands; }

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
            b.Copies().reserve(std::min<std::size_t>(b.limit, kMostQueued));
        } catch (const std::bad_alloc &) {
        }
    }
    return old;
}

DWORD GdiGetBatchLimit(void) { return TheBatch().limit; }
