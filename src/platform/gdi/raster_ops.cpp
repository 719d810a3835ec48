// BitBlt and PatBlt: ternary raster operations over colour and monochrome surfaces, exact
// integer code. Monochrome sources drawn on colour take the destination DC's text colour for
// 0 bits and its background colour for 1 bits; colour sources drawn on monochrome give 1 where
// a pixel equals the source DC's background colour and 0 elsewhere.
#include <algorithm>
#include <cstring>

#include "platform/gdi/blit_batch.h"
#include "platform/gdi/gdi_state.h"
#include "platform/gdi/row_bands.h"

namespace vexa::platform {
namespace {

// Bit i of the operation code is the result for pattern (bit 2), source (bit 1), destination
// (bit 0) of index i; evaluated on whole words.
inline std::uint32_t Rop3(unsigned rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (rop >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

bool UsesSource(unsigned rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool UsesPattern(unsigned rop) { return ((rop >> 4) ^ rop) & 0x0F; }

template <typename Op>
void ColourRow(std::uint32_t *d, const std::uint32_t *s, int n, Op op) {
    for (int i = 0; i < n; ++i) d[i] = op(s[i], d[i]);
}

void ApplyColourRow(unsigned rop, std::uint32_t *d, const std::uint32_t *s, const std::uint32_t *p, int n) {
    switch (rop) {
    case 0xCC: std::memmove(d, s, static_cast<std::size_t>(n) * 4); return;  // SRCCOPY
    case 0x88: ColourRow(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a & b; }); return;
    case 0xEE: ColourRow(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a | b; }); return;
    case 0x66: ColourRow(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a ^ b; }); return;
    case 0x33: ColourRow(d, s, n, [](std::uint32_t a, std::uint32_t) { return ~a & 0xFFFFFF; }); return;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i] & 0xFFFFFF; return;  // DSTINVERT
    case 0x00: std::fill(d, d + n, 0u); return;                              // BLACKNESS
    case 0xFF: std::fill(d, d + n, 0xFFFFFFu); return;                       // WHITENESS
    case 0xAA: return;                                                      // the destination
    default:
        for (int i = 0; i < n; ++i) d[i] = Rop3(rop, p ? p[i] : 0, s ? s[i] : 0, d[i]);
    }
}

// Row buffers kept between calls, so that a blit allocates nothing once they have grown.
struct RowScratch {
    std::vector<std::uint32_t> src, pat, dst, keep;
    std::vector<std::uint8_t> before;
};
RowScratch &Scratch() {
    static RowScratch scratch;
    return scratch;
}
template <typename T>
T *Grown(std::vector<T> &v, int n) {
    if (v.size() < static_cast<std::size_t>(n)) v.resize(static_cast<std::size_t>(n));
    return v.data();
}

bool SameSurface(const Target &a, const Target &b) {
    return (a.colour && a.colour == b.colour) || (a.mono && a.mono == b.mono);
}

// The first pixel at which two rows of n pixels differ (n when none), and one past the last
// (0 when none); runs of 64 pixels are compared at a time.
inline int FirstDifference(const std::uint32_t *d, const std::uint32_t *s, int n) {
    int i = 0;
    while (i + 64 <= n && std::memcmp(d + i, s + i, 64 * 4) == 0) i += 64;
    while (i < n && d[i] == s[i]) ++i;
    return i;
}
inline int EndOfDifference(const std::uint32_t *d, const std::uint32_t *s, int n) {
    int i = n;
    while (i >= 64 && std::memcmp(d + i - 64, s + i - 64, 64 * 4) == 0) i -= 64;
    while (i > 0 && d[i - 1] == s[i - 1]) --i;
    return i;
}
// The same for rows of a cell's width, a compare and a copy the compiler makes vector moves.
template <int kWidth>
inline bool CopyCellRow(std::uint32_t *d, const std::uint32_t *s, int) {
    if (std::memcmp(d, s, kWidth * 4) == 0) return false;
    std::memcpy(d, s, kWidth * 4);
    return true;
}

// Copies the rows [top, bottom) of the copy; widens the first and last row it changed.
template <typename Copy>
inline void CopyRows(const ColourCopy &c, int top, int bottom, Copy copy, RowMarks *marks) {
    const int w = c.dest.right - c.dest.left;
    std::uint32_t *d = c.dst + static_cast<std::size_t>(top) * c.dst_width + c.dest.left;
    const std::uint32_t *sp = c.src + static_cast<std::size_t>(top + c.oy) * c.src_width + (c.dest.left + c.ox);
    int first = marks->first, last = marks->last;
    for (int row = top; row < bottom; ++row, d += c.dst_width, sp += c.src_width) {
        if (!copy(d, sp, w)) continue;
        if (first > row) first = row;
        last = row;
    }
    marks->first = first, marks->last = last;
}

// The same for rows of any width: only the part of each row from its first to its last
// changed pixel is written; the columns they span widen marks->left and marks->right.
inline void CopyWideRowsOf(const ColourCopy &c, int top, int bottom, RowMarks *marks) {
    const int w = c.dest.right - c.dest.left;
    std::uint32_t *d = c.dst + static_cast<std::size_t>(top) * c.dst_width + c.dest.left;
    const std::uint32_t *sp = c.src + static_cast<std::size_t>(top + c.oy) * c.src_width + (c.dest.left + c.ox);
    for (int row = top; row < bottom; ++row, d += c.dst_width, sp += c.src_width) {
        const int a = FirstDifference(d, sp, w);
        if (a == w) continue;
        const int b = EndOfDifference(d, sp, w);
        std::memcpy(d + a, sp + a, static_cast<std::size_t>(b - a) * 4);
        if (marks->first > row) marks->first = row;
        marks->last = row;
        if (marks->left > c.dest.left + a) marks->left = c.dest.left + a;
        if (marks->right < c.dest.left + b) marks->right = c.dest.left + b;
    }
}

// That copy over the rows [top, bottom), a large one in bands side by side: the two surfaces
// differ, so each band reads and writes only its own rows.
void CopyWideRows(const ColourCopy &c, int top, int bottom, RowMarks *marks) {
    const int bands = RowBandsFor(bottom - top, std::int64_t{c.dest.right - c.dest.left} * (bottom - top));
    if (bands <= 1) return CopyWideRowsOf(c, top, bottom, marks);
    RowMarks parts[kMaxRowBands];
    RunRowBands(top, bottom, bands, [&](int band, int from, int to) {
        parts[band] = Unmarked(c);
        CopyWideRowsOf(c, from, to, &parts[band]);
    });
    for (int i = 0; i < bands; ++i) Widen(marks, parts[i]);
}

// `in_bands`: a large wide copy in bands side by side (not from a band of a batch already).
inline void CopyBand(const ColourCopy &c, int top, int bottom, RowMarks *marks, bool in_bands) {
    switch (c.dest.right - c.dest.left) {
    case 1: CopyRows(c, top, bottom, CopyCellRow<1>, marks); break;
    case 8: CopyRows(c, top, bottom, CopyCellRow<8>, marks); break;
    case 16: CopyRows(c, top, bottom, CopyCellRow<16>, marks); break;
    default:
        if (in_bands) CopyWideRows(c, top, bottom, marks);
        else CopyWideRowsOf(c, top, bottom, marks);
        break;
    }
}

// A SRCCOPY of `dest` from (ox, oy) away on the same colour surface: rows in the order that
// keeps the overlap intact (the lowest first when the source lies above). A large one goes in
// bands side by side; where the rows move up or down, the rows a band reads that the next (or
// the one before) writes are kept aside first, so that every band reads the source as it was.
void MoveRows(const Target &t, const RECT &dest, int ox, int oy) {
    const int w = dest.right - dest.left, rows = dest.bottom - dest.top;
    const std::size_t stride = static_cast<std::size_t>(t.width);
    auto row_at = [&](int y) { return t.colour + static_cast<std::size_t>(y) * stride; };
    auto move = [&](int top, int bottom, const std::uint32_t *kept, int kept_top, int kept_rows) {
        for (int k = 0; k < bottom - top; ++k) {
            const int y = oy < 0 ? bottom - 1 - k : top + k, from = y + oy;
            const std::uint32_t *src = from >= kept_top && from < kept_top + kept_rows
                                           ? kept + static_cast<std::size_t>(from - kept_top) * w
                                           : row_at(from) + dest.left + ox;
            std::memmove(row_at(y) + dest.left, src, static_cast<std::size_t>(w) * 4);
        }
    };
    int bands = RowBandsFor(rows, std::int64_t{w} * rows);
    // Each band must be taller than the move, so that only its neighbour's rows are read.
    const int reach = oy < 0 ? -oy : oy;
    while (bands > 1 && rows / bands <= reach) --bands;
    if (bands <= 1) return move(dest.top, dest.bottom, nullptr, 0, 0);
    int starts[kMaxRowBands + 1];
    for (int i = 0; i <= bands; ++i) starts[i] = dest.top + static_cast<int>(std::int64_t{rows} * i / bands);
    // The source rows that band i reads inside a neighbour: below its end when rows move up
    // (oy > 0), above its start when they move down.
    std::vector<std::uint32_t> &kept = Scratch().keep;
    kept.resize(static_cast<std::size_t>(reach) * w * bands);
    auto kept_of = [&](int band) { return kept.data() + static_cast<std::size_t>(band) * reach * w; };
    auto kept_top = [&](int band) { return oy > 0 ? starts[band + 1] : starts[band] + oy; };
    for (int i = 0; i < bands && reach > 0; ++i) {
        if ((oy > 0 && i == bands - 1) || (oy < 0 && i == 0)) continue;
        for (int r = 0; r < reach; ++r)
            std::memcpy(kept_of(i) + static_cast<std::size_t>(r) * w, row_at(kept_top(i) + r) + dest.left + ox,
                        static_cast<std::size_t>(w) * 4);
    }
    RunRowBands(dest.top, dest.bottom, bands, [&](int band, int top, int bottom) {
        const bool edge = (oy > 0 && band == bands - 1) || (oy < 0 && band == 0) || reach == 0;
        move(top, bottom, kept_of(band), edge ? 0 : kept_top(band), edge ? 0 : reach);
    });
}

// SRCCOPY from another colour surface, the copy every effect makes, `dest` clipped. Onto the
// screen it marks only what it changed (the rows, and within a wide copy the columns), so that
// an effect that draws the same cells again every tick, or a whole picture over one that
// differs in a column, costs no presenting for the rest.
inline void CopyColourRows(const ColourCopy &c, bool screen) {
    RowMarks marks = Unmarked(c);
    CopyBand(c, c.dest.top, c.dest.bottom, &marks, true);
    // `dest` lies inside the clip already, and no palette mapping applies.
    if (screen) MarkCopy(marks);
}
void CopyColourRows(const Target &t, const Target &s, const RECT &dest, int ox, int oy) {
    CopyColourRows(ColourCopy{t.colour, t.width, s.colour, s.width, dest, ox, oy}, t.screen);
}

}  // namespace

void CopyColourBand(const ColourCopy &c, int top, int bottom, RowMarks *marks) {
    CopyBand(c, top, bottom, marks, false);
}

namespace {

// That copy when it is the case: false otherwise. (On a palette display every write is mapped
// again, so that display takes the general path.)
bool CopyColour(const Target &t, const Target &s, const RECT &dest, int ox, int oy) {
    if (!t.colour || !s.colour || SameSurface(t, s) || (t.screen && TheScreen().Bits() <= 8)) return false;
    CopyColourRows(t, s, dest, ox, oy);
    return true;
}

// The rectangle `dest` (surface coordinates of `t`) with source at dest + (ox, oy); both are
// clipped: the destination to its clip, the source to its device area.
bool Blit(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop_code) {
    DeviceContext *dc = GetDeviceContext(hdc);
    const Target *target = dc ? TargetOf(*dc) : nullptr;
    if (!target) return false;
    const Target &t = *target;
    unsigned rop = (rop_code >> 16) & 0xFF;
    bool use_source = UsesSource(rop), use_pattern = UsesPattern(rop);
    if (cx <= 0 || cy <= 0) return true;
    RECT dest = IntersectRects(RECT{ToSurface(x, t.dx), ToSurface(y, t.dy), ToSurface(std::int64_t{x} + cx, t.dx),
                                    ToSurface(std::int64_t{y} + cy, t.dy)},
                               t.clip);
    static const Target kNoSource;
    const Target *source = &kNoSource;
    DeviceContext *sdc = nullptr;
    int ox = 0, oy = 0;
    if (use_source) {
        sdc = GetDeviceContext(hdcSrc);
        source = sdc ? TargetOf(*sdc) : nullptr;
        if (!source) return false;
        // The source is read over its whole device area: its clip does not apply.
        const RECT &area = source->device;
        ox = Far((std::int64_t{x1} + source->dx) - (std::int64_t{x} + t.dx));
        oy = Far((std::int64_t{y1} + source->dy) - (std::int64_t{y} + t.dy));
        RECT from = IntersectRects(RECT{dest.left + ox, dest.top + oy, dest.right + ox, dest.bottom + oy}, area);
        dest = IntersectRects(dest, RECT{from.left - ox, from.top - oy, from.right - ox, from.bottom - oy});
    }
    if (dest.left >= dest.right || dest.top >= dest.bottom) return true;
    int w = dest.right - dest.left;
    if (rop == 0xCC && CopyColour(t, *source, dest, ox, oy)) return true;
    BrushFill fill;
    if (use_pattern && !ResolveBrush(*dc, dc->state.brush, &fill)) return false;
    if (use_pattern && fill.none) fill.none = false, fill.solid = true, fill.pixel = 0;

    // Rows are taken in the order that keeps an overlapping copy on one surface intact.
    const Target &s = *source;
    bool same = use_source && SameSurface(t, s);
    if (rop == 0xCC && same && t.colour) {
        MoveRows(t, dest, ox, oy);
        CommitTarget(t, dest);
        return true;
    }
    bool bottom_up = same && oy < 0;  // the source lies above: copy the lowest row first
    RowScratch &scratch = Scratch();
    std::uint32_t *src_row = use_source ? Grown(scratch.src, w) : nullptr;
    std::uint32_t *pat_row = use_pattern ? Grown(scratch.pat, w) : nullptr;
    std::uint32_t *dst_row = t.Mono() ? Grown(scratch.dst, w) : nullptr;
    std::uint32_t text = PixelOf(*dc, dc->state.text_colour), back = PixelOf(*dc, dc->state.bk_colour);
    std::uint32_t src_back = sdc ? PixelOf(*sdc, sdc->state.bk_colour) : 0;
    bool direct = use_source && !t.Mono() && !s.Mono() && !(same && oy == 0 && rop != 0xCC && ox < 0);
    for (int k = 0; k < dest.bottom - dest.top; ++k) {
        int row = bottom_up ? dest.bottom - 1 - k : dest.top + k;
        std::uint32_t *d = t.colour ? t.colour + static_cast<std::size_t>(row) * t.width + dest.left : nullptr;
        const std::uint32_t *sp = nullptr;
        if (use_source) {
            std::size_t at = static_cast<std::size_t>(row + oy) * s.width + (dest.left + ox);
            if (direct) {
                sp = s.colour + at;
            } else {
                for (int i = 0; i < w; ++i) {
                    std::uint32_t v;
                    if (s.Mono() && t.Mono()) v = s.mono[at + i] ? 0xFFFFFF : 0;
                    else if (s.Mono()) v = s.mono[at + i] ? back : text;
                    else if (t.Mono()) v = (s.colour[at + i] & 0xFFFFFF) == src_back ? 0xFFFFFF : 0;
                    else v = s.colour[at + i];
                    src_row[i] = v;
                }
                sp = src_row;
            }
        }
        const std::uint32_t *pp = nullptr;
        if (use_pattern) {
            for (int i = 0; i < w; ++i) {
                std::uint32_t v = fill.At(dest.left + i, row, t);
                pat_row[i] = t.Mono() ? (MonoOf(v) ? 0xFFFFFF : 0) : v;
            }
            pp = pat_row;
        }
        // A hatch's background under TRANSPARENT leaves the destination as it was.
        bool gaps = use_pattern && !fill.solid && dc->state.bk_mode == TRANSPARENT;
        std::uint32_t *keep_row = nullptr;
        if (gaps && d) keep_row = Grown(scratch.keep, w), std::copy(d, d + w, keep_row);
        if (t.Mono()) {
            std::uint8_t *m = t.mono + static_cast<std::size_t>(row) * t.width + dest.left;
            for (int i = 0; i < w; ++i) dst_row[i] = m[i] ? 0xFFFFFF : 0;
            std::uint8_t *before = Grown(scratch.before, w);
            std::copy(m, m + w, before);
            ApplyColourRow(rop, dst_row, sp, pp, w);
            for (int i = 0; i < w; ++i)
                m[i] = (gaps && !fill.Covers(dest.left + i, row, t)) ? before[i] : dst_row[i] & 1;
        } else {
            ApplyColourRow(rop, d, sp, pp, w);
            if (gaps)
                for (int i = 0; i < w; ++i)
                    if (!fill.Covers(dest.left + i, row, t)) d[i] = keep_row[i];
        }
    }
    CommitTarget(t, dest);
    return true;
}

// SRCCOPY between two colour surfaces, the call effects make thousands of times a tick, with
// nothing of the general path: 1 or 0 as BitBlt returns, -1 when it is another case.
int CopyBetween(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1) {
    // Looked up without applying the batch, which this copy may join.
    GdiState &gdi = GdiKeepingBatch();
    DeviceContext *dc = gdi.dcs.Get(hdc), *sdc = gdi.dcs.Get(hdcSrc);
    if (!dc || !sdc) return -1;
    const Target *t = TargetOf(*dc), *s = TargetOf(*sdc);
    if (!t || !s || !t->colour || !s->colour || t->colour == s->colour || (t->screen && TheScreen().Bits() <= 8))
        return -1;
    if (cx <= 0 || cy <= 0) return 1;
    // The destination in surface coordinates, clipped, and held to where the source has pixels;
    // in 64 bits, so that extreme coordinates clip instead of overflowing.
    const std::int64_t left = std::int64_t{x} + t->dx, top = std::int64_t{y} + t->dy;
    const std::int64_t ox = std::int64_t{x1} + s->dx - left, oy = std::int64_t{y1} + s->dy - top;
    auto larger = [](std::int64_t a, std::int64_t b, std::int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    auto smaller = [](std::int64_t a, std::int64_t b, std::int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    const std::int64_t l = larger(left, t->clip.left, s->device.left - ox);
    const std::int64_t r = smaller(left + cx, t->clip.right, s->device.right - ox);
    const std::int64_t tp = larger(top, t->clip.top, s->device.top - oy);
    const std::int64_t b = smaller(top + cy, t->clip.bottom, s->device.bottom - oy);
    if (l >= r || tp >= b) return 1;
    const RECT dest{static_cast<LONG>(l), static_cast<LONG>(tp), static_cast<LONG>(r), static_cast<LONG>(b)};
    const ColourCopy copy{t->colour, t->width, s->colour, s->width, dest, static_cast<int>(ox), static_cast<int>(oy)};
    // Copies wait only while a batch is open: onto the screen from a bitmap this one joins it;
    // any other lands after the copies queued before it.
    if (gdi_batch_open) [[unlikely]] {
        if (t->screen && !s->screen && QueueScreenCopy(copy)) return 1;
        FlushGdiBatch();
    }
    CopyColourRows(copy, t->screen);
    return 1;
}

// Every case but the single pixel below; out of line, so that the pixel's path stays short.
[[gnu::noinline]] BOOL BitBltAny(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    if (rop == SRCCOPY)
        if (int done = CopyBetween(hdc, x, y, cx, cy, hdcSrc, x1, y1); done >= 0) return done;
    return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop) ? TRUE : FALSE;
}

// A 1 x 1 SRCCOPY (Sandstorm makes one a pixel): between colour surfaces (one pixel copies
// alike within one), inside the destination's clip and the source's device area, on DCs
// resolved already; every other case takes the general path. An unchanged pixel costs no
// presenting.
inline BOOL CopyPixel(HDC hdc, int x, int y, HDC hdcSrc, int x1, int y1) {
    auto general = [&] { return BitBltAny(hdc, x, y, 1, 1, hdcSrc, x1, y1, SRCCOPY); };
    // Copies waiting in a batch: the general path keeps the order. Else both look-ups skip
    // the check.
    if (gdi_batch_pending) [[unlikely]]
        return general();
    GdiState &gdi = GdiKeepingBatch();
    const DeviceContext *dc = gdi.dcs.Get(hdc);
    if (!dc) [[unlikely]]
        return general();
    const DeviceContext *sdc = gdi.dcs.Get(hdcSrc);
    if (!sdc) [[unlikely]]
        return general();
    const Target *t = KeptTarget(*dc), *s = KeptTarget(*sdc);
    if (!t || !s || !t->write.Contains(x, y) || !s->read.Contains(x1, y1)) [[unlikely]]
        return general();
    std::uint32_t *d = t->write.At(x, y);
    const std::uint32_t v = *s->read.At(x1, y1);
    if (*d == v) return TRUE;
    *d = v;
    if (t->screen) TheScreen().MarkDirtyPixel(t->write.SurfaceX(x), t->write.SurfaceY(y));
    return TRUE;
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // One test for the three: cx == 1, cy == 1 and SRCCOPY.
    if (((static_cast<unsigned>(cx) ^ 1u) | (static_cast<unsigned>(cy) ^ 1u) | (rop ^ SRCCOPY)) == 0)
        return CopyPixel(hdc, x, y, hdcSrc, x1, y1);
    return BitBltAny(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    unsigned code = (rop >> 16) & 0xFF;
    if (UsesSource(code)) return FALSE;
    // PatBlt takes negative extents as a rectangle reaching left or up.
    if (w < 0) x = Far(std::int64_t{x} + w), w = w == INT32_MIN ? INT32_MAX : -w;
    if (h < 0) y = Far(std::int64_t{y} + h), h = h == INT32_MIN ? INT32_MAX : -h;
    return Blit(hdc, x, y, w, h, 0, 0, 0, rop) ? TRUE : FALSE;
}
