// Shapes: the platform's edge rules as pixel pictures, inside-frame pens, the alternate fill
// rule, radial points of arcs and pies, and a golden picture of every shape.
#include <cmath>

#include "platform/gdi/gdi_fixture.h"
#include "platform/gdi/gdi_state.h"

namespace vexa::testing {
namespace {

// Each test draws on small black surfaces and reads them back, usually through Picture, where W is
// the white pen, R the red brush and a dot an untouched pixel. Surfaces are a little larger than
// the shape, so a pixel drawn past an edge shows up as a mismatch.
class Shapes : public GdiTest {
protected:
    // SetSmoothDrawing takes no DC, so the setting outlives the test that made it. GoldenPictures
    // ends with it on; without the reset here the exact pixel pictures of later tests could be
    // drawn smoothed.
    void TearDown() override {
        platform::SetSmoothDrawing(false);
        GdiTest::TearDown();
    }
    // A DC with a white pen of `width` (and style) and a red brush selected.
    HDC Canvas(int w, int h, int pen_style = PS_SOLID, int pen_width = 1) {
        HDC dc = ColourDc(w, h);
        SelectObject(dc, Keep(CreatePen(pen_style, pen_width, RGB(255, 255, 255))));
        SelectObject(dc, Keep(CreateSolidBrush(RGB(255, 0, 0))));
        return dc;
    }
};

TEST_F(Shapes, RectangleEdges) {
    HDC dc = Canvas(6, 5);
    ASSERT_TRUE(Rectangle(dc, 0, 0, 5, 4));
    // The box 0,0 to 5,4 covers columns 0 to 4 and rows 0 to 3. The spare column 5 and row 4 must
    // stay black.
    EXPECT_EQ(Picture(dc, 0, 0, 6, 5),
              "WWWWW.\n"
              "WRRRW.\n"
              "WRRRW.\n"
              "WWWWW.\n"
              "......\n")
        << "the right and bottom edges are outside the box";
    // Without a pen the same box loses its last column and row as well: 4 by 3 brush pixels
    // instead of 5 by 4.
    HDC fill = Canvas(6, 5);
    SelectObject(fill, GetStockObject(NULL_PEN));
    Rectangle(fill, 0, 0, 5, 4);
    EXPECT_EQ(Picture(fill, 0, 0, 6, 5),
              "RRRR..\n"
              "RRRR..\n"
              "RRRR..\n"
              "......\n"
              "......\n")
        << "with the null pen one pixel smaller on the right and bottom";
    HDC frame = Canvas(6, 5);
    SelectObject(frame, GetStockObject(NULL_BRUSH));
    Rectangle(frame, 5, 4, 0, 0);
    EXPECT_EQ(Picture(frame, 0, 0, 6, 5),
              "WWWWW.\n"
              "W...W.\n"
              "W...W.\n"
              "WWWWW.\n"
              "......\n")
        << "corners in any order";
}

// From 0,0 to 4,2 the line steps along x and y follows at half the pace, ties going to the upper
// row: 0,0 then 1,0 then 2,1 then 3,1. The fifth pixel, 4,2, is the one left out.
TEST_F(Shapes, LineToLeavesOutItsLastPixel) {
    HDC dc = Canvas(6, 4);
    POINT old;
    MoveToEx(dc, 0, 0, &old);
    ASSERT_TRUE(LineTo(dc, 4, 2));
    EXPECT_EQ(Picture(dc, 0, 0, 6, 4),
              "WW....\n"
              "..WW..\n"
              "......\n"
              "......\n");
    // MoveToEx hands back the position it replaces, which shows that LineTo moved the current
    // position to 4,2 although it did not draw that pixel. Joined lines depend on this to meet
    // without a gap.
    POINT now;
    MoveToEx(dc, 0, 0, &now);
    EXPECT_EQ(now.x, 4);
    EXPECT_EQ(now.y, 2);
    // Drawn upwards, the line keeps row 3 and drops row 0: the missing pixel belongs to the end of
    // the stroke, not to the larger coordinate.
    HDC v = Canvas(3, 4);
    MoveToEx(v, 1, 3, nullptr);
    LineTo(v, 1, 0);
    EXPECT_EQ(Picture(v, 0, 0, 3, 4), "...\n.W.\n.W.\n.W.\n");
}

// A wide pen is the polygon of its width about the line, with a round dot at each end; on a
// diagonal it is as wide across a row as the platform's.
TEST_F(Shapes, WidePensCoverTheirWidthAtEveryAngle) {
    struct Case {
        int width, x0, y0, x1, y1, w, h;
        const char *picture;
    };
    // The first case runs down column 4 from row 2 to row 7. Those six rows are three pixels wide,
    // and the round dots add a single pixel in rows 1 and 8, so unlike a one-pixel line a wide one
    // includes its end point.
    const Case cases[] = {
        {3, 4, 2, 4, 7, 9, 10,
         ".........\n....W....\n...WWW...\n...WWW...\n...WWW...\n...WWW...\n...WWW...\n...WWW...\n....W....\n"
         ".........\n"},
        {2, 2, 2, 8, 8, 11, 10,
         "...........\n.WW........\n.WWW.......\n.WWWW......\n..WWWW.....\n...WWWW....\n....WWWW...\n.....WWWW..\n"
         "......WWW..\n...........\n"},
        {3, 2, 6, 12, 3, 15, 9,
         "...............\n...............\n............W..\n.........WWWWW.\n......WWWWWWW..\n..WWWWWWWWWWW..\n"
         ".WWWWWWWWW.....\n..WWWWW........\n...............\n"},
    };
    for (const Case &c : cases) {
        HDC dc = Canvas(c.w, c.h, PS_SOLID, c.width);
        MoveToEx(dc, c.x0, c.y0, nullptr);
        LineTo(dc, c.x1, c.y1);
        EXPECT_EQ(Picture(dc, 0, 0, c.w, c.h), c.picture) << c.width << " px from " << c.x0 << "," << c.y0;
    }
}

// The box covers pixels 4 to 19 both ways. Rectangle and ellipse are drawn over each other with a
// null brush, so white can come only from the pen and the middle stays black.
TEST_F(Shapes, InsideFramePensStayInTheBox) {
    for (int width : {2, 3, 4, 5}) {
        HDC dc = Canvas(24, 24, PS_INSIDEFRAME, width);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 4, 4, 20, 20);
        Ellipse(dc, 4, 4, 20, 20);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (x < 4 || y < 4 || x >= 20 || y >= 20) {
                    ASSERT_EQ(GetPixel(dc, x, y), RGB(0, 0, 0)) << "width " << width << " at " << x << "," << y;
                }
        // Row 12 crosses the left side where both outlines touch the box. With width 3 the pen
        // must reach column 6 and be gone by column 8; column 7 is not checked, which leaves the
        // inner edge one pixel of play.
        EXPECT_EQ(GetPixel(dc, 4, 12), RGB(255, 255, 255)) << width;
        EXPECT_EQ(GetPixel(dc, 19, 12), RGB(255, 255, 255)) << width;
        EXPECT_EQ(GetPixel(dc, 4 + width - 1, 12), RGB(255, 255, 255)) << width;
        EXPECT_EQ(GetPixel(dc, 4 + width + 1, 12), RGB(0, 0, 0)) << width;
    }
    // A plain solid pen of the same width is centred on the outline and reaches outside.
    HDC plain = Canvas(24, 24, PS_SOLID, 4);
    SelectObject(plain, GetStockObject(NULL_BRUSH));
    Rectangle(plain, 4, 4, 20, 20);
    EXPECT_EQ(GetPixel(plain, 3, 12), RGB(255, 255, 255));
}

TEST_F(Shapes, PolygonsFillByTheAlternateRule) {
    HDC dc = Canvas(40, 40);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // A five-pointed star: its centre is inside twice, so it stays empty.
    POINT star[5];
    // Each step turns 144 degrees, two fifths of a circle, so the points are joined in the order
    // that makes the edges cross. The first point is the top one, at 20,2, because y grows
    // downwards.
    for (int i = 0; i < 5; ++i) {
        double a = -3.14159265 / 2 + i * 4 * 3.14159265 / 5;
        star[i] = POINT{LONG(20 + 18 * std::cos(a)), LONG(20 + 18 * std::sin(a))};
    }
    ASSERT_TRUE(Polygon(dc, star, 5));
    // A ray from the centre crosses two edges running the same way: an even count, so empty under
    // the alternate rule, but a winding of two, so filled under the other. The point 20,5 lies in
    // the top tip and is inside only once.
    EXPECT_EQ(GetPixel(dc, 20, 21), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 20, 5), RGB(255, 0, 0));
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    EXPECT_EQ(GetPixel(dc, 20, 21), RGB(255, 0, 0)) << "the winding rule fills it";
    // A polygon's fill leaves out the right and bottom vertices.
    HDC sq = Canvas(5, 5);
    // The corners lie at 1 and 3, and the fill takes columns and rows 1 and 2 only.
    SelectObject(sq, GetStockObject(NULL_PEN));
    POINT box[4] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    Polygon(sq, box, 4);
    EXPECT_EQ(Picture(sq, 0, 0, 5, 5), ".....\n.RR..\n.RR..\n.....\n.....\n");
    EXPECT_FALSE(Polygon(sq, box, 1));
}

// An ellipse differs from a rectangle here: taking the pen away does not shrink it by a pixel on
// the right and bottom.
TEST_F(Shapes, EllipseWithNullPenFillsTheWholeShape) {
    HDC framed = Canvas(12, 12), filled = Canvas(12, 12);
    SelectObject(filled, GetStockObject(NULL_PEN));
    Ellipse(framed, 1, 1, 11, 11);
    Ellipse(filled, 1, 1, 11, 11);
    // Both touch columns 1 and 10: the brush alone covers what pen and brush cover.
    EXPECT_EQ(GetPixel(framed, 10, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(framed, 1, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(filled, 10, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(filled, 1, 5), RGB(255, 0, 0));
    // Only coverage is compared, not colour: a pixel must be touched in both pictures or in
    // neither.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(GetPixel(framed, x, y) != RGB(0, 0, 0), GetPixel(filled, x, y) != RGB(0, 0, 0)) << x << "," << y;
}

TEST_F(Shapes, ArcsRunCounterclockwiseBetweenRadialPoints) {
    // A quarter from three o'clock to twelve o'clock: only the top-right quadrant.
    HDC dc = Canvas(41, 41);
    ASSERT_TRUE(Arc(dc, 0, 0, 41, 41, 40, 20, 20, 0));
    // The centre is 20,20, and the quadrant is widened by one pixel past it to allow for the arc's
    // ends. A quarter of a circle of radius 20 is about 31 pixels long, so more than 20 shows a
    // real arc rather than a stub.
    int top_right = 0, others = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (GetPixel(dc, x, y) == RGB(255, 255, 255)) (x >= 19 && y <= 21 ? top_right : others)++;
    EXPECT_GT(top_right, 20);
    EXPECT_EQ(others, 0);
    // A pie from twelve o'clock to three o'clock goes the long way round: three quadrants.
    HDC pie = Canvas(41, 41);
    SelectObject(pie, GetStockObject(NULL_PEN));
    // These are the arc's two radial points swapped. The four probes sit ten pixels from the
    // centre on each diagonal, and only the top-right one falls in the quarter left out.
    ASSERT_TRUE(Pie(pie, 0, 0, 41, 41, 20, 0, 40, 20));
    EXPECT_EQ(GetPixel(pie, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(pie, 10, 30), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(pie, 30, 30), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(pie, 30, 10), RGB(0, 0, 0));
}

// The first point starts the curve and each segment adds two control points and an end, so valid
// counts are 4, 7, 10 and so on. Seven points make two segments that share 19,0; five and three
// are refused.
TEST_F(Shapes, BezierNeedsThreePointsPerSegment) {
    HDC dc = Canvas(20, 20);
    POINT p[7] = {{0, 0}, {5, 19}, {14, 19}, {19, 0}, {19, 10}, {10, 10}, {0, 19}};
    EXPECT_FALSE(PolyBezier(dc, p, 5));
    EXPECT_FALSE(PolyBezier(dc, p, 3));
    EXPECT_TRUE(PolyBezier(dc, p, 7));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 19), RGB(255, 255, 255)) << "the curve ends on its last point";
}

// Pen and brush are both white, so the picture shows coverage alone: columns 1 to 4 and rows 1 to
// 3, the same edge rule as on a colour surface.
TEST_F(Shapes, MonochromeTargets) {
    HDC mono = MonoDc(6, 4);
    SelectObject(mono, GetStockObject(WHITE_PEN));
    SelectObject(mono, GetStockObject(WHITE_BRUSH));
    Rectangle(mono, 1, 1, 5, 4);
    EXPECT_EQ(Picture(mono, 0, 0, 6, 4), "......\n.WWWW.\n.WWWW.\n.WWWW.\n");
}

// Draws the scene for the golden pictures. Its coordinates stay within 200 by 158, which fits the
// 208 by 164 surface, and moving or reordering any call changes both stored pictures.
void DrawEveryShape(HDC dc) {
    auto pen = [&](int style, int width, COLORREF c) { return CreatePen(style, width, c); };
    HGDIOBJ objects[] = {pen(PS_SOLID, 1, RGB(255, 255, 255)), pen(PS_INSIDEFRAME, 5, RGB(255, 255, 0)),
                         pen(PS_SOLID, 3, RGB(0, 255, 255)), pen(PS_DASH, 1, RGB(255, 128, 0)),
                         CreateSolidBrush(RGB(200, 0, 0)), CreateHatchBrush(HS_DIAGCROSS, RGB(0, 200, 0))};
    SelectObject(dc, objects[0]);
    SelectObject(dc, objects[4]);
    Rectangle(dc, 4, 4, 60, 40);
    Ellipse(dc, 70, 4, 130, 40);
    RoundRect(dc, 140, 4, 200, 40, 20, 14);
    SelectObject(dc, objects[1]);
    SelectObject(dc, objects[5]);
    Rectangle(dc, 4, 50, 60, 90);
    Ellipse(dc, 70, 50, 130, 90);
    // The centre is 170,80. The arc starts towards the upper right corner and runs
    // counterclockwise to the left, a slice of 135 degrees.
    Pie(dc, 140, 50, 200, 110, 200, 50, 140, 80);
    SelectObject(dc, objects[2]);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Arc(dc, 4, 100, 60, 150, 60, 125, 4, 125);
    POINT bez[4] = {{70, 150}, {80, 90}, {120, 160}, {130, 100}};
    PolyBezier(dc, bez, 4);
    SelectObject(dc, objects[3]);
    MoveToEx(dc, 4, 155, nullptr);
    LineTo(dc, 200, 158);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, objects[4]);
    POINT tri[3] = {{150, 120}, {200, 150}, {140, 150}};
    Polygon(dc, tri, 3);
    // GDI does not delete a pen or brush that is still selected into a DC, so stock objects must
    // replace the last ones before the loop below.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (HGDIOBJ o : objects) DeleteObject(o);
}

TEST_F(Shapes, GoldenPictures) {
    for (bool smooth : {false, true}) {
        platform::SetSmoothDrawing(smooth);
        HDC dc = ColourDc(208, 164, RGB(0, 0, 64));
        DrawEveryShape(dc);
        // Cairo output: a small tolerance, and a few pixels may flip at edges.
        EXPECT_TRUE(MatchesGolden(smooth ? "shapes-smooth" : "shapes-aliased", Pixels(dc, 208, 164), 208, 164, 8, 40));
    }
}

// With a one-pixel pen the brush stays inside the outline and meets it without a gap: no brush
// pixel touches one the shape left alone. Ellipses come out mirror-symmetric at every size.
TEST_F(Shapes, FillStaysInsideTheOutline) {
    // The sizes run from 5 to 61, so even the largest shape ends before column and row 69. The
    // first pie is the upper-left half; the second sweeps about 297 degrees, from just above three
    // o'clock round to the lower right corner.
    const struct {
        const char *name;
        void (*draw)(HDC, int);
    } shapes[] = {
        {"rectangle", [](HDC dc, int d) { Rectangle(dc, 2, 3, 2 + d, 3 + d * 2 / 3); }},
        {"ellipse", [](HDC dc, int d) { Ellipse(dc, 2, 3, 2 + d, 3 + d * 2 / 3); }},
        {"roundrect", [](HDC dc, int d) { RoundRect(dc, 2, 3, 2 + d, 3 + d * 2 / 3, d / 3, d / 4); }},
        {"pie", [](HDC dc, int d) { Pie(dc, 2, 3, 2 + d, 3 + d, 2 + d, 3, 2, 3 + d); }},
        {"pie past half", [](HDC dc, int d) { Pie(dc, 2, 3, 2 + d, 3 + d, 2 + d, 3 + d / 3, 2 + d, 3 + d); }},
        {"polygon", [](HDC dc, int d) {
             // The fourth point lies up inside the figure, which makes the polygon concave, so the
             // fill is also tested beside an inward corner.
             POINT pts[] = {{3, 3}, {3 + d, 3 + d / 5}, {3 + d / 2, 3 + d}, {3 + d / 3, 3 + d / 3}, {4, 3 + d - 2}};
             Polygon(dc, pts, 5);
         }},
    };
    for (const auto &shape : shapes)
        for (int d : {5, 9, 16, 23, 40, 61}) {
            HDC dc = ColourDc(70, 70);
            SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, RGB(255, 0, 0))));
            SelectObject(dc, Keep(CreateSolidBrush(RGB(0, 255, 0))));
            shape.draw(dc, d);
            std::vector<std::uint32_t> px = Pixels(dc, 70, 70);
            int bad = 0, fill = 0;
            std::string where;
            // Leaving out the outermost rows and columns keeps the four neighbour offsets, one
            // pixel sideways or one row of 70 up or down, inside the buffer. Diagonal neighbours
            // are not looked at.
            for (int y = 1; y < 69; ++y)
                for (int x = 1; x < 69; ++x) {
                    if (px[y * 70 + x] != 0x00FF00) continue;
                    ++fill;
                    for (int k : {-1, 1, -70, 70})
                        if (px[y * 70 + x + k] == 0) ++bad, where += " " + std::to_string(x) + "," + std::to_string(y);
                }
            EXPECT_EQ(bad, 0) << shape.name << " " << d << ": brush pixels beside untouched ones at" << where;
            // At size 5 some shapes may be all outline, so brush pixels are required only from 9
            // up. Without this check a shape that never filled would pass.
            if (d >= 9) {
                EXPECT_GT(fill, 0) << shape.name << " " << d;
            }
        }
    // The three heights give round, flat and tall ellipses. The largest, 60 by 67, still fits the
    // 64 by 72 canvas.
    for (int w = 1; w <= 60; ++w)
        for (int h : {w, w / 2 + 1, w + 7}) {
            HDC dc = Canvas(64, 72);
            Ellipse(dc, 1, 1, 1 + w, 1 + h);
            std::vector<std::uint32_t> px = Pixels(dc, 64, 72);
            int asymmetric = 0;
            for (int y = 1; y < 1 + h; ++y)
                for (int x = 1; x < 1 + w; ++x) {
                    // The box starts at 1, so column x mirrors to w + 1 - x: for a width of 60,
                    // column 1 pairs with 60. Whole colours are compared, so the line between pen
                    // and brush must be symmetric too.
                    std::uint32_t p = px[y * 64 + x];
                    asymmetric += p != px[y * 64 + (w + 1 - x)] || p != px[(h + 1 - y) * 64 + x];
                }
            EXPECT_EQ(asymmetric, 0) << w << "x" << h;
        }
}

}  // namespace
}  // namespace vexa::testing

namespace vexa::testing {
namespace {

// Coordinates from scripts can be anything: far-away shapes clip, quickly, without overflow.
TEST_F(Shapes, ExtremeCoordinatesClip) {
    HDC dc = Canvas(8, 8);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The box is 4,000,000,000 wide, more than a signed 32-bit integer holds, so sizes have to be
    // worked out in a wider type before clipping.
    ASSERT_TRUE(Rectangle(dc, -2000000000, -2000000000, 2000000000, 2000000000));
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(255, 0, 0));
    HDC line = Canvas(8, 8);
    MoveToEx(line, -2147483647, 3, nullptr);
    ASSERT_TRUE(LineTo(line, 2147483647, 3));
    EXPECT_EQ(Picture(line, 0, 3, 8, 1), "WWWWWWWW\n");
    HDC wide = Canvas(8, 8, PS_SOLID, 3);
    MoveToEx(wide, -2147483647, INT32_MIN, nullptr);
    ASSERT_TRUE(LineTo(wide, 2147483647, INT32_MAX));
    EXPECT_EQ(GetPixel(wide, 4, 4), RGB(255, 255, 255)) << "the diagonal through the whole range crosses the middle";
    // Half of this pen is over 500 million pixels, so a line starting at 2,3 covers the surface
    // whatever its direction.
    HDC broad = Canvas(8, 8, PS_SOLID, 1 << 30);
    MoveToEx(broad, 2, 3, nullptr);
    ASSERT_TRUE(LineTo(broad, INT32_MAX, INT32_MIN));
    EXPECT_EQ(Picture(broad, 0, 7, 8, 1), "WWWWWWWW\n") << "a pen wider than the surface covers it";
    HDC far = Canvas(8, 8);
    // With this origin, logical x 0 lands on device x 2147483648, one past the 32-bit range. The
    // drawing calls below must still report success although their shapes miss the surface,
    // whereas SetPixel reports a miss as CLR_INVALID.
    SetWindowOrgEx(far, INT32_MIN, INT32_MAX, nullptr);
    EXPECT_TRUE(Ellipse(far, 0, 0, 100, 100));
    EXPECT_TRUE(BitBlt(far, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, line, 0, 0, SRCCOPY));
    // A width of INT32_MIN has no positive counterpart in 32 bits, so turning a negative extent
    // round must not be done in that type.
    EXPECT_TRUE(PatBlt(far, INT32_MIN, 0, INT32_MIN, 5, WHITENESS));
    EXPECT_EQ(SetPixel(far, INT32_MAX, 0, 0), CLR_INVALID);
    RECT r{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_TRUE(FillRect(far, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_TRUE(DrawEdge(far, &r, EDGE_RAISED, BF_RECT));
    EXPECT_GT(DrawTextA(far, "far", -1, &r, DT_SINGLELINE | DT_VCENTER), 0);
    EXPECT_TRUE(TextOutA(far, INT32_MAX, INT32_MAX, "far", 3));
    // Curved shapes over the whole coordinate range: the visible middle is inside each of them.
    HDC huge = Canvas(8, 8);
    SelectObject(huge, GetStockObject(NULL_PEN));
    // Logical 0,0 becomes device 4,4, the middle of the surface, and GetPixel takes logical
    // coordinates as well. The outline is some two billion pixels away, so only the fill can show.
    SetWindowOrgEx(huge, -4, -4, nullptr);
    ASSERT_TRUE(Ellipse(huge, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(GetPixel(huge, 0, 0), RGB(255, 0, 0));
    HDC rounded = Canvas(8, 8);
    SetWindowOrgEx(rounded, -4, -4, nullptr);
    ASSERT_TRUE(RoundRect(rounded, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX));
    EXPECT_EQ(GetPixel(rounded, 0, 0), RGB(255, 0, 0));
    HDC pie = Canvas(8, 8);
    SetWindowOrgEx(pie, -4, -4, nullptr);
    // The rays point to the upper right and lower left corners, so the pie's straight edge runs
    // through the centre where x + y is about 0. The probes at -2,-2 and 2,2 lie on either side,
    // clear of the one-pixel white line along it.
    ASSERT_TRUE(Pie(pie, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX));
    ASSERT_TRUE(Arc(pie, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0, INT32_MIN, 0));
    EXPECT_EQ(GetPixel(pie, -2, -2), RGB(255, 0, 0)) << "the upper-left half";
    EXPECT_EQ(GetPixel(pie, 2, 2), RGB(0, 0, 0)) << "not the lower-right one";
}

}  // namespace
}  // namespace vexa::testing
