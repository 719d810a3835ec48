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
    auto error = [&](std::int64_t x, std::int64_t y) { return Abs(b2 * x * x + a2 * y * y - a2 * b2); };
    std::int64_t x = a, y = b % 2;
    quarter_.reserve(static_cast<std::size_t>((a + b) / 2 + 2));
    quarter_.push_back(Step{x, y});
    while (x > a % 2) {
        // Diagonal, up, left: the least error wins, earlier ones on a tie.
        std::int64_t nx = x - 2, ny = y;
        __int128 best = error(nx, ny);
        if (y < b) {
            __int128 up = error(x, y + 2);
            if (up <= best) best = up, nx = x, ny = y + 2;
            __int128 diagonal = error(x - 2, y + 2);
            if (diagonal <= best) best = diagonal, nx = x - 2, ny = y + 2;
        }
        x = nx, y = ny;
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
    int lap;    // 1 for the pixels on the positive x axis that close the outline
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

// Entry (on turn `lap` beyond its own) against a ray on turn `ray_lap`.
int Against(const Entry &e, int lap, const Ray &r, int ray_lap) {
    int l = e.lap + lap;
    if (l != ray_lap) return l < ray_lap ? -1 : 1;
    return Against(e, r);
}

std::vector<Entry> Outline(const EllipseSteps &ellipse) {
    const ShapeBox &box = ellipse.Box();
    const std::vector<EllipseSteps::Step> &q = ellipse.Quarter();
    std::int64_t cx2 = box.left + box.right - 1, cy2 = box.top + box.bottom - 1;
    std::size_t m = q.size();
    std::vector<Entry> out;
    out.reserve(4 * m);
    for (int quarter = 0; quarter < 4; ++quarter) {
        bool forward = quarter % 2 == 0;  // the first and third quarters run along the path
        int sx = (quarter == 0 || quarter == 3) ? 1 : -1, sy = quarter < 2 ? 1 : -1;
        for (std::size_t j = 0; j < m; ++j) {
            const EllipseSteps::Step &s = q[forward ? j : m - 1 - j];
            // A pixel on an axis belongs to the quarter that begins there.
            if (forward ? s.x == 0 : s.y == 0) continue;
            Entry e;
            e.x = (cx2 + sx * s.x) / 2, e.y = (cy2 - sy * s.y) / 2;
            e.cx = sx * (s.x % 2 ? s.x - 1 : s.x), e.cy = sy * (s.y % 2 ? s.y - 1 : s.y);
            e.zero = e.cy == 0 && e.cx > 0;
            e.lap = e.zero && quarter == 3 ? 1 : 0;
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace

std::vector<ArcPixel> ArcPixels(const EllipseSteps &ellipse, std::int64_t xs, std::int64_t ys, std::int64_t xe,
                                std::int64_t ye, bool with_end) {
    std::vector<ArcPixel> arc;
    if (!ellipse.Stepped()) return arc;
    std::vector<Entry> outline = Outline(ellipse);
    const std::int64_t n = static_cast<std::int64_t>(outline.size());
    const ShapeBox &box = ellipse.Box();
    // The rays start at the centre rounded down to a pixel.
    std::int64_t cx = (box.left + box.right) >> 1, cy = (box.top + box.bottom) >> 1;
    Ray start{xs - cx, cy - ys}, end{xe - cx, cy - ye};
    if ((start.x == 0 && start.y == 0) || (end.x == 0 && end.y == 0)) {
        for (const Entry &e : outline) arc.push_back(ArcPixel{e.x, e.y});
        return arc;
    }
    auto at = [&](std::int64_t i) -> const Entry & { return outline[static_cast<std::size_t>(((i % n) + n) % n)]; };
    auto lap_of = [&](std::int64_t i) { return static_cast<int>(i >= 0 ? i / n : -((-i + n - 1) / n)); };
    // The end ray lies on the next turn when it does not come after the start ray.
    bool after = end.Half() != start.Half() ? end.Half() > start.Half()
                                            : __int128(start.x) * end.y - __int128(start.y) * end.x > 0;
    int end_lap = after ? 0 : 1;
    std::int64_t s = 0;
    while (s < n && Against(at(s), 0, start, 0) < 0) ++s;
    // The last pixel whose successor is not past the end ray.
    std::int64_t last = s - 2;
    for (std::int64_t j = s - 1; j <= s - 1 + n; ++j) {
        if (Against(at(j), lap_of(j), end, end_lap) > 0) break;
        last = j - 1;
    }
    if (last == s - 1) last = s - 1;  // both rays fall between the same two pixels: nothing
    else if (last < s) last += n;
    if (with_end) ++last;
    for (std::int64_t i = s; i <= last && i < s + n; ++i) arc.push_back(ArcPixel{at(i).x, at(i).y});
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
