// One page drawn by a script with the drawing commands, kept as a picture to review and
// compared with its golden.
#include "applet/drawing/drawing_fixture.h"

namespace vexa::testing {
namespace {

// The lines share one drawing state, so their order matters. A pen, brush, font or offset holds
// until a later line replaces it, which is why the offset goes back to 0,0 before the arcs. The
// polygon starts at 10,190; with offset 70 the same array is framed from 80,190, and with 140 the
// curve starts at 150,190. The do loop tests after its body and sets 40 pixels, from x = 290 to
// 290 + 2 * 39 = 368. The screen area commands come last because they reuse boxes drawn earlier.
const char *const kTestPage =
    "clearscreen()\n"
    "drawgradient(255,16711680,0,0,400,40,0)\n"
    "drawgradient(0,16777215,380,40,400,300,1)\n"
    "setfont(\"ARIAL\",20,1,0,0)\n"
    "settexttransparent(1)\n"
    "setposition(8,8)\n"
    "print(\"Script drawing \",42)\n"
    "setbrushcolor(makecolor(0,128,255))\n"
    "fillrect(10,50,70,90)\n"
    "setpencolor(65535,3)\n"
    "framerect(80,50,140,90)\n"
    "setbrushcolor(65280)\n"
    "fillellipse(150,50,210,90)\n"
    "frameellipse(220,50,280,90)\n"
    "fillroundrect(290,50,370,90,20,20)\n"
    "setpencolor(16777215,1)\n"
    "frameroundrect(10,100,70,140,16,16)\n"
    "line(80,100,140,140)\n"
    "line(80,140,140,100)\n"
    "drawedge(150,100,210,140,10,15)\n"
    "drawedge(220,100,280,140,5,15)\n"
    "declareint(@i,0)\n"
    "do()\n"
    "setpixel(add(290,mul(@i,2)),120,getfixedcolor(mul(@i,7)))\n"
    "inc(@i)\n"
    "while(islessthan(@i,40))\n"
    "declarearray(&p,8)\n"
    "setarrayvalue(&p,0,10)\nsetarrayvalue(&p,1,190)\nsetarrayvalue(&p,2,40)\nsetarrayvalue(&p,3,150)\n"
    "setarrayvalue(&p,4,70)\nsetarrayvalue(&p,5,190)\nsetarrayvalue(&p,6,40)\nsetarrayvalue(&p,7,170)\n"
    "setbrushcolor(255)\n"
    "fillpolygon(&p,4)\n"
    "setdrawingoffset(70,0)\n"
    "framepolygon(&p,4)\n"
    "setdrawingoffset(140,0)\n"
    "setpencolor(16776960,2)\n"
    "beziercurve(&p,4)\n"
    "setdrawingoffset(0,0)\n"
    "setpencolor(16777215,1)\n"
    "arc(230,150,290,200,30,240)\n"
    "setbrushcolor(16711935)\n"
    "fillpie(300,150,360,200,45,300)\n"
    "framepie(300,150,360,200,300,45)\n"
    "drawpicture(32514,10,210)\n"
    "drawpicture(32515,50,210)\n"
    "drawpicture(1,90,210)\n"
    "drawpicture(1,140,210,0,255)\n"
    "settexttransparent(0)\n"
    "settextbackcolor(8388608)\n"
    "setfont(\"ARIAL\",14,0,1,0)\n"
    "paragraphtext(\"Paragraph text laid out by words in a narrow column.\",200,215,160,1,4)\n"
    "copyscreenarea(10,260,10,50,69,89)\n"
    "savescreenarea(150,50,209,89)\n"
    "restorescreenarea(90,260)\n"
    "end()\n";

// Picture 1 has to exist before the script runs, because drawpicture(1,...) asks for it by that
// number.
TEST_F(ScriptDrawingTest, TestPage) {
    // Picture 1: a 40 x 30 picture, blue with a red frame.
    HGLOBAL dib = AddPicture(1, 40, 30, RGB(0, 0, 255));
    BITMAPINFOHEADER *p = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
    // Paints the first and last of the 30 rows; the comma operator keeps both writes inside the
    // unbraced loop.
    for (LONG x = 0; x < 40; ++x) PutDibPixel(p, x, 0, RGB(255, 0, 0)), PutDibPixel(p, x, 29, RGB(255, 0, 0));
    for (LONG y = 0; y < 30; ++y) PutDibPixel(p, 0, y, RGB(255, 0, 0)), PutDibPixel(p, 39, y, RGB(255, 0, 0));
    // `p` is valid only while the block is locked, so all pixel writes come before this.
    GlobalUnlock(dib);

    const Outcome o = Draw(kTestPage, RGB(32, 32, 48));
    // A script that reaches end() stops with -1, not 0. Any other code means it stopped or failed
    // elsewhere, and errorline counts from 0.
    ASSERT_EQ(o.error, -1) << "line " << o.errorline;
    std::string error;
    const std::vector<std::uint32_t> pixels = Pixels();
    // Written before the golden comparison, so the picture is there to look at even when that
    // comparison fails.
    ASSERT_TRUE(platform::WritePng(ArtifactPath("script-test-page.png"), pixels.data(), kWide, kDeep, &error)) << error;
    // Text and curves come from the font and shape services: a small tolerance.
    EXPECT_TRUE(MatchesGolden("test-page", 40, 150));
}

}  // namespace
}  // namespace vexa::testing
