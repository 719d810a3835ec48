// Shapes: lines, rectangles, ellipses, rounded rectangles, polygons, Bézier curves, arcs and
// pies. Geometry is built here as polylines in the platform's vertex coordinates (a vertex is a
// pixel); one-pixel pens are stepped pixel by pixel so that outlines are closed and lines leave
// out their last pixel, as on the platform. Wide pens are, aliased, a polygon of the pen's width
// about each segment with a round dot at each vertex (shape_regions.h); smooth drawing goes
// through cairo.
//
// Edge rules kept: a box's right and bottom edges are outside it (its vertices run from left,
// top to right - 1, bottom - 1). A rectangle's interior is the pixels whose centres lie inside
// its outline, so one filled with the null pen is a pixel smaller on the right and bottom.
// Ellipses, rounded rectangles, pies and arcs are drawn, aliased, from the platform's stepped
// ellipse (stepped_ellipse.h, shape_regions.h): the brush covers the whole shape with the null
// pen, a one-pixel pen takes its outline pixels and a wide pen strokes them as vertices.
// Polygons fill about the pixel centres their outline steps through.
// PS_INSIDEFRAME pens wider than one pixel shrink the outline to keep the frame inside the box.
// Aliased by default; the smooth setting antialiases fills and strokes.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/shape_regions.h"
#include "platform/gdi/stepped_ellipse.h"

namespace vexa::platform {
namespace {

struct Pt {
    double x, y;
};
using Polyline = std::vector<Pt>;

constexpr double kPi = 3.14159265358979323846;

struct PenInfo {
    bool none = true;
    int width = 1;
    bool inside = false;
    int style = PS_SOLID;
    std::uint32_t pixel = 0;
};

PenInfo PenOf(const DeviceContext &dc) {
    PenInfo p;
    const Pen *pen = GetPen(dc.state.pen);
    if (!pen) return p;
    p.style = static_cast<int>(pen->log.lopnStyle & PS_STYLE_MASK);
    p.none = p.style == PS_NULL;
    p.width = std::max<int>(1, pen->log.lopnWidth.x);
    p.inside = p.style == PS_INSIDEFRAME;
    if (p.width > 1 && p.style != PS_INSIDEFRAME) p.style = PS_SOLID;  // wide pens are solid
    p.pixel = PixelOf(dc, pen->log.lopnColor);
    return p;
}

// Points of an ellipse arc, counterclockwise on the screen from parametric angle a0 to a1.
void EllipseArc(Polyline &out, double cx, double cy, double rx, double ry, double a0, double a1) {
    double span = a1 - a0;
    // Held to 4096 segments before the conversion: a box of 2^31 pixels would overflow an int.
    int n = static_cast<int>(std::clamp(std::ceil(std::fabs(span) * std::max(rx, ry) / 2.0), 8.0, 4096.0));
    for (int i = 0; i <= n; ++i) {
        double a = a0 + span * i / n;
        out.push_back(Pt{cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
}

// The parametric angle at which the ray from the centre towards (px, py) meets the ellipse.
double RadialAngle(double cx, double cy, double rx, double ry, double px, double py) {
    double dx = px - cx, dy = cy - py;
    if (dx == 0 && dy == 0) return 0;
    return std::atan2(rx * dy, ry * dx);
}

Polyline EllipsePath(double l, double t, double r, double b) {
    Polyline p;
    EllipseArc(p, (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 2 * kPi);
    return p;
}

Polyline BoxPath(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}; }

Polyline RoundBoxPath(double l, double t, double r, double b, double ew, double eh) {
    double rx = std::min(std::fabs(ew) / 2, (r - l) / 2), ry = std::min(std::fabs(eh) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) return BoxPath(l, t, r, b);
    Polyline p;
    EllipseArc(p, r - rx, t + ry, rx, ry, 0, kPi / 2);
    EllipseArc(p, l + rx, t + ry, rx, ry, kPi / 2, kPi);
    EllipseArc(p, l + rx, b - ry, rx, ry, kPi, 1.5 * kPi);
    EllipseArc(p, r - rx, b - ry, rx, ry, 1.5 * kPi, 2 * kPi);
    p.push_back(p.front());
    return p;
}

// Box corners in any order; vertices run to right - 1, bottom - 1.
struct Box {
    double l, t, r, b;
};
Box VertexBox(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return Box{double(left), double(top), double(right) - 1, double(bottom) - 1};
}
bool EmptyBox(int left, int top, int right, int bottom) { return left == right || top == bottom; }

// An inside-frame pen of width w keeps its outer edge on the box's edge.
Box InsideBox(Box b, const PenInfo &pen) {
    if (!pen.inside || pen.width <= 1 || pen.none) return b;
    double inset = (pen.width - 1) / 2.0;
    return Box{b.l + inset, b.t + inset, std::max(b.l + inset, b.r - inset), std::max(b.t + inset, b.b - inset)};
}

class Painter {
public:
    explicit Painter(HDC hdc) {
        dc_ = GetDeviceContext(hdc);
        ok_ = dc_ && ResolveTarget(hdc, &t_);
        if (ok_) pen_ = PenOf(*dc_);
    }
    ~Painter() { Finish(); }
    bool Ok() const { return ok_; }
    const PenInfo &PenState() const { return pen_; }
    DeviceContext &Dc() { return *dc_; }

    // Fills closed polylines (logical vertex coordinates) with the DC's brush.
    void Fill(const std::vector<Polyline> &shapes, bool winding = false) {
        BrushFill fill;
        if (!ResolveBrush(*dc_, dc_->state.brush, &fill) || fill.none) return;
        cairo_t *cr = Cairo();
        if (!cr) return;
        cairo_new_path(cr);
        for (const Polyline &p : shapes) {
            if (p.empty()) continue;
            // The outline through the vertices taken as pixel edges: a pixel is inside when its
            // centre is, so the right and bottom vertices stay outside the fill.
            cairo_move_to(cr, p[0].x + t_.dx, p[0].y + t_.dy);
            for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x + t_.dx, p[i].y + t_.dy);
            cairo_close_path(cr);
        }
        double ex1, ey1, ex2, ey2;
        cairo_path_extents(cr, &ex1, &ey1, &ex2, &ey2);
        cairo_fill_rule_t rule = winding || dc_->state.poly_fill == WINDING ? CAIRO_FILL_RULE_WINDING
                                                                            : CAIRO_FILL_RULE_EVEN_ODD;
        cairo_set_fill_rule(cr, rule);
        if (fill.solid) {
            SetColour(cr, fill.pixel);
            cairo_fill(cr);
        } else {
            // Patterns: fill a mask, then put the pattern through it pixel by pixel.
            cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, t_.width, t_.height);
            cairo_t *mc = cairo_create(mask);
            cairo_path_t *path = cairo_copy_path(cr);
            cairo_append_path(mc, path);
            cairo_path_destroy(path);
            cairo_new_path(cr);
            cairo_set_fill_rule(mc, rule);
            cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
            cairo_fill(mc);
            cairo_destroy(mc);
            cairo_surface_flush(mask);
            const unsigned char *m = cairo_image_surface_get_data(mask);
            int stride = cairo_image_surface_get_stride(mask);
            cairo_surface_flush(surface_);
            RECT r = IntersectRects(Bounds(ex1, ey1, ex2, ey2), t_.clip);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (m[y * stride + x] && fill.Covers(x, y, t_)) Put(x, y, fill.At(x, y, t_));
            cairo_surface_mark_dirty(surface_);
            cairo_surface_destroy(mask);
        }
        Touch(Bounds(ex1, ey1, ex2, ey2));
    }

    // Strokes polylines with the DC's pen.
    void Stroke(const std::vector<Polyline> &lines, bool last_pixel) {
        if (pen_.none) return;
        if (pen_.width <= 1 && !SmoothDrawing()) {
            for (const Polyline &p : lines) StepPolyline(p, last_pixel);
            return;
        }
        if (!SmoothDrawing()) return StrokeWide(lines);
        cairo_t *cr = Cairo();
        if (!cr) return;
        cairo_new_path(cr);
        for (const Polyline &p : lines) {
            if (p.empty()) continue;
            cairo_move_to(cr, p[0].x + t_.dx + 0.5, p[0].y + t_.dy + 0.5);
            for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x + t_.dx + 0.5, p[i].y + t_.dy + 0.5);
        }
        cairo_set_line_width(cr, pen_.width);
        static const double dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6}, dashdotdot[] = {9, 3, 3, 3, 3, 3};
        switch (pen_.style) {
        case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
        case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
        case PS_DASHDOT: cairo_set_dash(cr, dashdot, 4, 0); break;
        case PS_DASHDOTDOT: cairo_set_dash(cr, dashdotdot, 6, 0); break;
        default: cairo_set_dash(cr, nullptr, 0, 0); break;
        }
        cairo_set_line_cap(cr, pen_.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, pen_.width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        SetColour(cr, pen_.pixel);
        double ex1, ey1, ex2, ey2;
        cairo_stroke_extents(cr, &ex1, &ey1, &ex2, &ey2);
        cairo_stroke(cr);
        Touch(Bounds(ex1, ey1, ex2, ey2));
    }

    // Fills a polygon with vertices on pixel centres, aliased: a pixel is inside when its
    // centre is, by the DC's fill rule, counting a centre on a left edge in and one on a right
    // edge out, as the stepped outline through the same vertices expects.
    void FillPolygon(const std::vector<POINT> &points) {
        BrushFill brush;
        if (points.size() < 3 || !ResolveBrush(*dc_, dc_->state.brush, &brush) || brush.none || t_.Empty()) return;
        std::vector<VertexPt> vertices;
        for (const POINT &p : points) vertices.push_back(VertexPt{p.x, p.y});
        ScanPolygon(vertices, dc_->state.poly_fill == WINDING,
                    [&](int y, int x0, int x1) { FillRun(y, x0, x1, brush); });
    }

    // Wide solid pens, aliased: each segment is the polygon of the pen's width about it
    // (WideSegmentSides), each vertex a round dot of that width, in the pen's colour.
    void StrokeWide(const std::vector<Polyline> &lines) {
        if (t_.Empty()) return;
        auto coord = [](double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -4e15, 4e15))); };
        auto paint = [&](int y, int x0, int x1) {
            for (int x = x0; x < x1; ++x) Put(x, y, pen_.pixel);
        };
        // Curves give many short steps and dots of one size: their sides and rows are worked out
        // once (a dot's rows move with it by whole pixels).
        PenSides short_sides[5][5];
        bool known[5][5] = {};
        auto sides = [&](const VertexPt &a, const VertexPt &b) {
            std::int64_t dx = b.x - a.x, dy = b.y - a.y;
            if (dx < -2 || dx > 2 || dy < -2 || dy > 2) return WideSegmentSides(pen_.width, a.x, a.y, b.x, b.y);
            if (!known[dx + 2][dy + 2]) short_sides[dx + 2][dy + 2] = WideSegmentSides(pen_.width, 0, 0, dx, dy), known[dx + 2][dy + 2] = true;
            return short_sides[dx + 2][dy + 2];
        };
        const ShapeBox dot = PenDotBox(pen_.width, 0, 0);
        std::vector<RowRuns> dot_rows;
        const bool cached = pen_.width <= 1024;  // a pen of any size may come: its rows in place
        for (std::int64_t y = dot.top; cached && y < dot.bottom; ++y) dot_rows.push_back(EllipseRow(dot, y));
        constexpr std::int64_t kMoved = std::int64_t{1} << 40;  // beyond, rows are worked out in place
        for (const Polyline &line : lines) {
            std::vector<VertexPt> vertices;
            for (const Pt &p : line) {
                VertexPt v{coord(p.x), coord(p.y)};
                if (vertices.empty() || v.x != vertices.back().x || v.y != vertices.back().y) vertices.push_back(v);
            }
            for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
                const VertexPt &a = vertices[i], &b = vertices[i + 1];
                PenSides s = sides(a, b);
                const VertexPt side[] = {
                    {a.x + s.ax, a.y + s.ay}, {b.x + s.ax, b.y + s.ay}, {b.x + s.bx, b.y + s.by}, {a.x + s.bx, a.y + s.by}};
                ScanPolygon(side, 4, true, paint);
            }
            for (const VertexPt &v : vertices) {
                ShapeBox box = PenDotBox(pen_.width, v.x, v.y);
                std::int64_t ylo = std::max<std::int64_t>(box.top, std::int64_t{t_.clip.top} - t_.dy);
                std::int64_t yhi = std::min<std::int64_t>(box.bottom, std::int64_t{t_.clip.bottom} - t_.dy);
                std::int64_t xlo = std::int64_t{t_.clip.left} - t_.dx, xhi = std::int64_t{t_.clip.right} - t_.dx;
                bool moved = cached && v.x > -kMoved && v.x < kMoved && v.y > -kMoved && v.y < kMoved;
                for (std::int64_t y = ylo; y < yhi; ++y) {
                    RowRuns row = moved ? dot_rows[static_cast<std::size_t>(y - box.top)] : EllipseRow(box, y);
                    std::int64_t shift = moved ? v.x : 0;
                    for (int i = 0; i < row.count; ++i) {
                        std::int64_t from = std::max(row.x0[i] + shift, xlo), to = std::min(row.x1[i] + shift, xhi);
                        if (from < to) paint(int(y + t_.dy), int(from + t_.dx), int(to + t_.dx));
                    }
                }
                if (ylo < yhi)
                    Touch(RECT{LONG(std::max(box.left, xlo) + t_.dx), LONG(ylo + t_.dy), LONG(std::min(box.right, xhi) + t_.dx),
                               LONG(yhi + t_.dy)});
            }
        }
    }

    // Paints single pixels (logical coordinates) with the pen, or with the brush.
    void PlotPixels(const std::vector<ArcPixel> &pixels, bool with_brush = false) {
        BrushFill brush;
        if (with_brush ? !ResolveBrush(*dc_, dc_->state.brush, &brush) || brush.none : pen_.none) return;
        if (t_.Empty()) return;
        RECT touched{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const ArcPixel &p : pixels) {
            std::int64_t sx = p.x + t_.dx, sy = p.y + t_.dy;
            if (sx < t_.clip.left || sx >= t_.clip.right || sy < t_.clip.top || sy >= t_.clip.bottom) continue;
            if (!with_brush) Put(int(sx), int(sy), pen_.pixel);
            else if (brush.Covers(int(sx), int(sy), t_)) Put(int(sx), int(sy), brush.At(int(sx), int(sy), t_));
            touched.left = std::min<LONG>(touched.left, LONG(sx)), touched.right = std::max<LONG>(touched.right, LONG(sx + 1));
            touched.top = std::min<LONG>(touched.top, LONG(sy)), touched.bottom = std::max<LONG>(touched.bottom, LONG(sy + 1));
        }
        if (touched.left < touched.right) Touch(touched);
    }

    // Whether the pen is wide and drawn aliased.
    bool WidePen() const { return !pen_.none && pen_.width > 1 && !SmoothDrawing(); }

    // Whether the pen's outline is painted on the shape's own edge pixels: a solid one-pixel
    // pen, aliased.
    bool PenOnEdge() const {
        return !pen_.none && pen_.width <= 1 && (pen_.style == PS_SOLID || pen_.style == PS_INSIDEFRAME) &&
               !SmoothDrawing();
    }

    // Paints a shape given row by row (`rows(y, xlo, xhi)`): the pen, when `outline`, on the
    // pixels with a neighbour outside the shape for which `keep(x, y)` holds, the brush, when
    // `fill`, on all others.
    template <typename Rows, typename Keep>
    void PaintRows(const ShapeBox &box, Rows rows, bool fill, bool outline, Keep keep) {
        BrushFill brush;
        bool paint_fill = fill && ResolveBrush(*dc_, dc_->state.brush, &brush) && !brush.none;
        bool pen = outline && !pen_.none;
        if ((!paint_fill && !pen) || t_.Empty()) return;
        std::int64_t ylo = std::max<std::int64_t>(box.top, std::int64_t{t_.clip.top} - t_.dy);
        std::int64_t yhi = std::min<std::int64_t>(box.bottom, std::int64_t{t_.clip.bottom} - t_.dy);
        std::int64_t xlo = std::max<std::int64_t>(box.left, std::int64_t{t_.clip.left} - t_.dx);
        std::int64_t xhi = std::min<std::int64_t>(box.right, std::int64_t{t_.clip.right} - t_.dx);
        if (ylo >= yhi || xlo >= xhi) return;
        RowRuns above = rows(ylo - 1, xlo - 1, xhi + 1), here = rows(ylo, xlo - 1, xhi + 1);
        for (std::int64_t y = ylo; y < yhi; ++y) {
            RowRuns below = rows(y + 1, xlo - 1, xhi + 1);
            int sy = static_cast<int>(y + t_.dy);
            for (int i = 0; i < here.count; ++i) {
                std::int64_t from = std::max(here.x0[i], xlo), to = std::min(here.x1[i], xhi);
                // Single runs above and below leave an interior that is one span: filled at once.
                std::int64_t inner0 = to, inner1 = to;
                if (!pen) {
                    inner0 = from;
                } else if (above.count == 1 && below.count == 1) {
                    inner0 = std::max({here.x0[i] + 1, above.x0[0], below.x0[0], from});
                    inner1 = std::min({here.x1[i] - 1, above.x1[0], below.x1[0], to});
                    if (inner1 < inner0) inner0 = inner1 = to;
                }
                for (std::int64_t x = from; x < to; ++x) {
                    if (x == inner0 && inner1 > inner0) {
                        if (paint_fill) FillRun(sy, static_cast<int>(inner0 + t_.dx), static_cast<int>(inner1 + t_.dx), brush);
                        x = inner1 - 1;
                        continue;
                    }
                    int sx = static_cast<int>(x + t_.dx);
                    bool edge = pen && (x == here.x0[i] || x == here.x1[i] - 1 || !above.Has(x) || !below.Has(x));
                    if (edge && keep(x, y)) Put(sx, sy, pen_.pixel);
                    else if (!edge && paint_fill && brush.Covers(sx, sy, t_)) Put(sx, sy, brush.At(sx, sy, t_));
                }
            }
            above = here, here = below;
        }
        Touch(RECT{static_cast<LONG>(xlo + t_.dx), static_cast<LONG>(ylo + t_.dy), static_cast<LONG>(xhi + t_.dx),
                   static_cast<LONG>(yhi + t_.dy)});
    }

private:
    struct VertexPt {
        std::int64_t x, y;
    };

    // Scans a polygon (logical vertices on pixel centres) row by row within the clip, giving
    // each run of pixels inside it as surface coordinates `emit(y, x0, x1)`; each edge covers
    // the rows from its upper end to just before its lower end, and a run starts at the first
    // centre on or after its left crossing.
    template <typename Emit>
    void ScanPolygon(const std::vector<VertexPt> &points, bool winding, Emit emit) {
        ScanPolygon(points.data(), points.size(), winding, emit);
    }
    template <typename Emit>
    void ScanPolygon(const VertexPt *vertices, std::size_t count, bool winding, Emit emit) {
        struct Points {  // the vertices as a range
            const VertexPt *p;
            std::size_t n;
            const VertexPt *begin() const { return p; }
            const VertexPt *end() const { return p + n; }
            std::size_t size() const { return n; }
            const VertexPt &operator[](std::size_t i) const { return p[i]; }
        } points{vertices, count};
        if (points.size() < 3 || t_.Empty()) return;
        std::int64_t top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN;
        for (const VertexPt &p : points) {
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            left = std::min(left, p.x), right = std::max(right, p.x);
        }
        std::int64_t ylo = std::max<std::int64_t>(top, std::int64_t{t_.clip.top} - t_.dy);
        std::int64_t yhi = std::min<std::int64_t>(bottom + 1, std::int64_t{t_.clip.bottom} - t_.dy);
        std::int64_t xlo = std::max<std::int64_t>(left, std::int64_t{t_.clip.left} - t_.dx);
        std::int64_t xhi = std::min<std::int64_t>(right + 1, std::int64_t{t_.clip.right} - t_.dx);
        if (xlo >= xhi) return;
        std::vector<Crossing> &crossings = crossings_;  // kept between calls: wide pens scan many
        for (std::int64_t y = ylo; y < yhi; ++y) {
            crossings.clear();
            for (std::size_t i = 0; i < points.size(); ++i) {
                const VertexPt &a = points[i], &b = points[(i + 1) % points.size()];
                if ((a.y <= y) == (b.y <= y)) continue;
                double x = double(a.x) + (double(y) - double(a.y)) * (double(b.x) - double(a.x)) / (double(b.y) - double(a.y));
                crossings.push_back(Crossing{x, b.y > a.y ? 1 : -1});
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing &l, const Crossing &r) { return l.x < r.x; });
            int count = 0;
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                count += winding ? crossings[i].direction : 1;
                bool inside = winding ? count != 0 : (count & 1) != 0;
                if (!inside) continue;
                std::int64_t from = std::max<std::int64_t>(xlo, static_cast<std::int64_t>(std::ceil(std::clamp(crossings[i].x, -4e15, 4e15))));
                std::int64_t to = std::min<std::int64_t>(xhi, static_cast<std::int64_t>(std::ceil(std::clamp(crossings[i + 1].x, -4e15, 4e15))));
                if (from < to) emit(static_cast<int>(y + t_.dy), static_cast<int>(from + t_.dx), static_cast<int>(to + t_.dx));
            }
        }
        if (ylo < yhi)
            Touch(RECT{static_cast<LONG>(xlo + t_.dx), static_cast<LONG>(ylo + t_.dy), static_cast<LONG>(xhi + t_.dx),
                       static_cast<LONG>(yhi + t_.dy)});
    }

    static RECT Bounds(double x1, double y1, double x2, double y2) {
        // Held far beyond every surface before the conversion, as extreme shapes may reach.
        auto held = [](double v) { return static_cast<LONG>(std::clamp(v, -double(kFarAway), double(kFarAway))); };
        return RECT{held(std::floor(x1)) - 1, held(std::floor(y1)) - 1, held(std::ceil(x2)) + 1,
                    held(std::ceil(y2)) + 1};
    }

    void SetColour(cairo_t *cr, std::uint32_t pixel) {
        cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
    }

    // Paints surface pixels [x0, x1) of row y (inside the clip) with a brush.
    void FillRun(int y, int x0, int x1, const BrushFill &brush) {
        if (brush.solid && !(mono_shadow_.empty() && t_.Mono())) {
            std::fill_n(Pixels() + static_cast<std::size_t>(y) * t_.width + x0, x1 - x0, brush.pixel);
            return;
        }
        for (int x = x0; x < x1; ++x)
            if (brush.Covers(x, y, t_)) Put(x, y, brush.At(x, y, t_));
    }

    void Put(int x, int y, std::uint32_t pixel) {
        if (x < t_.clip.left || x >= t_.clip.right || y < t_.clip.top || y >= t_.clip.bottom) return;
        if (mono_shadow_.empty() && t_.Mono()) {
            t_.mono[static_cast<std::size_t>(y) * t_.width + x] = MonoOf(pixel);
            return;
        }
        Pixels()[static_cast<std::size_t>(y) * t_.width + x] = pixel;
    }

    // Pixel stepping of a one-pixel pen through every segment; the last pixel of an open line
    // is left out unless asked for. Styled pens skip their gaps (or paint them with the
    // background colour under OPAQUE). Steps outside the clip are skipped arithmetically, so a
    // line of any length costs what its visible part costs.
    void StepPolyline(const Polyline &p, bool last_pixel) {
        if (p.empty()) return;
        static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6}, dashdotdot[] = {9, 3, 3, 3, 3, 3};
        const int *pattern = nullptr;
        int pattern_len = 0;
        switch (pen_.style) {
        case PS_DASH: pattern = dash, pattern_len = 2; break;
        case PS_DOT: pattern = dot, pattern_len = 2; break;
        case PS_DASHDOT: pattern = dashdot, pattern_len = 4; break;
        case PS_DASHDOTDOT: pattern = dashdotdot, pattern_len = 6; break;
        default: break;
        }
        int period = 0;
        for (int i = 0; i < pattern_len; ++i) period += pattern[i];
        std::uint32_t back = PixelOf(*dc_, dc_->state.bk_colour);
        bool opaque = dc_->state.bk_mode == OPAQUE;
        RECT touched{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        std::int64_t distance = 0;  // pixels stepped so far, for the pen style
        auto plot = [&](std::int64_t x, std::int64_t y, std::int64_t at) {
            std::int64_t sx = x + t_.dx, sy = y + t_.dy;
            if (sx < t_.clip.left || sx >= t_.clip.right || sy < t_.clip.top || sy >= t_.clip.bottom) return;
            bool on = true;
            if (pattern) {
                int pos = static_cast<int>(at % period), i = 0;
                while (pos >= pattern[i]) pos -= pattern[i++];
                on = i % 2 == 0;
            }
            if (on) Put(int(sx), int(sy), pen_.pixel);
            else if (opaque) Put(int(sx), int(sy), back);
            touched.left = std::min<LONG>(touched.left, LONG(sx)), touched.right = std::max<LONG>(touched.right, LONG(sx + 1));
            touched.top = std::min<LONG>(touched.top, LONG(sy)), touched.bottom = std::max<LONG>(touched.bottom, LONG(sy + 1));
        };
        auto coord = [](double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -4e15, 4e15))); };
        std::int64_t x0 = coord(p[0].x), y0 = coord(p[0].y);
        for (std::size_t i = 1; i < p.size(); ++i) {
            std::int64_t x1 = coord(p[i].x), y1 = coord(p[i].y);
            if (x1 == x0 && y1 == y0) continue;
            // Bresenham along the major axis; a midway tie keeps the minor coordinate. The minor
            // offset of step k is max(0, ceil((2 minor k - major) / (2 major))).
            std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
            int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            bool x_major = dx >= dy;
            std::int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
            // The steps whose major coordinate lies on the clip.
            std::int64_t start = x_major ? x0 : y0;
            int step = x_major ? sx : sy;
            std::int64_t lo = (x_major ? t_.clip.left - t_.dx : t_.clip.top - t_.dy) - 1;
            std::int64_t hi = (x_major ? t_.clip.right - t_.dx : t_.clip.bottom - t_.dy) + 1;
            std::int64_t k0 = step > 0 ? lo - start : start - hi, k1 = step > 0 ? hi - start : start - lo;
            k0 = std::max<std::int64_t>(k0, 0), k1 = std::min<std::int64_t>(k1, major);
            for (std::int64_t k = k0; k < k1; ++k) {
                __int128 num = __int128(2) * minor * k - major;
                std::int64_t m = num <= 0 ? 0 : std::int64_t((num + 2 * major - 1) / (2 * major));
                std::int64_t x = x_major ? x0 + sx * k : x0 + sx * m;
                std::int64_t y = x_major ? y0 + sy * m : y0 + sy * k;
                plot(x, y, distance + k);
            }
            distance += major;
            x0 = x1, y0 = y1;
        }
        if (last_pixel) plot(x0, y0, distance);
        if (touched.left < touched.right) Touch(touched);
    }

    std::uint32_t *Pixels() { return mono_shadow_.empty() ? t_.colour : mono_shadow_.data(); }

    cairo_t *Cairo() {
        if (cr_) return cr_;
        if (t_.Empty()) return nullptr;
        if (t_.Mono()) {
            // Monochrome targets are drawn through a colour copy and turned back at the end.
            mono_shadow_.resize(static_cast<std::size_t>(t_.width) * t_.height);
            for (std::size_t i = 0; i < mono_shadow_.size(); ++i) mono_shadow_[i] = t_.mono[i] ? 0xFFFFFF : 0;
        }
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(Pixels()), CAIRO_FORMAT_RGB24,
                                                       t_.width, t_.height, t_.width * 4);
        cr_ = cairo_create(surface_);
        cairo_rectangle(cr_, t_.clip.left, t_.clip.top, t_.clip.right - t_.clip.left, t_.clip.bottom - t_.clip.top);
        cairo_clip(cr_);
        cairo_set_antialias(cr_, SmoothDrawing() ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
        return cr_;
    }

    void Touch(const RECT &r) {
        RECT c = IntersectRects(r, t_.clip);
        if (c.left >= c.right) return;
        if (dirty_.left >= dirty_.right) dirty_ = c;
        else
            dirty_ = RECT{std::min(dirty_.left, c.left), std::min(dirty_.top, c.top), std::max(dirty_.right, c.right),
                          std::max(dirty_.bottom, c.bottom)};
    }

    void Finish() {
        if (cr_) {
            cairo_destroy(cr_);
            cairo_surface_flush(surface_);
            cairo_surface_destroy(surface_);
            cr_ = nullptr;
            if (mono_shadow_.empty()) ClearUnusedByte(t_, dirty_);
        }
        if (!mono_shadow_.empty()) {
            for (int y = dirty_.top; y < dirty_.bottom; ++y)
                for (int x = dirty_.left; x < dirty_.right; ++x) {
                    std::size_t i = static_cast<std::size_t>(y) * t_.width + x;
                    t_.mono[i] = MonoOf(mono_shadow_[i]);
                }
            mono_shadow_.clear();
        }
        if (ok_ && dirty_.left < dirty_.right) CommitTarget(t_, dirty_);
    }

    DeviceContext *dc_ = nullptr;
    Target t_;
    bool ok_ = false;
    PenInfo pen_;
    cairo_surface_t *surface_ = nullptr;
    cairo_t *cr_ = nullptr;
    std::vector<std::uint32_t> mono_shadow_;
    RECT dirty_{0, 0, 0, 0};
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings_;
};

// A closed shape: the brush fills it, the pen outlines it.
BOOL DrawClosed(HDC hdc, const std::vector<Polyline> &fill, const std::vector<Polyline> &outline) {
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    p.Fill(fill);
    p.Stroke(outline, true);
    return TRUE;
}

// Closed box shapes: the fill and outline share the vertex box, shrunk for inside-frame pens.
template <typename Make>
BOOL DrawBoxShape(HDC hdc, int left, int top, int right, int bottom, Make make) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return FALSE;
    if (EmptyBox(left, top, right, bottom)) return TRUE;
    PenInfo pen = PenOf(*dc);
    Box box = InsideBox(VertexBox(left, top, right, bottom), pen);
    Polyline path = make(box);
    return DrawClosed(hdc, {path}, {path});
}

ShapeBox PixelBox(int left, int top, int right, int bottom) {
    return ShapeBox{std::min<std::int64_t>(left, right), std::min<std::int64_t>(top, bottom),
                    std::max<std::int64_t>(left, right), std::max<std::int64_t>(top, bottom)};
}

// The pixel box within which a wide pen's stepped outline runs: the box itself, or for an
// inside-frame pen the box less what the pen's round dots reach beyond the outline.
ShapeBox WideBox(const ShapeBox &box, const PenInfo &pen) {
    if (!pen.inside || pen.width <= 1) return box;
    std::int64_t lo = pen.width / 2, hi = (pen.width - 1) / 2;
    ShapeBox b{box.left + lo, box.top + lo, box.right - hi, box.bottom - hi};
    if (b.right <= b.left) b.left = b.right = (box.left + box.right) / 2, ++b.right;
    if (b.bottom <= b.top) b.top = b.bottom = (box.top + box.bottom) / 2, ++b.bottom;
    return b;
}

Polyline PolylineOf(const std::vector<ArcPixel> &pixels, bool closed) {
    Polyline line;
    line.reserve(pixels.size() + 1);
    for (const ArcPixel &a : pixels) line.push_back(Pt{double(a.x), double(a.y)});
    if (closed && !line.empty()) line.push_back(line.front());
    return line;
}

// A wide pen's pie: the stepped arc with its end point, then the centre, closed.
Polyline PieVertices(const EllipseSteps &ellipse, int xs, int ys, int xe, int ye) {
    Polyline line = PolylineOf(ArcPixels(ellipse, xs, ys, xe, ye, true), false);
    const ShapeBox &b = ellipse.Box();
    if (line.empty()) return line;
    line.push_back(Pt{double((b.left + b.right) >> 1), double((b.top + b.bottom) >> 1)});
    line.push_back(line.front());
    return line;
}

// Curved closed shapes, aliased: the brush fills the shape's pixels and a solid one-pixel pen
// takes its edge pixels; a wide pen strokes the stepped outline of `stepped(pixel box)` (its
// pixels as vertices, as the platform strokes them) when that is not empty; other pens stroke
// the outline path over the fill.
template <typename Rows, typename Make, typename Stepped>
BOOL DrawCurvedShape(HDC hdc, int left, int top, int right, int bottom, Rows rows, Make make, Stepped stepped) {
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    if (EmptyBox(left, top, right, bottom)) return TRUE;
    ShapeBox box = PixelBox(left, top, right, bottom);
    bool edge = p.PenOnEdge();
    p.PaintRows(box, rows, true, edge, [](std::int64_t, std::int64_t) { return true; });
    if (edge) return TRUE;
    if (p.WidePen()) {
        Polyline outline = stepped(WideBox(box, p.PenState()));
        if (!outline.empty()) return p.Stroke({outline}, true), TRUE;
    }
    p.Stroke({make(InsideBox(VertexBox(left, top, right, bottom), p.PenState()))}, true);
    return TRUE;
}

// Arc and Pie share the radial points of the platform: the ellipse of the box, from
// where the ray towards the start point meets it, counterclockwise to the end point's ray.
Polyline ArcPath(const Box &b, int xs, int ys, int xe, int ye, double *cx, double *cy) {
    *cx = (b.l + b.r) / 2, *cy = (b.t + b.b) / 2;
    double rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    double a0 = RadialAngle(*cx, *cy, rx, ry, xs, ys), a1 = RadialAngle(*cx, *cy, rx, ry, xe, ye);
    while (a1 <= a0) a1 += 2 * kPi;
    Polyline p;
    EllipseArc(p, *cx, *cy, rx, ry, a0, a1);
    return p;
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    POINT from = p.Dc().state.position;
    p.Stroke({{Pt{double(from.x), double(from.y)}, Pt{double(x), double(y)}}}, false);
    p.Dc().state.position = POINT{x, y};
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return DrawBoxShape(hdc, left, top, right, bottom, [](const Box &b) { return BoxPath(b.l, b.t, b.r, b.b); });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    auto path = [](const Box &b) { return EllipsePath(b.l, b.t, b.r, b.b); };
    if (SmoothDrawing()) return DrawBoxShape(hdc, left, top, right, bottom, path);
    EllipseSteps ellipse(PixelBox(left, top, right, bottom));
    return DrawCurvedShape(
        hdc, left, top, right, bottom, [&](std::int64_t y, std::int64_t, std::int64_t) { return ellipse.Row(y); }, path,
        [](const ShapeBox &b) { return PolylineOf(OutlinePixels(EllipseSteps(b)), true); });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    auto path = [&](const Box &b) { return RoundBoxPath(b.l, b.t, b.r, b.b, width, height); };
    if (SmoothDrawing()) return DrawBoxShape(hdc, left, top, right, bottom, path);
    ShapeBox box = PixelBox(left, top, right, bottom);
    EllipseSteps corner(CornerBox(box, width, height));
    // Corners below three pixels round nothing: the shape is the rectangle, drawn as one.
    if (corner.Box().right < 3 || corner.Box().bottom < 3) return Rectangle(hdc, left, top, right, bottom);
    return DrawCurvedShape(
        hdc, left, top, right, bottom,
        [&](std::int64_t y, std::int64_t, std::int64_t) { return RoundRectRow(box, corner, y); }, path,
        [&](const ShapeBox &b) {
            EllipseSteps c(CornerBox(b, width, height));
            ShapeBox at{b.left, b.top, b.left + c.Box().right, b.top + c.Box().bottom};
            return PolylineOf(OutlinePixels(EllipseSteps(at), (b.right - b.left) - c.Box().right,
                                            (b.bottom - b.top) - c.Box().bottom),
                              true);
        });
}

BOOL Polygon(HDC hdc, const POINT *apt, int cpt) {
    if (!apt || cpt < 2) return FALSE;
    // Vertices stand on pixel centres, for the fill as for the outline stepped through them:
    // the fill takes the pixels whose centres lie inside, so it meets the outline without a
    // gap and never crosses it.
    vexa::platform::Polyline path, fill;
    for (int i = 0; i < cpt; ++i) {
        path.push_back(Pt{double(apt[i].x), double(apt[i].y)});
        fill.push_back(Pt{double(apt[i].x) + 0.5, double(apt[i].y) + 0.5});
    }
    path.push_back(path.front());
    if (SmoothDrawing()) return DrawClosed(hdc, {fill}, {path});
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    p.FillPolygon(std::vector<POINT>(apt, apt + cpt));
    p.Stroke({path}, true);
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT *apt, DWORD cpt) {
    // A start point and three points for each cubic segment, as the platform requires.
    if (!apt || cpt < 4 || (cpt - 1) % 3 != 0) return FALSE;
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    vexa::platform::Polyline line{Pt{double(apt[0].x), double(apt[0].y)}};
    for (DWORD i = 1; i + 2 < cpt; i += 3) {
        Pt a = line.back(), b{double(apt[i].x), double(apt[i].y)}, c{double(apt[i + 1].x), double(apt[i + 1].y)},
           d{double(apt[i + 2].x), double(apt[i + 2].y)};
        double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) + std::hypot(d.x - c.x, d.y - c.y);
        int n = std::clamp(static_cast<int>(length / 3), 4, 1024);
        for (int k = 1; k <= n; ++k) {
            double s = double(k) / n, u = 1 - s;
            line.push_back(Pt{u * u * u * a.x + 3 * u * u * s * b.x + 3 * u * s * s * c.x + s * s * s * d.x,
                              u * u * u * a.y + 3 * u * u * s * b.y + 3 * u * s * s * c.y + s * s * s * d.y});
        }
    }
    p.Stroke({line}, true);
    return TRUE;
}

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    if (EmptyBox(x1, y1, x2, y2)) return GetDeviceContext(hdc) ? TRUE : FALSE;
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    if (p.PenOnEdge()) {
        ShapeBox pixels = PixelBox(x1, y1, x2, y2);
        EllipseSteps ellipse(pixels);
        if (ellipse.Stepped()) {
            p.PlotPixels(ArcPixels(ellipse, x3, y3, x4, y4));
            return TRUE;
        }
        // Beyond the stepped size (or a box too thin to curve): the edge pixels whose centres
        // lie in the sector.
        Sector sector = SectorOf(pixels, x3, y3, x4, y4);
        p.PaintRows(
            pixels, [&](std::int64_t y, std::int64_t, std::int64_t) { return ellipse.Row(y); }, false, true,
            [&](std::int64_t x, std::int64_t y) { return InSector(sector, x, y); });
        return TRUE;
    }
    if (p.WidePen()) {
        EllipseSteps ellipse(WideBox(PixelBox(x1, y1, x2, y2), p.PenState()));
        if (ellipse.Stepped()) return p.Stroke({PolylineOf(ArcPixels(ellipse, x3, y3, x4, y4, true), false)}, true), TRUE;
    }
    double cx, cy;
    Box box = InsideBox(VertexBox(x1, y1, x2, y2), p.PenState());
    p.Stroke({ArcPath(box, x3, y3, x4, y4, &cx, &cy)}, true);
    return TRUE;
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return FALSE;
    if (EmptyBox(left, top, right, bottom)) return TRUE;
    PenInfo pen = PenOf(*dc);
    auto path = [&](const Box &box) {
        double cx, cy;
        vexa::platform::Polyline p = ArcPath(box, xr1, yr1, xr2, yr2, &cx, &cy);
        p.push_back(Pt{cx, cy});
        p.push_back(p.front());
        return p;
    };
    if (SmoothDrawing()) {
        vexa::platform::Polyline p = path(InsideBox(VertexBox(left, top, right, bottom), pen));
        return DrawClosed(hdc, {p}, {p});
    }
    ShapeBox box = PixelBox(left, top, right, bottom);
    EllipseSteps ellipse(box);
    if (!ellipse.Stepped()) {
        Sector sector = SectorOf(box, xr1, yr1, xr2, yr2);
        return DrawCurvedShape(
            hdc, left, top, right, bottom,
            [&](std::int64_t y, std::int64_t xlo, std::int64_t xhi) { return PieRow(ellipse, sector, y, xlo, xhi); }, path,
            [](const ShapeBox &) { return vexa::platform::Polyline{}; });
    }
    // The stepped pie: the brush on its interior, a solid one-pixel pen on its outline (the
    // brush there with the null pen, so it covers the whole shape); other pens stroke the path.
    PieShape pie = PieOf(ellipse, xr1, yr1, xr2, yr2);
    Painter p(hdc);
    if (!p.Ok()) return FALSE;
    auto rows = [&](std::int64_t y, std::int64_t xlo, std::int64_t xhi) { return PieRow(ellipse, pie.sector, y, xlo, xhi); };
    p.PaintRows(box, rows, true, false, [](std::int64_t, std::int64_t) { return false; });
    if (p.PenOnEdge()) p.PlotPixels(pie.outline);
    else if (p.PenState().none) p.PlotPixels(pie.outline, true);
    else if (p.WidePen()) p.Stroke({PieVertices(EllipseSteps(WideBox(box, p.PenState())), xr1, yr1, xr2, yr2)}, true);
    else p.Stroke({path(InsideBox(VertexBox(left, top, right, bottom), p.PenState()))}, true);
    return TRUE;
}
