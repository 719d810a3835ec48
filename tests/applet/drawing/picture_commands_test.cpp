// The picture and screen-area commands.
#include "applet/drawing/drawing_fixture.h"
#include "applet/drawing_context.h"

namespace vexa::testing {
namespace {

class PictureCommandsTest : public ScriptDrawingTest {};

TEST_F(PictureCommandsTest, SystemIconsNeedNoPictureList) {
    ASSERT_EQ(Draw("drawpicture(32514,10,20)\n").error, 0);
    const auto drawn = Pixels(10, 20, 32, 32);
    EXPECT_GT(Painted(10, 20, 32, 32), 50);
    Clear(0);
    HDC dc = GetDC(window);
    DrawIcon(dc, 10, 20, LoadIconA(0, IDI_QUESTION));
    ReleaseDC(window, dc);
    EXPECT_EQ(Pixels(10, 20, 32, 32), drawn);
    // Every one of the six draws something distinct from its neighbour.
    std::vector<std::vector<std::uint32_t>> icons;
    for (int n = 32512; n <= 32517; ++n) {
        Clear(0);
        ASSERT_EQ(Draw("drawpicture(" + std::to_string(n) + ",0,0)\n").error, 0);
        icons.push_back(Pixels(0, 0, 32, 32));
        if (n > 32512) {
            EXPECT_NE(icons[icons.size() - 2], icons.back()) << n;
        }
    }
}

TEST_F(PictureCommandsTest, PicturesByNumber) {
    AddPicture(3, 20, 10, RGB(200, 40, 10));
    struct Case {
        const char *script;
        int error;
        bool drawn;
    } cases[] = {
        {"drawpicture(3,30,40)\n", 0, true},           {"drawpicture(3,30,40,1)\n", 0, true},
        {"drawpicture(3,30,40,0,-1)\n", 0, true},       // the transparent path, nothing left out
        {"drawpicture(3,30,40,0,665800)\n", 0, false},  // its only colour left out
        {"drawpicture(0,30,40)\n", 16, false},         {"drawpicture(-2,30,40)\n", 16, false},
        {"drawpicture(4,30,40)\n", 16, false},         {"drawpicture(3,30)\n", 11, false},
        {"drawpicture(\"x\",30,40)\n", 16, false},  // code 4, then 0 is not found
    };
    for (const Case &c : cases) {
        Clear(0);
        EXPECT_EQ(Draw(c.script).error, c.error) << c.script;
        EXPECT_EQ(Pixel(30, 40), c.drawn ? RGB(200, 40, 10) : RGB(0, 0, 0)) << c.script;
        EXPECT_EQ(Painted(0, 0, kWide, kDeep), c.drawn ? 200 : 0) << c.script;
    }
    // A picture object that holds no whole DIB cannot be locked: code 2, nothing drawn.
    HGLOBAL broken = GlobalAlloc(GHND, 12);
    dibs.push_back(broken);
    APPLETOBJECT record{};
    record.number = 8;
    record.hdata = broken;
    AddAppletObject(&pictures, &picturecount, &record);
    Clear(0);
    EXPECT_EQ(Draw("drawpicture(8,0,0)\n").error, 2);
    EXPECT_EQ(Draw("declareint(@w,5)\ngetpicturedimensions(8,@w,@w,@w)\n").error, 2);
    EXPECT_EQ(Int("w"), 0);
    EXPECT_EQ(Painted(0, 0, kWide, kDeep), 0);

    Clear(0);
    Draw("setdrawingoffset(5,6)\ndrawpicture(3,0,0)\n");
    EXPECT_EQ(Pixel(5, 6), RGB(200, 40, 10));
    EXPECT_EQ(Pixel(24, 15), RGB(200, 40, 10));
    EXPECT_EQ(Pixel(25, 16), RGB(0, 0, 0));
}

TEST_F(PictureCommandsTest, PalettePicturesAndPaletteDisplays) {
    AddPicture(1, 8, 8, RGB(0, 0, 255), 8);
    ASSERT_EQ(Draw("drawpicture(1,0,0)\n").error, 0);
    EXPECT_EQ(Pixel(3, 3), RGB(0, 0, 255));
    // On a palette display the picture is reduced to the fixed palette, by either method.
    UseDisplay(8);
    AddPicture(1, 8, 8, RGB(0, 0, 255), 8);
    AddPicture(2, 8, 8, RGB(100, 150, 30));
    for (const char *script : {"drawpicture(2,0,0,0)\n", "drawpicture(2,0,0,1)\n", "drawpicture(1,20,0)\n"}) {
        Clear(0);
        ASSERT_EQ(Draw(script).error, 0) << script;
        EXPECT_EQ(Painted(0, 0, 40, 8), 64) << script;
    }
    Clear(0);
    Draw("drawpicture(2,0,0,1)\n");
    const COLORREF c = Pixel(4, 4);
    // Nearest-colour mapping gives one entry of the 3-3-2 palette.
    EXPECT_EQ(GetRValue(c) % 36 == 0 || GetRValue(c) == 255, true) << std::hex << c;
}

TEST_F(PictureCommandsTest, PictureDimensions) {
    AddPicture(5, 7, 3, RGB(1, 2, 3));
    const std::string vars = "declareint(@w,-1)\ndeclareint(@h,-1)\ndeclareint(@b,-1)\n";
    struct Case {
        std::string script;
        int error;
        LONG w, h, b;
    } cases[] = {
        {vars + "getpicturedimensions(5,@w,@h,@b)\n", 0, 7, 3, 24},
        {vars + "getpicturedimensions(32512,@w,@h,@b)\n", 0, 32, 32, 4},
        {vars + "getpicturedimensions(5,@w,@w,@b)\n", 0, 7, -1, 24},     // width only
        {vars + "getpicturedimensions(5,@w,@none,@b)\n", 0, 7, -1, 24},  // skipped, no error
        {vars + "getpicturedimensions(9,@w,@h,@b)\n", 16, 0, 0, 0},      // zeros still written
        {vars + "getpicturedimensions(5,@w,$h,@b)\n", 4, 7, -1, 24},
        // A text variable as target: code 10; the pass goes in table order and stops there.
        {vars + "declarestring($s)\ngetpicturedimensions(5,@w,@s,@b)\n", 10, 7, -1, 24},
        {"declarestring($s)\n" + vars + "getpicturedimensions(5,@s,@h,@b)\n", 10, -1, -1, -1},
        {vars + "getpicturedimensions(5,@w,@h)\n", 11, -1, -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Draw(c.script).error, c.error) << c.script;
        EXPECT_EQ(Int("w"), c.w) << c.script;
        EXPECT_EQ(Int("h"), c.h) << c.script;
        EXPECT_EQ(Int("b"), c.b) << c.script;
    }
}

TEST_F(PictureCommandsTest, ClearScreenFillsTheWholeWindow) {
    Clear(RGB(9, 9, 9));
    ASSERT_EQ(
        Draw("setbrushcolor(255)\nsettextbackcolor(65280)\nsetdrawingoffset(50,50)\nclearscreen()\n", RGB(0, 0, 200))
            .error,
        0);
    EXPECT_EQ(Painted(0, 0, kWide, kDeep, RGB(0, 0, 200)), 0);
    ASSERT_EQ(Draw("clearscreen(65280)\n").error, 0);
    EXPECT_EQ(Painted(0, 0, kWide, kDeep, RGB(0, 255, 0)), 0);
    EXPECT_EQ(applet.offsetx, 0);
    EXPECT_EQ(Draw("clearscreen(1,2)\n").error, 11);
    // A palette display clears to the nearest fixed colour.
    UseDisplay(8);
    ASSERT_EQ(Draw("clearscreen(1193046)\n").error, 0);
    const COLORREF c = Pixel(0, 0);
    EXPECT_EQ(Painted(0, 0, kWide, kDeep, c), 0);
    EXPECT_NE(c, static_cast<COLORREF>(1193046));
}

TEST_F(PictureCommandsTest, CopyScreenArea) {
    // A 10 x 10 red square at (10, 10); right and bottom are inclusive.
    // (A fill without pen covers right - 1 and bottom - 1 at most.)
    const std::string square = "setbrushcolor(255)\nfillrect(10,10,21,21)\ndeclareint(@r)\n";
    Draw(square + "@r=copyscreenarea(-30,100,10,10,19,19)\n");
    EXPECT_EQ(applet.error, 0);
    EXPECT_NE(Int("r"), 0);
    EXPECT_EQ(Pixel(0, 100), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(9, 109), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(10, 110), RGB(0, 0, 0));
    // The offset moves the source, not the destination.
    Clear(0);
    Draw(square + "setdrawingoffset(10,10)\n@r=copyscreenarea(200,200,0,0,9,9)\n");
    EXPECT_EQ(Pixel(200, 200), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(209, 209), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(210, 210), RGB(0, 0, 0));
    // An empty source copies nothing and gives 0.
    Draw("declareint(@r,5)\n@r=copyscreenarea(0,0,20,20,10,10)\n");
    EXPECT_EQ(Int("r"), 0);
}

TEST_F(PictureCommandsTest, SavedAreasComeBackOnceInReverseOrder) {
    Draw(
        "setbrushcolor(255)\nfillrect(0,0,11,11)\nsavescreenarea(0,0,9,9)\nsetbrushcolor(65280)\n"
        "fillrect(0,0,11,11)\nsavescreenarea(0,0,4,4)\nrestorescreenarea(100,100)\nrestorescreenarea(50,50)\n"
        "restorescreenarea(0,0)\n");
    EXPECT_EQ(applet.error, 1);  // the third found an empty stack
    EXPECT_EQ(Pixel(100, 100), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(104, 104), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(105, 105), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(50, 50), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(59, 59), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(60, 60), RGB(0, 0, 0));

    struct Case {
        const char *script;
        int error;
        LONG depth;
    } cases[] = {
        {"savescreenarea(20,20,10,10)\nrestorescreenarea(0,0)\n", 0, 0},  // no bitmap, no error
        {"savegraphicstate()\nrestorescreenarea(0,0)\n", 7, 0},           // the state is lost
        {"savescreenarea(0,0,9,9)\nsavegraphicstate()\nrestorescreenarea(0,0)\n", 7, 1},
        {"savescreenarea(0,0,9)\n", 11, 0},
        {"savescreenarea(0,0,9,9)\nsavescreenarea(0,0,9,9)\nend()\n", -1, 2},  // teardown frees them
    };
    for (const Case &c : cases) {
        const Outcome o = Draw(c.script);
        EXPECT_EQ(o.error, c.error) << c.script;
        EXPECT_EQ(applet.stackdepth, c.depth) << c.script;
    }
    // Restoring moves by the offset.
    Clear(0);
    Draw(
        "setbrushcolor(255)\nfillrect(0,0,11,11)\nsavescreenarea(0,0,9,9)\nsetdrawingoffset(30,40)\n"
        "restorescreenarea(100,100)\n");
    EXPECT_EQ(Pixel(130, 140), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(129, 139), RGB(0, 0, 0));
}

TEST_F(PictureCommandsTest, KeptAreasCountAgainstTheBudget) {
    const size_t budget = appletbitmapbudget;
    appletbitmapbudget = 100 * 100 * 4 * 2;  // two areas of 100 x 100
    Start(
        "savescreenarea(0,0,99,99)\nsavescreenarea(0,0,99,99)\nsavescreenarea(0,0,99,99)\n"
        "savescreenarea(0,0,9,9)\nend()\n");
    for (int i = 0; i < 4; ++i) ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    appletbitmapbudget = budget;
    ASSERT_EQ(applet.stackdepth, 4);
    const VALUE *stack = static_cast<const VALUE *>(GlobalLock(applet.hstack));
    EXPECT_NE(stack[0].value, 0);
    EXPECT_NE(stack[1].value, 0);
    EXPECT_EQ(stack[2].value, 0);  // past the budget: no bitmap, as a refused copy
    EXPECT_EQ(stack[3].value, 0);
    EXPECT_EQ(stack[2].type, static_cast<DWORD>(VALUE_SCREENAREA));
    GlobalUnlock(applet.hstack);
    EXPECT_EQ(APPLETScreenAreaBytes(&applet), 2u * 100 * 100 * 4);
    EXPECT_EQ(applet.error, 0);
}

}  // namespace
}  // namespace vexa::testing
