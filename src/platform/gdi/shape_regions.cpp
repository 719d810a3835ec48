// Row runs of ellipses, rounded rectangles and pies (see shape_regions.h).
#include "platform/gdi/shape_regions.h"

#include "platform/gdi/stepped_ellipse.h"

#include <algorithm>
#include <cmath>

namespace vexa::platform {
namespace {

// The inscribed ellipse is taken slightly inside the box, by 0.18 / sqrt(radius) pixels on each
// axis: the pixels it covers are those the platform's ellipses cover, from the smallest sizes
// up. Doubled units, as the row arithmetic uses.
double Inset(double doubled_radius) { return 2 * 0.18 / std::sqrt(doubled_radius / 2); }

__int128 Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    // y runs downwards; counterclockwise on the screen is a positive cross with y flipped.
    return __int128(ax) * -by - __int128(-ay) * bx;
}

}  // namespace

bool Sector::Has(std::int64_t px, std::int64_t py) const {
    if (none) return false;
    if (whole) return true;
    __int128 turn = Cross(sx, sy, ex, ey);
    if (turn > 0) return Cross(sx, sy, px, py) >= 0 && Cross(px, py, ex, ey) >= 0;
    if (turn < 0) return !(Cross(ex, ey, px, py) > 0 && Cross(px, py, sx, sy) > 0);
    // Opposite rays: the half on the left of the start ray.
    return Cross(sx, sy, px, py) >= 0;
}

Sector SectorOf(const ShapeBox &box, std::int64_t xs, std::int64_t ys, std::int64_t xe, std::int64_t ye) {
    Sector s;
    std::int64_t cx2 = box.left + box.right, cy2 = box.top + box.bottom;
    s.sx = 2 * xs - cx2, s.sy = 2 * ys - cy2, s.ex = 2 * xe - cx2, s.ey = 2 * ye - cy2;
    s.ox = cx2, s.oy = cy2;
    // Rays in one direction (or from the centre itself) take the whole ellipse.
    bool same = Cross(s.sx, s.sy, s.ex, s.ey) == 0 &&
                __int128(s.sx) * s.ex + __int128(s.sy) * s.ey >= 0;
    s.whole = same || (s.sx == 0 && s.sy == 0) || (s.ex == 0 && s.ey == 0);
    return s;
}

bool InSector(const Sector &sector, std::int64_t x, std::int64_t y) {
    return sector.Has(2 * x + 1 - sector.ox, 2 * y + 1 - sector.oy);
}

RowRuns EllipseRow(const ShapeBox &box, std::int64_t y) {
    RowRuns runs;
    if (y < box.top || y >= box.bottom) return runs;
    double rx = double(box.right - box.left), ry = double(box.bottom - box.top);
    rx -= Inset(rx), ry -= Inset(ry);
    double u = double(2 * y + 1 - (box.top + box.bottom));
    if (rx <= 0 || ry <= 0 || std::fabs(u) > ry) return runs;
    double half = rx * std::sqrt(std::max(0.0, 1 - (u / ry) * (u / ry)));
    // Pixel x lies at the doubled offset 2x + 1 - (left + right); |offset| <= half.
    double centre = double(box.left + box.right - 1);
    std::int64_t x0 = static_cast<std::int64_t>(std::ceil((centre - half) / 2));
    std::int64_t x1 = static_cast<std::int64_t>(std::floor((centre + half) / 2)) + 1;
    if (x0 >= x1) return runs;
    runs.count = 1, runs.x0[0] = x0, runs.x1[0] = x1;
    return runs;
}

ShapeBox CornerBox(const ShapeBox &box, std::int64_t corner_w, std::int64_t corner_h) {
    return ShapeBox{0, 0, std::min(corner_w < 0 ? -corner_w : corner_w, box.right - box.left),
                    std::min(corner_h < 0 ? -corner_h : corner_h, box.bottom - box.top)};
}

RowRuns RoundRectRow(const ShapeBox &box, const EllipseSteps &corner, std::int64_t y) {
    RowRuns runs;
    if (y < box.top || y >= box.bottom) return runs;
    runs.count = 1, runs.x0[0] = box.left, runs.x1[0] = box.right;
    // Rows within half a corner of the top or bottom take the corner ellipse's row.
    std::int64_t h = corner.Box().bottom, row;
    if (2 * (y - box.top) < h) row = y - box.top;
    else if (2 * (box.bottom - 1 - y) < h) row = h - (box.bottom - y);
    else return runs;
    RowRuns c = corner.Row(row);
    if (c.count == 0) return RowRuns{};
    runs.x0[0] = box.left + c.x0[0], runs.x1[0] = box.right - c.x0[0];
    return runs;
}

RowRuns PieRow(const EllipseSteps &ellipse, const Sector &sector, std::int64_t y, std::int64_t xlo, std::int64_t xhi) {
    RowRuns row = ellipse.Row(y), out;
    if (row.count == 0) return out;
    std::int64_t from = std::max(row.x0[0], xlo), to = std::min(row.x1[0], xhi);
    bool open = false;
    for (std::int64_t x = from; x < to; ++x) {
        bool in = InSector(sector, x, y);
        if (in && !open) {
            if (out.count == 2) break;  // a sector crosses a row at most twice
            out.x0[out.count] = x, open = true;
        } else if (!in && open) {
            out.x1[out.count++] = x, open = false;
        }
    }
    if (open) out.x1[out.count++] = to;
    return out;
}

namespace {

// ceil(width * |along| / length): the least k >= 0 with k * k * length2 >= width^2 * along^2,
// exactly while those products fit in 128 bits (pens and lines of any sensible size).
std::int64_t CeilSpan(int width, std::int64_t along, std::int64_t dx, std::int64_t dy) {
    long double length = std::sqrt(static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy);
    long double estimate = width * std::fabs(static_cast<long double>(along)) / length;
    constexpr std::int64_t kExact = std::int64_t{1} << 40;
    if (width > (1 << 20) || dx >= kExact || dx <= -kExact || dy >= kExact || dy <= -kExact)
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(estimate)), 0, width);
    std::int64_t k = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(estimate)) - 1, 0, width);
    __int128 length2 = __int128(dx) * dx + __int128(dy) * dy, want = __int128(width) * width * along * along;
    while (k < width && __int128(k) * k * length2 < want) ++k;
    return k;
}

}  // namespace

PenSides WideSegmentSides(int width, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    std::int64_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return PenSides{0, 0, 0, 0};
    // The normal (-dy, dx), turned to point right, or down when it is vertical.
    std::int64_t nx = -dy, ny = dx;
    if (nx < 0 || (nx == 0 && ny < 0)) nx = -nx, ny = -ny;
    std::int64_t span_x = CeilSpan(width, nx, dx, dy), span_y = CeilSpan(width, ny, dx, dy);
    int sy = ny > 0 ? 1 : -1;
    return PenSides{(span_x + 1) / 2, sy * ((span_y + 1) / 2), -(span_x / 2), -sy * (span_y / 2)};
}

ShapeBox PenDotBox(int width, std::int64_t x, std::int64_t y) {
    std::int64_t left = x - width / 2, top = y - width / 2;
    return ShapeBox{left, top, left + width, top + width};
}

}  // namespace vexa::platform
