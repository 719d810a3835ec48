// The show loop on the headless backend: items, their timers, restoring the screen, input.
#include "shell/show_fixture.h"
#include "support/render_tool.h"

namespace showtest {
namespace {

using saverfixture::SaverFile;

// A 24-bit DIB of one colour (0x00BBGGRR).
SAVERBYTES SolidDib(LONG w, LONG h, COLORREF colour) {
    // Swaps red and blue from the COLORREF order to 0x00RRGGBB: RGB(200, 0, 0) is 0x0000C8 as a
    // COLORREF and becomes 0xC80000.
    const std::uint32_t rgb = (std::uint32_t)GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
    return rendertool::Dib24(w, h, [rgb](int, int) { return rgb; });
}

// A 24-bit DIB whose left half is one colour and right half another.
SAVERBYTES TwoHalvesDib(LONG w, LONG h, COLORREF left, COLORREF right) {
    // Every pixel starts in the left colour, so the loop has to repaint the columns from w / 2 on
    // and nothing else.
    SAVERBYTES dib = SolidDib(w, h, left);
    // DIB rows are padded to a multiple of four bytes: 640 pixels need 1920 bytes and no padding,
    // while 10 pixels need 30 and take 32.
    DWORD stride = (24u * (DWORD)w + 31) / 32 * 4;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = w / 2; x < w; ++x) {
            // 40 bytes are the BITMAPINFOHEADER, which the pixels of a 24-bit DIB follow directly,
            // having no colour table. Rows may be stored bottom up, but all rows here are alike,
            // so y needs no flipping.
            BYTE *p = dib.data() + 40 + y * stride + x * 3;
            // A 24-bit DIB stores blue first, then green, then red.
            p[0] = GetBValue(right), p[1] = GetGValue(right), p[2] = GetRValue(right);
        }
    return dib;
}

// The record is zeroed first, so fields not set here stay 0. Items run in the order they are
// added, which the tests below count on when one item follows another.
void AddPicture(SaverFile &file, const SAVERBYTES &dib, LONG appear, LONG disappear, LONG display, LONG wait = 0) {
    SCRIMAGE record{};
    record.tag = TAG_IMAG;
    record.flags = SCRFLAG_VALID;
    record.appeareffect = appear;
    record.disappeareffect = disappear;
    record.speed = 80;
    record.waitseconds = wait;
    record.displayseconds = display;
    record.datasize = (DWORD)dib.size();
    file.AddRecord(&record, sizeof record, dib);
}

// The size equals the screen set by ShowOptions, so the tests can work out positions directly in
// screen pixels. The back colour is what they compare with to tell that nothing is drawn at a
// point.
SaverFile HeaderOnly() {
    SaverFile file;
    file.header.backcolour = RGB(10, 20, 30);
    file.header.screenwide = 320;
    file.header.screendeep = 240;
    return file;
}

TEST(ShowLoop, HeaderOnlyShowsTheBackgroundForEver) {
    SaverFile file = HeaderOnly();
    ShowRecorder recorder;
    ShowResult result = RunShow(file, ShowOptions(300), &recorder);
    // Passes that take no time follow one another at the pace of the 55 ms tick, not at once.
    const std::size_t passes = recorder.StartsOf(TAG_HEAD).size();
    // 300 / 55 gives 5 whole ticks, and the first pass needs none, so at most 6 starts fit; the
    // lower bound of 3 leaves some slack.
    EXPECT_GE(passes, 3u) << "the header is passed again and again";
    EXPECT_LE(passes, 300u / 55u + 1u) << "each pass after the first waits a tick";
    // A coarse grid of 7 rows by 8 columns stands for the whole screen.
    for (int y = 0; y < result.height; y += 37)
        for (int x = 0; x < result.width; x += 41) ASSERT_EQ(result.At(x, y), Pixel(RGB(10, 20, 30))) << x << "," << y;
}

// This does by hand what RunShow does, because it needs WinMain's return value and a file that is
// not a saver. The clock is read before Shutdown, as in RunShow.
TEST(ShowLoop, UnloadableFileLeavesABlankWindowThatInputEnds) {
    vexa::platform::Options options = ShowOptions(5000);
    options.input.push_back({100, vexa::platform::InputEvent::Kind::KeyDown, 0, 0, 0, 'A'});
    options.module_path = saverfixture::WriteFile("broken.scr", SAVERBYTES(100, 7));
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error));
    char command[] = "s";
    EXPECT_EQ(WinMain(0, 0, command, SW_SHOWNORMAL), 1);
    EXPECT_LT(GetTickCount(), 200u) << "one key ends the saver when no password is set";
    vexa::platform::Shutdown();
}

// displayseconds: 0 cycles for ever, 1 goes once, 5 cycles until five seconds have passed.
struct DisplayCase {
    LONG display;
    // Bounds on the ENDOFCYCLE messages between the picture's first two starts; the case with
    // display 0 returns before they are used.
    std::size_t min_cycles_before_next, max_cycles_before_next;
};

class PictureDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(PictureDisplay, EndsAsItsDisplaySecondsSay) {
    const DisplayCase &c = GetParam();
    SaverFile file = HeaderOnly();
    AddPicture(file, SolidDib(40, 30, RGB(200, 0, 0)), 0, 0, c.display);
    ShowRecorder recorder;
    // 12 seconds leave room for the second start of the picture that stays for five.
    RunShow(file, ShowOptions(12000), &recorder);
    std::vector<DWORD> starts = recorder.StartsOf(TAG_IMAG);
    ASSERT_FALSE(starts.empty());
    if (c.display == 0) {
        EXPECT_EQ(starts.size(), 1u) << "a picture with displayseconds 0 never ends";
        EXPECT_GT(recorder.cycles.size(), 2u);
        return;
    }
    ASSERT_GE(starts.size(), 2u);
    std::size_t cycles = 0;
    // The end of the range is included, so a cycle that ends in the same millisecond as the next
    // start still counts for the first showing.
    for (DWORD t : recorder.cycles)
        if (t > starts[0] && t <= starts[1]) ++cycles;
    EXPECT_GE(cycles, c.min_cycles_before_next);
    EXPECT_LE(cycles, c.max_cycles_before_next);
    if (c.display == 5) {
        EXPECT_GE(starts[1] - starts[0], 5000u);
        EXPECT_LT(starts[1] - starts[0], 5200u);
    }
}

// For 1 the equal bounds demand exactly one cycle. For 5 the picture must cycle more than once,
// and the 1000 is a loose ceiling, as the test checks the elapsed time itself.
INSTANTIATE_TEST_SUITE_P(Table, PictureDisplay,
                         ::testing::Values(DisplayCase{0, 0, 0}, DisplayCase{1, 1, 1}, DisplayCase{5, 2, 1000}));

TEST(ShowLoop, NoClearLeavesThePictureOnTheScreen) {
    for (LONG disappear : {3, 0}) {
        SaverFile file = HeaderOnly();
        AddPicture(file, SolidDib(40, 30, RGB(0, 200, 0)), 0, disappear, 1);
        // A first run finds when the picture's item ends (the header's next pass starts) ...
        ShowRecorder probe;
        // RunShow takes the file by a non-const reference, so the first run gets a copy and the
        // second starts from the file as it was built.
        SaverFile copy = file;
        RunShow(copy, ShowOptions(1000), &probe);
        std::vector<DWORD> next = probe.StartsOf(TAG_HEAD);
        ASSERT_GE(next.size(), 2u);
        // The first header start is the beginning of the show; without it, next[0] is the second
        // pass, which comes once the picture has ended.
        next.erase(next.begin());
        // ... a second stops soon after, before the picture's next appearance is drawn.
        ShowRecorder recorder;
        // The times of the first run hold for the second because both follow the virtual clock. 20
        // ms is well short of the 55 ms tick.
        ShowResult result = RunShow(file, ShowOptions(next[0] + 20), &recorder);
        // Centred: (320 - 40) / 2 = 140, (240 - 30) / 2 = 105.
        std::uint32_t inside = result.At(160, 120);
        if (disappear == 3) EXPECT_EQ(inside, Pixel(RGB(0, 200, 0))) << "No Clear leaves the picture";
        else EXPECT_EQ(inside, Pixel(RGB(10, 20, 30))) << "the screen under the picture is put back";
    }
}

// The box colour differs from the header's back colour, so a box left on the screen can be told
// from a screen that was put back.
void AddText(SaverFile &file, const std::string &text, LONG layout, DWORD flags, LONG display) {
    SCRTEXT record{};
    record.tag = TAG_TEXT;
    record.flags = SCRFLAG_VALID | flags;
    record.layout = layout;
    record.fontheight = 40;
    record.textcolour = RGB(255, 255, 255);
    record.backcolour = RGB(200, 0, 200);
    record.speed = 80;
    record.displayseconds = display;
    std::snprintf(record.facename, sizeof record.facename, "Arial");
    file.AddRecord(&record, sizeof record, SAVERBYTES(text.begin(), text.end()));
}

// Runs the saver until shortly after the text has ended and the picture after it started,
// before the picture's first tick draws it.
ShowResult RunUntilTextEnded(SaverFile &file) {
    ShowRecorder probe;
    SaverFile copy = file;
    RunShow(copy, ShowOptions(8000), &probe);
    std::vector<DWORD> pictures = probe.StartsOf(TAG_IMAG);
    EXPECT_FALSE(pictures.empty());
    ShowRecorder recorder;
    // With no picture start the failure is already recorded, and the full 8000 ms are used rather
    // than reading from an empty vector.
    return RunShow(file, ShowOptions(pictures.empty() ? 8000 : pictures[0] + 20), &recorder);
}

TEST(ShowLoop, ATextLeavesItsBoxUnlessItRestoresTheScreen) {
    for (DWORD flags : {0u, 0x200u}) {
        SaverFile file = HeaderOnly();
        AddText(file, "Box", 0, flags, 1);
        AddPicture(file, SolidDib(4, 4, RGB(1, 2, 3)), 0, 3, 0);  // holds the show after the text
        ShowResult result = RunUntilTextEnded(file);
        // The 4 by 4 picture would cover x 158 to 161, so x 140 can show the text's box but never
        // the picture. Comparing with the background accepts a letter's pixel as well as the
        // box's.
        bool box = result.At(140, 120) != Pixel(RGB(10, 20, 30));
        EXPECT_EQ(box, flags == 0) << "flags " << flags;
    }
}

TEST(ShowLoop, AScrollingLineWiderThanTheScreenIsPutBackWhereItRan) {
    SaverFile file = HeaderOnly();
    AddText(file, "A line of text far wider than the little screen it scrolls across", 3, 0x200, 2);
    AddPicture(file, SolidDib(4, 4, RGB(1, 2, 3)), 0, 3, 0);
    ShowResult result = RunUntilTextEnded(file);
    // x 160 lies inside the place of the small picture that follows, so this also needs the run to
    // stop before that picture is drawn.
    for (int x = 0; x < result.width; x += 8)
        ASSERT_EQ(result.At(x, 120), Pixel(RGB(10, 20, 30))) << "x " << x << ": the band is not put back";
}

TEST(ShowLoop, APictureTwiceAsWideShowsItsMiddle) {
    SaverFile file = HeaderOnly();
    // 640 wide: the left half red, the right half blue; the middle 320 show both halves.
    AddPicture(file, TwoHalvesDib(640, 40, RGB(255, 0, 0), RGB(0, 0, 255)), 0, 3, 0);
    ShowRecorder recorder;
    ShowResult result = RunShow(file, ShowOptions(1000), &recorder);
    // Centring puts the picture's left edge at (320 - 640) / 2 = -160, so screen column x shows
    // picture column x + 160: 159 shows 319, the last red one, and 160 shows 320, the first blue
    // one.
    EXPECT_EQ(result.At(2, 120), Pixel(RGB(255, 0, 0)));
    EXPECT_EQ(result.At(159, 120), Pixel(RGB(255, 0, 0)));
    EXPECT_EQ(result.At(160, 120), Pixel(RGB(0, 0, 255)));
    EXPECT_EQ(result.At(317, 120), Pixel(RGB(0, 0, 255)));
}

TEST(ShowLoop, TheFirstMouseMoveOnlyTakesTheReferencePoint) {
    SaverFile file = HeaderOnly();
    vexa::platform::Options options = ShowOptions(5000);
    // The cursor starts at 0, 0, where the window's activation takes the reference point.
    options.input.push_back({100, vexa::platform::InputEvent::Kind::MouseMove, 0, 0});
    // A repeated report of the same position must not count as movement; if it did, the run would
    // end near 300 and miss the lower bound of 600.
    options.input.push_back({300, vexa::platform::InputEvent::Kind::MouseMove, 0, 0});
    options.input.push_back({600, vexa::platform::InputEvent::Kind::MouseMove, 1, 0});
    ShowRecorder recorder;
    ShowResult result = RunShow(file, options, &recorder);
    EXPECT_GE(result.ended_ms, 600u);
    EXPECT_LT(result.ended_ms, 700u) << "a one-pixel move after the reference ends the saver";
}

TEST(SaverSwitches, TheModeLetterAndTheWindowHandle) {
    struct Case {
        const char *line;
        char mode;
        HWND handle;
    } cases[] = {
        {"s", 's', 0},          {"S", 's', 0},         {"/s", 's', 0},       {"-S", 's', 0},
        {"saver", 's', 0},      {" /s", 0, 0},         {"", 0, 0},           {"x", 0, 0},
        {"c 1234", 'c', 1234},  {"p 77", 'p', 77},     {"l:77", 'p', 77},    {"/p77", 'p', 77},
        {"p", 'p', 0},          {"a", 'a', 0},         {"/a 12", 'a', 12},
    };
    // The table fixes these rules: case does not matter, one leading slash or dash is passed over,
    // a leading space gives no mode, and l counts as p. The number may follow the letter directly,
    // after a space or after a colon, and is 0 when absent.
    for (const Case &c : cases) {
        EXPECT_EQ(GetSaverModeLetter(c.line), c.mode) << "'" << c.line << "'";
        EXPECT_EQ(GetWindowHandleArgument(c.line), c.handle) << "'" << c.line << "'";
    }
}

}  // namespace
}  // namespace showtest
