// The stepped ellipse of aliased drawing: the outline the platform draws for Ellipse, the
// corners of RoundRect and the curve of Arc and Pie, and the arcs cut from it.
//
// A quarter of the outline is a path of doubled offsets (X, Y) from the box's centre, from the
// point on the horizontal axis (X = width - 1) up to the vertical one. Each step goes one pixel
// up, left or both, to whichever of the three points lies nearest the ellipse by its equation
// |(h-1)^2 X^2 + (w-1)^2 Y^2 - (w-1)^2 (h-1)^2| (the diagonal first on a tie, then up). Once the
// path reaches the vertical axis it goes straight up to the top, so the outline reaches every
// edge of its box. The quarter is mirrored into the four; a row of the shape runs between the
// outline's pixels, which are the shape's edge pixels.
//
// Boxes wider or taller than kSteppedLimit follow the true ellipse instead (EllipseRow), which
// the stepped one approaches: their path would cost more than drawing them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/shape_regions.h"

namespace vexa::platform {

class EllipseSteps {
public:
    static constexpr std::int64_t kSteppedLimit = std::int64_t{1} << 16;

    explicit EllipseSteps(const ShapeBox &box);
    const ShapeBox &Box() const { return box_; }
    // Whether the outline is stepped (and Quarter() holds its path).
    bool Stepped() const { return stepped_; }
    // The pixels of row y of the shape.
    RowRuns Row(std::int64_t y) const;

    struct Step {
        std::int64_t x, y;  // doubled offsets from the centre, both >= 0
    };
    // The quarter path from the horizontal axis to the top.
    const std::vector<Step> &Quarter() const { return quarter_; }

private:
    ShapeBox box_;
    bool stepped_ = false;
    bool thin_ = false;  // a box one or two pixels wide or tall is filled whole
    std::vector<Step> quarter_;
    std::vector<std::int64_t> reach_;  // widest X of each row, by (Y - Y of the axis) / 2
};

struct ArcPixel {
    std::int64_t x, y;
};
// The pixels of the arc of a stepped ellipse counterclockwise from the ray towards (xs, ys) to
// the ray towards (xe, ye), both from the box's centre rounded down to a pixel, in order. An arc
// is the run of outline pixels counterclockwise from the first one at or past the start ray to
// the last one whose successor is not yet past the end ray; a pixel stands at its corner nearest
// the centre for this, and a pixel on a ray counts as lying a hair to its left (so ties go one
// way in the upper half and the other in the lower). Equal rays take the whole outline but the
// pixel before the start; a ray from the centre itself takes the whole outline.
// The whole outline in order from the positive x axis, the right half moved right by `dx` and
// the lower half down by `dy` (the corners of a rounded rectangle): the vertices that wide pens
// stroke.
std::vector<ArcPixel> OutlinePixels(const EllipseSteps &ellipse, std::int64_t dx = 0, std::int64_t dy = 0);

// `with_end` adds the arc's end point, the pixel after its last one (the corner of a pie).
std::vector<ArcPixel> ArcPixels(const EllipseSteps &ellipse, std::int64_t xs, std::int64_t ys, std::int64_t xe,
                                std::int64_t ye, bool with_end = false);

// A pie of a stepped ellipse: its outline is the arc with its end point and the stepped lines
// from the end point to the centre (rounded down to a pixel) and from there to the arc's first
// pixel, where a midway step goes to the smaller coordinate. Its interior is the ellipse's
// pixels whose centres lie in the sector between the rays through the first pixel and the end
// point; no pixel of it lies beyond the outline.
struct PieShape {
    std::vector<ArcPixel> outline;
    Sector sector;  // doubled offsets from the centre pixel's corner (see PieRow)
};
PieShape PieOf(const EllipseSteps &ellipse, std::int64_t xs, std::int64_t ys, std::int64_t xe, std::int64_t ye);

}  // namespace vexa::platform
