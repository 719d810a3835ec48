// The stepped ellipse and its arcs (see stepped_ellipse.h).
#include "platform/gdi/stepped_ellipse.h"

#include <algorithm>

namespace vexa::platform {
namespace {

__int128 Abs(__int128 v) { return v < 0 ? -v : v; }
int Sign(__int128 v) { return (v > 0) - (v < 0); }

}  // namespace

EllipseSteps::EllipseSteps(const ShapeBox &box) : box_(box) {
    std::int64_t w = box.right - box.left, h = box.bottom - box.top;
    thin_ = w < 3 || h < 3;
    stepped_ = !thin_ && w <= kSteppedLimit && h <= kSteppedLimit;
    if (!stepped_) return;
    const std::int64_t a = w - 1, b = h - 1;  // doubled radii between the outer pixel centres
    const __int128 a2 = __int128(a) * a, b2 = __int128(b) * b;
    std::int64_t x = a, y = b % 2;
    // The ellipse's equation at the path's point, kept up to date step by step.
    __int128 f = b2 * x * x + a2 * y * y - a2 * b2;
    quarter_.reserve(static_cast<std::size_t>((a + b) / 2 + 2));
    quarter_.push_back(Step{x, y});
    while (x > a % 2) {
        // Diagonal, up, left: the least error wins, earlier ones on a tie.
        __int128 left = f - b2 * (4 * x - 4), rise = a2 * (4 * y + 4);
        __int128 next = left;
        std::int64_t nx = x - 2, ny = y;
        if (y < b) {
            if (Abs(f + rise) <= Abs(next)) next = f + rise, nx = x, ny = y + 2;
            if (Abs(left + rise) <= Abs(next)) next = left + rise, nx = x - 2, ny = y + 2;
        }
        f = next, x = nx, y = ny;
        quarter_.push_back(Step{x, y});
    }
    while (y < b) quarter_.push_back(Step{x, y += 2});
    reach_.assign(static_cast<std::size_t>(b / 2 + 1), 0);
    for (auto it = quarter_.rbegin(); it != quarter_.rend(); ++it)
        reach_[static_cast<std::size_t>((it->y - b % 2) / 2)] = it->x;  // the first (widest) point of a row wins
}

RowRuns EllipseSteps::Row(std::int64_t y) const {
    RowRuns runs;
    if (y < box_.top || y >= box_.bottom) return runs;
    if (thin_) {
        runs.count = 1, runs.x0[0] = box_.left, runs.x1[0] = box_.right;
        return runs;
    }
    if (!stepped_) return EllipseRow(box_, y);
    std::int64_t u = 2 * y + 1 - (box_.top + box_.bottom);
    if (u < 0) u = -u;
    std::int64_t reach = reach_[static_cast<std::size_t>((u - (box_.bottom - box_.top - 1) % 2) / 2)];
    std::int64_t centre = box_.left + box_.right - 1;
    runs.count = 1, runs.x0[0] = (centre - reach) / 2, runs.x1[0] = (centre + reach) / 2 + 1;
    return runs;
}

namespace {

// An outline pixel in counterclockwise order, with the corner it stands at for the arc's ends
// (doubled offsets, y upwards).
struct Entry {
    std::int64_t x, y;
    std::int64_t cx, cy;
    int lap;    // the turn, one more for the pixels on the positive x axis that close it
    int quarter;
    bool zero;  // stands exactly at angle 0
};

// A ray in single units, y upwards; half 0 is the angles [0, pi), half 1 [pi, 2 pi).
struct Ray {
    std::int64_t x, y;
    int Half() const { return (y > 0 || (y == 0 && x > 0)) ? 0 : 1; }
};

// Where an entry's corner lies against a ray within one turn: -1 before it, 1 after it, 0 on it
// (only for a corner at angle 0 and a ray along the positive x axis). The corner is taken a
// hair to the left of and, more finely, below its place.
int Against(const Entry &e, const Ray &r) {
    if (e.zero) return (r.y == 0 && r.x > 0) ? 0 : -1;
    int half = e.cy > 0 ? 0 : 1;
    if (half != r.Half()) return half < r.Half() ? -1 : 1;
    int side = Sign(__int128(r.x) * e.cy - __int128(r.y) * e.cx);
    if (side == 0) side = r.y > 0 ? 1 : r.y < 0 ? -1 : (r.x < 0 ? 1 : -1);
    return side;
}

// The outline's pixels counterclockwise from the positive x axis, entry i for any integer i (the
// outline repeating on every turn), computed from the quarter path on demand.
class Outline {
public:
    explicit Outline(const EllipseSteps &ellipse) : q_(ellipse.Quarter()) {
        const ShapeBox &box = ellipse.Box();
        cx2_ = box.left + box.right - 1, cy2_ = box.top + box.bottom - 1;
        std::int64_t m = static_cast<std::int64_t>(q_.size()), on_x = 0, on_y = 0;
        while (on_x < m && q_[static_cast<std::size_t>(m - 1 - on_x)].x == 0) ++on_x;
        while (on_y < m && q_[static_cast<std::size_t>(on_y)].y == 0) ++on_y;
        // A pixel on an axis belongs to the quarter that begins there.
        forward_ = m - on_x, reverse_ = m - on_y;
    }
    std::int64_t Size() const { return 2 * (forward_ + reverse_); }

    Entry At(std::int64_t i) const {
        std::int64_t n = Size(), lap = i >= 0 ? i / n : -((-i + n - 1) / n), k = i - lap * n;
        int quarter = 0;
        while (k >= (quarter % 2 == 0 ? forward_ : reverse_)) k -= quarter % 2 == 0 ? forward_ : reverse_, ++quarter;
        bool forward = quarter % 2 == 0;  // the first and third quarters run along the path
        const EllipseSteps::Step &s = q_[static_cast<std::size_t>(forward ? k : q_.size() - 1 - k)];
        int sx = (quarter == 0 || quarter == 3) ? 1 : -1, sy = quarter < 2 ? 1 : -1;
        Entry e;
        e.x = (cx2_ + sx * s.x) / 2, e.y = (cy2_ - sy * s.y) / 2;
        e.cx = sx * (s.x % 2 ? s.x - 1 : s.x), e.cy = sy * (s.y % 2 ? s.y - 1 : s.y);
        e.zero = e.cy == 0 && e.cx > 0;
        e.lap = static_cast<int>(lap) + (e.zero && quarter == 3 ? 1 : 0);
        e.quarter = quarter;
        return e;
    }

private:
    const std::vector<EllipseSteps::Step> &q_;
    std::int64_t cx2_ = 0, cy2_ = 0, forward_ = 0, reverse_ = 0;
};

// The first index in [lo, hi) at which `past(i)` holds (hi when none); `past` is false and then
// true along the range.
template <typename Past>
std::int64_t FirstPast(std::int64_t lo, std::int64_t hi, Past past) {
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (past(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

}  // namespace

std::vector<ArcPixel> OutlinePixels(const EllipseSteps &ellipse, std::int64_t dx, std::int64_t dy) {
    std::vector<ArcPixel> out;
    if (!ellipse.Stepped()) return out;
    Outline outline(ellipse);
    out.reserve(static_cast<std::size_t>(outline.Size()));
    for (std::int64_t i = 0; i < outline.Size(); ++i) {
        Entry e = outline.At(i);
        bool right = e.quarter == 0 || e.quarter == 3, lower = e.quarter >= 2;
        out.push_back(ArcPixel{e.x + (right ? dx : 0), e.y + (lower ? dy : 0)});
    }
    return out;
}

std::vector<ArcPixel> ArcPixels(const EllipseSteps &ellipse, std::int64_t xs, std::int64_t ys, std::int64_t xe,
                                std::int64_t ye, bool with_end) {
    std::vector<ArcPixel> arc;
    if (!ellipse.Stepped()) return arc;
    Outline outline(ellipse);
    const std::int64_t n = outline.Size();
    const ShapeBox &box = ellipse.Box();
    // The rays start at the centre rounded down to a pixel.
    std::int64_t cx = (box.left + box.right) >> 1, cy = (box.top + box.bottom) >> 1;
    Ray start{xs - cx, cy - ys}, end{xe - cx, cy - ye};
    std::int64_t s = 0, last = n - 1;
    if ((start.x != 0 || start.y != 0) && (end.x != 0 || end.y != 0)) {
        // The end ray lies on the next turn when it does not come after the start ray.
        bool after = end.Half() != start.Half() ? end.Half() > start.Half()
                                                : __int128(start.x) * end.y - __int128(start.y) * end.x > 0;
        int end_lap = after ? 0 : 1;
        auto against = [&](std::int64_t i, const Ray &r, int lap) {
            Entry e = outline.At(i);
            return e.lap != lap ? (e.lap < lap ? -1 : 1) : Against(e, r);
        };
        s = FirstPast(0, n, [&](std::int64_t i) { return against(i, start, 0) >= 0; });
        // The last pixel whose successor is not past the end ray.
        last = FirstPast(s - 1, s + n, [&](std::int64_t j) { return against(j, end, end_lap) > 0; }) - 2;
        if (last < s - 1) last += n;  // the end ray before the start's pixel: all but one
        if (with_end) ++last;
    }
    arc.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, last - s + 1)));
    for (std::int64_t i = s; i <= last && i < s + n; ++i) {
        Entry e = outline.At(i);
        arc.push_back(ArcPixel{e.x, e.y});
    }
    return arc;
}

namespace {

// The pixels of the stepped line between two pixels, both ends included; a midway step goes to
// the smaller coordinate.
void StepLine(ArcPixel a, ArcPixel b, std::vector<ArcPixel> *out) {
    std::int64_t dx = b.x > a.x ? b.x - a.x : a.x - b.x, dy = b.y > a.y ? b.y - a.y : a.y - b.y;
    bool x_major = dx >= dy;
    // Stepping from the end with the smaller minor coordinate keeps a midway step there.
    if (x_major ? b.y < a.y : b.x < a.x) std::swap(a, b);
    std::int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    int sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
    for (std::int64_t k = 0; k <= major; ++k) {
        __int128 num = __int128(2) * minor * k - major;
        std::int64_t m = num <= 0 ? 0 : std::int64_t((num + 2 * major - 1) / (2 * major));
        out->push_back(x_major ? ArcPixel{a.x + sx * k, a.y + sy * m} : ArcPixel{a.x + sx * m, a.y + sy * k});
    }
}

}  // namespace

PieShape PieOf(const EllipseSteps &ellipse, std::int64_t xs, std::int64_t ys, std::int64_t xe, std::int64_t ye) {
    PieShape pie;
    pie.outline = ArcPixels(ellipse, xs, ys, xe, ye, true);
    if (pie.outline.empty()) return pie;
    const ShapeBox &box = ellipse.Box();
    ArcPixel centre{(box.left + box.right) >> 1, (box.top + box.bottom) >> 1};
    ArcPixel first = pie.outline.front(), end = pie.outline.back();
    std::size_t arc_size = pie.outline.size();
    StepLine(end, centre, &pie.outline);
    StepLine(centre, first, &pie.outline);
    // The sector through the pixel centres, from the centre pixel's centre.
    pie.sector.sx = 2 * (first.x - centre.x), pie.sector.sy = 2 * (first.y - centre.y);
    pie.sector.ex = 2 * (end.x - centre.x), pie.sector.ey = 2 * (end.y - centre.y);
    pie.sector.ox = 2 * centre.x + 1, pie.sector.oy = 2 * centre.y + 1;
    bool same = __int128(pie.sector.sx) * pie.sector.ey == __int128(pie.sector.sy) * pie.sector.ex &&
                __int128(pie.sector.sx) * pie.sector.ex + __int128(pie.sector.sy) * pie.sector.ey >= 0;
    pie.sector.whole = same || (first.x == centre.x && first.y == centre.y) || (end.x == centre.x && end.y == centre.y);
    // An empty arc leaves only its end point: the pie is the line to the centre and back.
    pie.sector.none = arc_size == 1;
    return pie;
}

}  // namespace vexa::platform
