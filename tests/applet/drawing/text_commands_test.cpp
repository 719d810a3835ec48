// The text and drawing-state commands: printing, fonts, colours, measures, paragraphs.
#include "applet/drawing/drawing_fixture.h"

namespace vexa::testing {
namespace {

// Adds two probes to the fixture: one measures text independently of the commands, the other reads
// back the font the script holds after a run.
class TextCommandsTest : public ScriptDrawingTest {
protected:
    // Width of `text` in the script's starting font.
    int ScriptFontWidth(const char *text) {
        HDC dc = GetDC(window);
        // Has to match the font a script starts with, height 16 and face ARIAL, or each expected
        // print position below goes wrong.
        HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
        // The old font goes back first, since a font must not be deleted while a device context
        // still has it selected.
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(window, dc);
        return size.cx;
    }
    // Asks the platform about the live font handle, so the tests see what was really created. If
    // the query fails, the expectation is recorded and a zeroed record comes back.
    LOGFONTA Font() {
        LOGFONTA lf{};
        EXPECT_EQ(GetObjectA(applet.hfont, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
        return lf;
    }
};

TEST_F(TextCommandsTest, PrintContinuesOnOneLineAndCountsCharacters) {
    // Both offsets expect the same final x and y: the text position is kept in script coordinates,
    // and the offset is added only when painting.
    for (int offset : {0, 30}) {
        Clear(0);
        const std::string set = "setdrawingoffset(" + std::to_string(offset) + "," + std::to_string(offset) + ")\n";
        const Outcome o = Draw("declarestring($s,\"xy\")\ndeclareint(@n)\ndeclareint(@x)\ndeclareint(@y)\n" + set +
                               "setposition(20,40)\n@n=print(\"a\",12,$s)\n@x=gethorizontalpos()\n"
                               "@y=getverticalpos()\n");
        EXPECT_EQ(o.error, 0);
        // One character for "a", two for the number 12 and two for "xy".
        EXPECT_EQ(Int("n"), 5);
        // The arguments are measured one by one and added up, as each advances the position by its
        // own width.
        const int expected = 20 + ScriptFontWidth("a") + ScriptFontWidth("12") + ScriptFontWidth("xy");
        EXPECT_EQ(Int("x"), expected) << "offset " << offset;
        EXPECT_EQ(Int("y"), 40);
        // The text lands at the position moved by the offset, white on the opaque black.
        EXPECT_GT(Painted(20 + offset, 40 + offset, Int("x") - 20, 20), 10);
        // No row above the text's top edge may be touched, so an offset applied twice or not at
        // all would show up here or in the check before.
        EXPECT_EQ(Painted(0, 0, kWide, 40 + offset), 0);
    }
}

// The count is compared only for scripts without an error. A minus sign counts as a character, an
// empty text adds nothing, and in the last case @n holds the second print's 1, not a running total
// of 5.
TEST_F(TextCommandsTest, PrintCases) {
    struct Case {
        const char *script;
        int error;
        LONG count;
    } cases[] = {
        {"@n=print(-7)\n", 0, 2},
        {"@n=print()\n", 11, 0},
        {"declarearray(&a,2)\n@n=print(&a)\n", 4, 0},
        {"@n=print(@nope)\n", 9, 0},
        {"declareint(@k,345)\n@n=print(@k,\"\")\n", 0, 3},
        {"@n=print(\"ab\",\"cd\")\n@n=print(\"e\")\n", 0, 1},
    };
    for (const Case &c : cases) {
        const Outcome o = Draw(std::string("declareint(@n)\n") + c.script);
        EXPECT_EQ(o.error, c.error) << c.script;
        if (!c.error) {
            EXPECT_EQ(Int("n"), c.count) << c.script;
        }
    }
    // A following print continues where the last stopped.
    Draw("declareint(@x)\nprint(\"ab\")\nprint(\"cd\")\n@x=gethorizontalpos()\n");
    EXPECT_EQ(Int("x"), ScriptFontWidth("ab") + ScriptFontWidth("cd"));
}

TEST_F(TextCommandsTest, SetFontArgumentsAndFace) {
    // After the face come height, bold, italic, underline and angle. The bold flag 1 becomes
    // weight 700 and 90 degrees becomes 900, because the platform counts tenths of a degree. The
    // seventh argument raises no error.
    ASSERT_EQ(Draw("setfont(\"Times New Roman\",-20,1,1,0,90,77)\n").error, 0);
    LOGFONTA lf = Font();
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_STREQ(lf.lfFaceName, "Times New Roman");

    // Four arguments: code 11, the old font stays.
    Draw("setfont(\"Courier\",30,0,0)\n");
    EXPECT_EQ(applet.error, 11);
    // The face is the starting one and not the Times New Roman of the run before: each Draw begins
    // with fresh drawing state.
    EXPECT_STREQ(Font().lfFaceName, "ARIAL");
    EXPECT_EQ(Font().lfHeight, 16);

    // A first argument that is not a text: code 4, the face stays "ARIAL", the rest applies.
    Draw("declareint(@f,65)\nsetfont(@f,24,0,0,1)\n");
    EXPECT_EQ(applet.error, 4);
    EXPECT_STREQ(Font().lfFaceName, "ARIAL");
    EXPECT_EQ(Font().lfHeight, 24);
    EXPECT_EQ(Font().lfUnderline, 1);

    // A face longer than the platform's limit is cut to 31 bytes.
    const std::string longface(60, 'F');
    ASSERT_EQ(Draw("setfont(\"" + longface + "\",16,0,0,0)\n").error, 0);
    // The platform's face field has 32 bytes including the closing zero, which leaves room for 31
    // of the 60 letters.
    EXPECT_EQ(std::string(Font().lfFaceName), std::string(31, 'F'));
}

TEST_F(TextCommandsTest, PenBrushAndModes) {
    // Values at the edges: a pen width of 0 is kept as 0, and any non-zero flag such as 5 is
    // expected to mean transparent. Colours are plain COLORREF numbers with red in the low byte,
    // so 255 is red and 65280 is green.
    ASSERT_EQ(Draw("setpencolor(255,0)\nsetbrushcolor(65280)\nsettexttransparent(5)\nsettextforecolor(1)\n"
                   "settextbackcolor(2)\nsetdrawingoffset(3,4)\nsetdrawingoffset(5,6)\n")
                  .error,
              0);
    LOGPEN pen{};
    ASSERT_EQ(GetObjectA(applet.hpen, sizeof(pen), &pen), static_cast<int>(sizeof(pen)));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_INSIDEFRAME));
    EXPECT_EQ(pen.lopnWidth.x, 0);
    EXPECT_EQ(pen.lopnColor, 255u);
    LOGBRUSH brush{};
    ASSERT_EQ(GetObjectA(applet.hbrush, sizeof(brush), &brush), static_cast<int>(sizeof(brush)));
    EXPECT_EQ(brush.lbColor, 65280u);
    EXPECT_EQ(applet.backmode, TRANSPARENT);
    EXPECT_EQ(applet.textcolour, 1u);
    EXPECT_EQ(applet.backcolour, 2u);
    EXPECT_EQ(applet.offsetx, 5);  // replaced, not added
    EXPECT_EQ(applet.offsety, 6);
    Draw("settexttransparent(0)\n");
    EXPECT_EQ(applet.backmode, OPAQUE);
}

// makecolor keeps the low byte of each part: 300 - 256 = 44, and 259 becomes 3 in the blue byte.
// The two index commands clamp instead: -5 gives the colour of entry 0, and system colour 100
// gives that of entry 24.
TEST_F(TextCommandsTest, ColourValuesAndDisplayFacts) {
    struct Case {
        const char *expression;
        LONG result;
    } cases[] = {
        {"makecolor(300,0,0)", 44},
        {"makecolor(1,2,259)", 0x030201},
        {"getfixedcolor(-5)", 0},
        {"getfixedcolor(1000)", 0xFFFFFF},
        {"getfixedcolor(28)", 0x00FF00},
        {"getfixedcolor(224)", 0x0000FF},
        {"getsyscolor(100)", static_cast<LONG>(GetSysColor(24))},
        {"getsyscolor(5)", static_cast<LONG>(GetSysColor(5))},
        {"getscreenwidth()", 640},
        {"getscreendepth()", 480},
        {"getscreenbits()", 32},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that the check for 0 passes only if Eval really stored a code.
        int error = -1;
        EXPECT_EQ(Eval(c.expression, &error), c.result) << c.expression;
        EXPECT_EQ(error, 0) << c.expression;
    }
    // The second argument of Draw is the colour that getsavercolor must report.
    Draw("declareint(@c)\n@c=getsavercolor()\n", 0x123456);
    EXPECT_EQ(Int("c"), 0x123456);
    int error = 0;
    Eval("makecolor(1,2)", &error);
    EXPECT_EQ(error, 11);
}

TEST_F(TextCommandsTest, ScreenSizeIsTheWholeScreenInASmallWindow) {
    DestroyWindow(window);
    // The new handle replaces the fixture's member because Eval takes no window of its own. The
    // answers must stay 640 and 480, not shrink to the window.
    window = MakeWindow();  // 100 x 80
    EXPECT_EQ(Eval("getscreenwidth()"), 640);
    EXPECT_EQ(Eval("getscreendepth()"), 480);
}

TEST_F(TextCommandsTest, TextMeasuresUseTheWindowFont) {
    // No font is selected into this context, so the size is that of the window's own font and not
    // of the script's.
    HDC dc = GetDC(window);
    SIZE size{};
    GetTextExtentPoint32A(dc, "Hello", 5, &size);
    ReleaseDC(window, dc);
    // A zero width would let the comparisons below pass without measuring anything.
    ASSERT_GT(size.cx, 0);
    Draw(
        "declareint(@a)\ndeclareint(@b)\ndeclareint(@d)\n@a=gettextlength(\"Hello\")\n"
        "setfont(\"ARIAL\",60,1,0,0)\n@b=gettextlength(\"Hello\")\n@d=gettextdepth(\"Hello\")\n");
    EXPECT_EQ(applet.error, 0);
    EXPECT_EQ(Int("a"), size.cx);
    // Same width as before the 60 high bold font was set: setfont affects printing, not measuring.
    EXPECT_EQ(Int("b"), size.cx);
    EXPECT_EQ(Int("d"), size.cy);
    int error = 0;
    EXPECT_EQ(Eval("gettextlength(5)", &error), 0);
    EXPECT_EQ(error, 4);
}

TEST_F(TextCommandsTest, ParagraphWidthAlignmentAndMargin) {
    const std::string text = "\"one two three four\"";
    // Each call starts from a black window and a new script, so callers must copy Pixels() before
    // calling it again. `args` holds x, y, width, alignment and an optional margin; `prelude` sets
    // up state first.
    auto height = [&](const std::string &args, const std::string &prelude = "") {
        Clear(0);
        Draw("declareint(@h)\n" + prelude + "@h=paragraphtext(" + text + "," + args + ")\n");
        EXPECT_EQ(applet.error, 0) << args;
        return Int("h");
    };
    // Width 3 lays out as width 10: the same block and the same pixels.
    const LONG narrow = height("20,20,3,0");
    const std::vector<std::uint32_t> three = Pixels();
    EXPECT_EQ(height("20,20,10,0"), narrow);
    EXPECT_EQ(Pixels(), three);
    // Four words on four lines of a 16 high font must come out taller than three lines.
    EXPECT_GT(narrow, 3 * 16);  // one word per line

    // Alignment 6 aligns right, as 2 does (lines of several widths show it).
    height("20,20,70,6");
    const std::vector<std::uint32_t> six = Pixels();
    height("20,20,70,2");
    EXPECT_EQ(Pixels(), six);
    height("20,20,70,0");
    // Left alignment has to look different, or the match between 6 and 2 would prove nothing.
    EXPECT_NE(Pixels(), six);

    // The margin grows the opaque background and the result; transparent mode paints none.
    const LONG plain = height("50,50,300,0,0", "settextbackcolor(255)\n");
    // A margin of 5 is added above and below, hence 10 more.
    EXPECT_EQ(height("50,50,300,0,5", "settextbackcolor(255)\n"), plain + 10);
    // This pixel is 3 outside the text's corner at 50,50 but within the margin of 5, so only the
    // background can colour it.
    EXPECT_EQ(Pixel(47, 47), RGB(255, 0, 0));
    EXPECT_EQ(height("50,50,300,0,5", "settextbackcolor(255)\nsettexttransparent(1)\n"), plain + 10);
    EXPECT_EQ(Pixel(47, 47), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(340, 52), RGB(0, 0, 0));

    // A missing text variable: code 9, nothing drawn, result 0.
    Clear(0);
    Draw("declareint(@h,7)\n@h=paragraphtext($none,0,0,100,0)\n");
    EXPECT_EQ(applet.error, 9);
    EXPECT_EQ(Painted(0, 0, kWide, kDeep), 0);
    int error = 0;
    // Four arguments leave out the alignment, which is required; only the margin may be omitted.
    Eval("paragraphtext(\"x\",0,0,100)", &error);
    EXPECT_EQ(error, 11);
}

// The script is stepped line by line because the handles must be looked at between commands. A
// save keeps the original objects on the stack and gives the script copies; a restore deletes the
// current objects and takes the saved ones back.
TEST_F(TextCommandsTest, SavedStatesNestAndOwnTheirObjects) {
    // Two saves, two restores: the first state comes back last with its own objects.
    Start(
        "setposition(1,2)\nsettextforecolor(11)\nsetdrawingoffset(3,4)\nsavegraphicstate()\n"
        "setposition(5,6)\nsetfont(\"Courier\",20,0,0,0)\nsavegraphicstate()\nsetpencolor(9,3)\n"
        "restoregraphicstate()\nrestoregraphicstate()\nend()\n");
    // Handles of the starting objects, taken before any line runs, to be recognised again after
    // the last restore.
    const HFONT first = applet.hfont;
    const HPEN firstpen = applet.hpen;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    const HFONT copy = applet.hfont;  // the copy made by the first save
    EXPECT_NE(copy, first);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_FONT));
    // Runs the second position, the Courier font, the second save and the new pen.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(APPLETProcessLine(&applet, window), 0);
    const HPEN setpen = applet.hpen;
    ASSERT_EQ(APPLETProcessLine(&applet, window), 0);  // first restore
    EXPECT_EQ(GetObjectType(setpen), 0u);              // the current pen was deleted
    // The position as it was at the second save; the first save's 1,2 returns only with the next
    // restore.
    EXPECT_EQ(applet.x, 5);
    ASSERT_EQ(APPLETProcessLine(&applet, window), 0);  // second restore
    // The very same handle, not an equal font, which shows that the original was kept alive on the
    // stack.
    EXPECT_EQ(applet.hfont, first);
    EXPECT_EQ(applet.hpen, firstpen);
    EXPECT_EQ(GetObjectType(copy), 0u);
    EXPECT_EQ(applet.x, 1);
    EXPECT_EQ(applet.y, 2);
    EXPECT_EQ(applet.textcolour, 11u);
    EXPECT_EQ(applet.offsetx, 3);
    EXPECT_EQ(applet.stackdepth, 0);
    EXPECT_EQ(APPLETProcessLine(&applet, window), -1);
}

// A restore takes the top entry off before looking at its kind. An empty stack gives code 1; a
// screen area on top gives 7 and is gone afterwards, so depth 1 becomes 0. With a graphic state
// beneath it, depth 2 becomes 1 and that state stays where it was.
TEST_F(TextCommandsTest, RestoreFindsNoState) {
    struct Case {
        const char *script;
        int error;
        LONG depth;
    } cases[] = {
        {"restoregraphicstate()\n", 1, 0},
        {"savescreenarea(0,0,9,9)\nrestoregraphicstate()\n", 7, 0},  // the area is lost
        {"savegraphicstate()\nsavescreenarea(0,0,9,9)\nrestoregraphicstate()\n", 7, 1},
        {"savegraphicstate(1)\n", 11, 0},
    };
    for (const Case &c : cases) {
        const Outcome o = Draw(c.script);
        EXPECT_EQ(o.error, c.error) << c.script;
        EXPECT_EQ(applet.stackdepth, c.depth) << c.script;
    }
}

}  // namespace
}  // namespace vexa::testing
