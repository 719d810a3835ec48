// The stepped ellipse: its outline as one closed path of pixels, thin boxes filled to their
// edges, arcs that split the outline between their rays, and the pies and rounded rectangles
// drawn from it.
#include <set>
#include <utility>

#include "platform/gdi/gdi_fixture.h"
#include "platform/gdi/stepped_ellipse.h"

namespace vexa::testing {
namespace {

using platform::ArcPixel;
using platform::ArcPixels;
using platform::EllipseSteps;
using platform::ShapeBox;

using PixelSet = std::set<std::pair<std::int64_t, std::int64_t>>;

PixelSet SetOf(const std::vector<ArcPixel> &pixels) {
    PixelSet set;
    for (const ArcPixel &p : pixels) set.insert({p.x, p.y});
    return set;
}

// The shape's pixels with a neighbour (left, right, above, below) outside it.
PixelSet EdgeOf(const EllipseSteps &e) {
    const ShapeBox &b = e.Box();
    auto inside = [&](std::int64_t x, std::int64_t y) { return e.Row(y).Has(x); };
    PixelSet edge;
    for (std::int64_t y = b.top; y < b.bottom; ++y)
        for (std::int64_t x = b.left; x < b.right; ++x)
            if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)))
                edge.insert({x, y});
    return edge;
}

TEST(SteppedEllipse, OutlineIsOneClosedPathOfTheEdgePixels) {
    // (A flat or narrow box of an odd size has one-pixel spikes along its long axis, which the
    // path visits out of order: only rounder ones are held to steps of one pixel.)
    for (int w = 3; w <= 40; w += 1)
        for (int h : {3, 4, 7, w, w + w / 3 + 1, w + 9, 2 * w + 1}) {
            EllipseSteps e(ShapeBox{5, 7, 5 + w, 7 + h});
            // Rays from the centre itself take the whole outline, in order.
            std::vector<ArcPixel> path = ArcPixels(e, 5 + w / 2, 7 + h / 2, 5 + w / 2, 7 + h / 2);
            ASSERT_FALSE(path.empty()) << w << "x" << h;
            EXPECT_EQ(SetOf(path).size(), path.size()) << w << "x" << h << ": a pixel twice";
            EXPECT_EQ(SetOf(path), EdgeOf(e)) << w << "x" << h;
            if (std::min(w, h) < 8 || std::max(w, h) > 2 * std::min(w, h)) continue;
            for (std::size_t i = 0; i < path.size(); ++i) {
                const ArcPixel &a = path[i], &b = path[(i + 1) % path.size()];
                EXPECT_LE(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)), 1)
                    << w << "x" << h << ": a gap after " << a.x << "," << a.y;
            }
        }
}

TEST(SteppedEllipse, ThinTallEllipsesReachTheirBox) {
    // A quarter path that reaches the middle column before the top goes straight up to it.
    for (int w : {3, 4, 5, 6})
        for (int h : {8, 20, 39}) {
            ShapeBox box{0, 0, w, h};
            EllipseSteps e(box);
            for (int y = 0; y < h; ++y) EXPECT_EQ(e.Row(y).count, 1) << w << "x" << h << " row " << y;
            platform::RowRuns top = e.Row(0), bottom = e.Row(h - 1);
            EXPECT_EQ(top.x1[0] - top.x0[0], 2 - w % 2) << w << "x" << h;
            EXPECT_EQ(bottom.x0[0], top.x0[0]);
        }
}

TEST(SteppedEllipse, ArcsBetweenTwoRaysSplitTheOutline) {
    // One arc from a to b and one from b to a share no pixel and leave out only the pixel before
    // each end, as a line leaves out its last.
    const int rays[][2] = {{60, 10}, {10, 50}, {-5, 30}, {61, 27}, {31, 4}, {31, 51}, {3, 27}, {45, 60}};
    for (ShapeBox box : {ShapeBox{3, 4, 61, 51}, ShapeBox{4, 4, 45, 45}, ShapeBox{10, 2, 23, 58}})
        for (const auto &a : rays)
            for (const auto &b : rays) {
                if (&a == &b) continue;
                EllipseSteps e(box);
                PixelSet ab = SetOf(ArcPixels(e, a[0], a[1], b[0], b[1])), ba = SetOf(ArcPixels(e, b[0], b[1], a[0], a[1]));
                std::size_t all = EdgeOf(e).size(), shared = 0;
                for (const auto &p : ab) shared += ba.count(p);
                EXPECT_EQ(shared, 0u) << a[0] << "," << a[1] << " to " << b[0] << "," << b[1];
                EXPECT_GE(ab.size() + ba.size() + 2, all) << a[0] << "," << a[1] << " to " << b[0] << "," << b[1];
            }
}

class SteppedShapes : public GdiTest {};

TEST_F(SteppedShapes, HalfArcEndsAsThePlatformDoes) {
    // From three o'clock to nine o'clock on a 40 px circle, rays through the centre pixel as
    // the script's angles give them: the upper half from the right axis pixel, ending two
    // pixels above the left one (a pixel on the end ray's left half-line counts as past it).
    HDC dc = ColourDc(48, 48);
    SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255))));
    ASSERT_TRUE(Arc(dc, 4, 4, 44, 44, 44, 24, 4, 24));
    int below = 0;
    for (int y = 24; y < 48; ++y)
        for (int x = 0; x < 48; ++x) below += GetPixel(dc, x, y) != RGB(0, 0, 0);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(GetPixel(dc, 43, 23), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 21), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 22), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 4, 23), RGB(0, 0, 0));
}

TEST_F(SteppedShapes, PieWithAnEmptyArcIsItsTwoLines) {
    // Both rays fall between the same two outline pixels: no arc, so only the line from the
    // end point to the centre and back, and no brush.
    HDC dc = ColourDc(88, 88);
    SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255))));
    SelectObject(dc, Keep(CreateSolidBrush(RGB(255, 0, 0))));
    ASSERT_TRUE(Pie(dc, 4, 4, 80, 79, 19, 4, 17, 4));
    int pen = 0, brush = 0;
    for (std::uint32_t p : Pixels(dc, 88, 88)) pen += p == 0xFFFFFF, brush += p == 0xFF0000;
    EXPECT_EQ(brush, 0);
    EXPECT_GT(pen, 30);
    EXPECT_EQ(GetPixel(dc, 42, 41), RGB(255, 255, 255));  // the centre
}

TEST_F(SteppedShapes, RoundRectWithCornersBelowThreePixelsIsARectangle) {
    for (bool pen : {true, false})
        for (int corner : {0, 1, 2, -2}) {
            HDC round = ColourDc(30, 30), square = ColourDc(30, 30);
            for (HDC dc : {round, square}) {
                SelectObject(dc, pen ? Keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255))) : GetStockObject(NULL_PEN));
                SelectObject(dc, Keep(CreateSolidBrush(RGB(255, 0, 0))));
            }
            RoundRect(round, 3, 4, 25, 21, corner, 9);
            Rectangle(square, 3, 4, 25, 21);
            EXPECT_EQ(Pixels(round, 30, 30), Pixels(square, 30, 30)) << "corner " << corner << (pen ? " pen" : " null pen");
        }
}

}  // namespace
}  // namespace vexa::testing
