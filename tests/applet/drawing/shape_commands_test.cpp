// The shape commands: boxes, lines, pixels, point lists, arcs and gradients.
#include "applet/drawing/drawing_fixture.h"

void APPLETRadialPoint(LONG left, LONG top, LONG right, LONG bottom, LONG a, LONG *px, LONG *py);

namespace vexa::testing {
namespace {

class ShapeCommandsTest : public ScriptDrawingTest {
protected:
    // The window's pixels after running `script` on a black window.
    std::vector<std::uint32_t> After(const std::string &script, int *error = nullptr) {
        Clear(0);
        const Outcome o = Draw(script);
        if (error) *error = o.error;
        return Pixels();
    }
};

TEST_F(ShapeCommandsTest, BoxesFillWithTheBrushAndFrameWithThePen) {
    // Fill: brush inside, no outline in the pen's colour; frame: pen outline, inside untouched.
    After("setbrushcolor(255)\nsetpencolor(65280,1)\nfillrect(10,10,50,40)\nframerect(60,10,100,40)\n");
    EXPECT_EQ(Pixel(30, 25), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(60, 10), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(80, 25), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(99, 39), RGB(0, 255, 0));
    EXPECT_EQ(Painted(0, 0, kWide, 9), 0);

    After("fillellipse(10,10,50,40)\nframeellipse(60,10,100,40)\n");
    EXPECT_EQ(Pixel(30, 25), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(11, 11), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(80, 25), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(60, 25), RGB(255, 255, 255));

    // The box given right to left reaches the platform unchanged: the same rectangle.
    const auto reversed = After("fillrect(50,40,10,10)\n");
    EXPECT_EQ(reversed, After("fillrect(10,10,50,40)\n"));
}

TEST_F(ShapeCommandsTest, TheOffsetMovesBoxesButNotCorners) {
    const auto moved = After(
        "setdrawingoffset(10,10)\nframeroundrect(0,0,60,40,20,20)\nfillroundrect(70,0,130,40,30,10)\n"
        "drawedge(140,0,180,40,10,15)\n");
    EXPECT_EQ(moved, After("frameroundrect(10,10,70,50,20,20)\nfillroundrect(80,10,140,50,30,10)\n"
                           "drawedge(150,10,190,50,10,15)\n"));
    EXPECT_GT(Painted(150, 10, 40, 40), 50);
}

TEST_F(ShapeCommandsTest, LineMovesTheTextPositionWithoutTheOffset) {
    After(
        "declareint(@x)\ndeclareint(@y)\nsetdrawingoffset(5,5)\nline(0,0,100,50)\n@x=gethorizontalpos()\n"
        "@y=getverticalpos()\n");
    EXPECT_EQ(applet.error, 0);
    EXPECT_EQ(Int("x"), 100);
    EXPECT_EQ(Int("y"), 50);
    EXPECT_EQ(Pixel(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(55, 30), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(0, 0), RGB(0, 0, 0));
}

TEST_F(ShapeCommandsTest, PixelsAreSetAndReadThroughTheOffset) {
    Draw("declareint(@r)\ndeclareint(@g)\nsetdrawingoffset(7,8)\n@r=setpixel(1,2,1193046)\n@g=getpixel(1,2)\n");
    EXPECT_EQ(Int("r"), 1193046);
    EXPECT_EQ(Int("g"), 1193046);
    EXPECT_EQ(Pixel(8, 10), static_cast<COLORREF>(1193046));

    // A palette display shows another colour, and setpixel still answers with its argument.
    UseDisplay(8);
    Draw("declareint(@r)\ndeclareint(@g)\n@r=setpixel(1,2,1193046)\n@g=getpixel(1,2)\n");
    EXPECT_EQ(Int("r"), 1193046);
    EXPECT_NE(Int("g"), 1193046);
    EXPECT_EQ(Eval("getscreenbits()"), 8);
}

TEST_F(ShapeCommandsTest, PointListsClampAndCheckTheirCount) {
    const std::string array =
        "declarearray(&p,7)\nsetarrayvalue(&p,0,10)\nsetarrayvalue(&p,1,10)\nsetarrayvalue(&p,2,90)\n"
        "setarrayvalue(&p,3,10)\nsetarrayvalue(&p,4,50)\nsetarrayvalue(&p,5,60)\ndeclareint(@n)\n";
    const std::string big = "declarearray(&b,10)\ndeclareint(@n)\n";
    struct Case {
        std::string script;
        int error;
        LONG count;
        bool drawn;
    } cases[] = {
        {array + "@n=framepolygon(&p,10)\n", 0, 3, true},
        {array + "@n=fillpolygon(&p,10)\n", 0, 3, true},
        {array + "@n=framepolygon(&p,1)\n", 4, 1, false},
        {array + "@n=framepolygon(&p,-4)\n", 4, -4, false},
        {array + "@n=beziercurve(&p,3)\n", 4, 3, false},
        {big + "@n=beziercurve(&b,5)\n", 0, 5, true},
        {big + "@n=beziercurve(&b,99)\n", 0, 5, true},
        {array + "@n=framepolygon(@n,3)\n", 9, 0, false},  // code 4, then the lookup's 9
        {array + "@n=framepolygon(&q,3)\n", 9, 3, false},
        {"declarestring($p,\"x\")\ndeclareint(@n)\n@n=fillpolygon(&p,3)\n", 4, 0, false},
    };
    for (const Case &c : cases) {
        Clear(0);
        const Outcome o = Draw(c.script);
        EXPECT_EQ(o.error, c.error) << c.script;
        if (!c.error) {
            EXPECT_EQ(Int("n"), c.count) << c.script;
        }
        if (c.drawn && c.script.find("&b") == std::string::npos) {
            EXPECT_GT(Painted(0, 0, kWide, kDeep), 20) << c.script;
        } else if (!c.drawn) {
            EXPECT_EQ(Painted(0, 0, kWide, kDeep), 0) << c.script;
        }
    }
    // The points move by the offset.
    const auto moved = After(array + "setdrawingoffset(20,30)\nfillpolygon(&p,3)\n");
    EXPECT_EQ(moved, After(array + "setarrayvalue(&p,0,30)\nsetarrayvalue(&p,1,40)\nsetarrayvalue(&p,2,110)\n"
                                   "setarrayvalue(&p,3,40)\nsetarrayvalue(&p,4,70)\nsetarrayvalue(&p,5,90)\n"
                                   "fillpolygon(&p,3)\n"));
}

TEST_F(ShapeCommandsTest, RadialPoints) {
    struct Case {
        LONG left, top, right, bottom, angle, x, y;
    } cases[] = {
        {0, 0, 100, 100, 45, 100, 0},  // the top-right corner of a square
        {0, 0, 100, 100, 0, 100, 50},
        {0, 0, 100, 100, 135, 0, 0},
        {0, 0, 100, 100, 225, 0, 100},
        {0, 0, 100, 100, 315, 100, 100},
        {0, 0, 100, 100, 30, 100, 25},   // k(30) = 0.5, not the tangent
        {0, 0, 100, 100, 60, 100, -50},  // k(60) = 2
        {0, 0, 100, 50, 30, 100, 0},     // r = 50 (right - cx), not 25
        {0, 0, 100, 100, 90, 50, 0},     // straight above the centre
        {0, 0, 100, 100, 270, 50, 100},  // straight below
        {0, 0, 100, 100, 89, 100, 50 - 50 * 89},
    };
    for (const Case &c : cases) {
        LONG x = 0, y = 0;
        APPLETRadialPoint(c.left, c.top, c.right, c.bottom, c.angle, &x, &y);
        EXPECT_EQ(x, c.x) << c.angle;
        EXPECT_EQ(y, c.y) << c.angle;
    }
}

TEST_F(ShapeCommandsTest, ArcAnglesAreClamped) {
    EXPECT_EQ(After("arc(20,20,120,120,400,90)\n"), After("arc(20,20,120,120,359,90)\n"));
    EXPECT_EQ(After("framepie(20,20,120,120,-30,90)\n"), After("framepie(20,20,120,120,0,90)\n"));
    // A quarter pie from 0 to 90 fills the upper right quarter only.
    After("fillpie(20,20,120,120,0,90)\n");
    EXPECT_EQ(Pixel(90, 50), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(50, 90), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(50, 50), RGB(0, 0, 0));
    // The pie of a 100 x 50 box with r = 50: 0 to 30 degrees ends at the top-right corner.
    After("fillpie(0,0,100,50,0,30)\n");
    EXPECT_EQ(Pixel(90, 20), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(60, 5), RGB(0, 0, 0));
}

TEST_F(ShapeCommandsTest, GradientBands) {
    int error = 0;
    After("declareint(@r,9)\n@r=drawgradient(0,16777215,0,0,50,256,1)\n", &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Int("r"), 0);
    for (int y : {0, 1, 100, 254, 255}) {
        const int grey = y * 255 / 256;
        EXPECT_EQ(Pixel(25, y), RGB(grey, grey, grey)) << y;
    }
    EXPECT_EQ(Pixel(25, 255), static_cast<COLORREF>(0xFEFEFE));
    EXPECT_EQ(Pixel(25, 256), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(50, 100), RGB(0, 0, 0));

    // Left to right, red to blue, through the offset.
    After("setdrawingoffset(100,0)\ndrawgradient(255,16711680,0,0,256,10,0)\n");
    EXPECT_EQ(Pixel(100, 5), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(355, 5), RGB(0, 0, 254));  // 255 - 255 * 255 / 256 = 0.996
    EXPECT_EQ(Pixel(99, 5), RGB(0, 0, 0));

    // Ten rows still take 256 bands; each row shows the last band that covers it.
    After("drawgradient(0,16777215,0,0,20,10,1)\n");
    EXPECT_EQ(Pixel(5, 0), RGB(24, 24, 24));
    EXPECT_EQ(Pixel(5, 9), static_cast<COLORREF>(0xFEFEFE));

    // Bottom-up paints nothing.
    EXPECT_EQ(After("drawgradient(255,255,0,100,50,0,1)\n", &error), After(""));
    EXPECT_EQ(error, 0);
}

TEST_F(ShapeCommandsTest, CountsAndKinds) {
    struct Case {
        const char *script;
        int error;
    } cases[] = {
        {"fillrect(1,2,3)\n", 11},
        {"line(1,2,3,4,5)\n", 11},
        {"drawgradient(1,2,3,4,5,6)\n", 11},
        {"arc(1,2,3,4,5)\n", 11},
        {"getpixel(1)\n", 11},
        {"framerect(\"a\",0,10,10)\n", 4},
        {"fillrect(@u,0,10,10)\n", 9},
        {"drawedge(0,0,9,9,10,15)\n", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(Draw(c.script).error, c.error) << c.script;
    // A wrong kind counts as 0 and the shape is drawn.
    After("fillrect(\"a\",0,10,10)\n");
    EXPECT_EQ(Pixel(0, 5), RGB(255, 255, 255));
}

}  // namespace
}  // namespace vexa::testing
