// The pixels of ellipses, rounded rectangles and pies, row by row, for aliased drawing, and the
// geometry of wide pens.
//
// A shape is a set of pixels given row by row (the rows of the stepped ellipse, see
// stepped_ellipse.h); the one-pixel pen paints the pixels of that set that have a neighbour
// (left, right, above or below) outside it, and the brush paints the rest. So the fill never
// leaves the outline and leaves no hole beside it, and with the null pen the brush covers the
// whole shape. Rows are computed from doubled integer offsets from the centre, so every shape
// is exactly mirror-symmetric.
#pragma once

#include <cstdint>

namespace vexa::platform {

// Up to two runs of pixels of one row: [x0[i], x1[i]).
struct RowRuns {
    int count = 0;
    std::int64_t x0[2] = {0, 0}, x1[2] = {0, 0};
    bool Has(std::int64_t x) const {
        for (int i = 0; i < count; ++i)
            if (x >= x0[i] && x < x1[i]) return true;
        return false;
    }
};

// The box [left, right) x [top, bottom), ordered and not empty.
struct ShapeBox {
    std::int64_t left, top, right, bottom;
};

// The ray from the box's centre towards a point; a start and an end ray bound a sector
// counterclockwise on the screen.
class EllipseSteps;

struct Sector {
    bool whole = true;
    bool none = false;  // no pixel (a pie whose arc is empty)
    std::int64_t sx = 0, sy = 0, ex = 0, ey = 0;  // doubled offsets from the centre, y downwards
    std::int64_t ox = 0, oy = 0;                  // the doubled centre: pixel x lies at 2x + 1 - ox
    bool Has(std::int64_t px, std::int64_t py) const;
};
Sector SectorOf(const ShapeBox &box, std::int64_t xs, std::int64_t ys, std::int64_t xe, std::int64_t ye);

// The pixels of row y of the true ellipse inscribed in the box (taken 0.18 / sqrt(radius) px
// inside it): the round dots of wide pens, and the stepped ellipse's rows beyond its size limit.
RowRuns EllipseRow(const ShapeBox &box, std::int64_t y);
// The box at the origin of the ellipse that rounds a rectangle's corners: corner_w x corner_h,
// held to the rectangle's size.
ShapeBox CornerBox(const ShapeBox &box, std::int64_t corner_w, std::int64_t corner_h);
// Of a rectangle with corners rounded by `corner` (whose box is the CornerBox).
RowRuns RoundRectRow(const ShapeBox &box, const EllipseSteps &corner, std::int64_t y);
// Of the ellipse cut to a sector, within columns [xlo, xhi).
RowRuns PieRow(const EllipseSteps &ellipse, const Sector &sector, std::int64_t y, std::int64_t xlo, std::int64_t xhi);
// Whether a pixel's centre lies in the sector.
bool InSector(const Sector &sector, std::int64_t x, std::int64_t y);

// A wide pen's segment from (x0, y0) to (x1, y1) (vertices on pixel centres) is the polygon
// between the segment moved by `a` and by `b`, filled by the polygon rule; its round ends and
// joins are the ellipse of `PenDotBox` about each vertex. On each axis the two sides lie
// ceil(width * |normal|) apart, the larger half on the side whose normal points right (or down
// for a horizontal normal).
struct PenSides {
    std::int64_t ax, ay, bx, by;
};
PenSides WideSegmentSides(int width, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
// The box of the round dot a wide pen leaves about the vertex (x, y).
ShapeBox PenDotBox(int width, std::int64_t x, std::int64_t y);

}  // namespace vexa::platform
