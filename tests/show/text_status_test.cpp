// Text items: preparing the text for the six layouts, their boxes, drawing and scroll passes.
#include <cstddef>
#include <cstring>
#include <string>

#include "show/effect_bench.h"

namespace vexa::showtest {
namespace {

// Runs text items through preparation, layout and ticks on a 200 by 60 screen, and checks the
// record's fields and the pixels drawn. A test calls StartText, which builds a fresh record from a
// text block and fills `settings`, then TextTick to draw or scroll; Prepared, Extent and Rect read
// the results back. The record is given the handles in `font` and `source`, so it is destroyed
// before either is released. Changes to `settings` belong after StartText, which resets them.
class TextStatus : public EffectBench {
protected:
    // Replaces the base fixture's start rather than adding to it, so the platform is started here,
    // before the font is created on it.
    void SetUp() override {
        StartPlatform(200, 60);
        font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        ASSERT_NE(font, 0u);
    }
    void TearDown() override {
        DestroyStatus(&status);
        if (source) GlobalFree(source);
        DeleteObject(font);
        StopPlatform();
    }

    // Starts a text item; `terminated` false stores the text without its zero byte.
    void StartText(const std::string &text, LONG layout, LONG justify = 0, LONG boxwide = 0, LONG boxdeep = 0,
                   LONG margin = 0, bool terminated = true) {
        // The old record goes first, then the block it was started from, so one test can start
        // several items in turn.
        DestroyStatus(&status);
        if (source) GlobalFree(source);
        // GHND zeroes the block, so the extra byte is already the terminator and the copy below
        // moves only the characters.
        source = GlobalAlloc(GHND, text.size() + (terminated ? 1 : 0));
        std::memcpy(GlobalLock(source), text.data(), text.size());
        GlobalUnlock(source);
        // A fatal assertion in a helper returns from the helper only; the calling test carries on.
        ASSERT_EQ(InitTextStatus(&status, font, brush, source, hwnd, layout, justify, boxwide, boxdeep, margin), 1);
        settings = SCRTEXT{};
        settings.layout = layout;
        settings.justify = justify;
        settings.boxwide = boxwide;
        settings.boxdeep = boxdeep;
        settings.textcolour = RGB(255, 255, 255);
        settings.backcolour = RGB(200, 0, 0);
        // Layouts 1 and 3 span the screen from its left edge. The others sit at x = 10, which
        // leaves room for a margin of 3 to be seen on the left.
        status.width = (layout == 1 || layout == 3) ? screen_width : boxwide;
        origin_x = (layout == 1 || layout == 3) ? 0 : 10;
        origin_y = 10;
        cycles_ended = 0;
        release_on_cycle_end = false;  // the record stays, so later passes can be seen
    }

    // Copies up to the first zero byte before unlocking; a failed lock gives an empty string.
    std::string Prepared() {
        const char *p = static_cast<const char *>(GlobalLock(status.htext));
        std::string s = p ? p : "";
        GlobalUnlock(status.htext);
        return s;
    }

    // Measures with the item's own font, so the expected sizes follow the font in use instead of
    // fixed numbers.
    SIZE Extent(const std::string &text) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return size;
    }

    // A rectangle of the packed record, read without binding a reference to it.
    static RECT Rect(const STATUS &s, std::size_t offset) {
        RECT r;
        std::memcpy(&r, reinterpret_cast<const char *>(&s) + offset, sizeof r);
        return r;
    }

    HFONT font = 0;
    HGLOBAL source = 0;
    SCRTEXT settings{};
};

TEST_F(TextStatus, PreparationTurnsCarriageReturnsIntoSpacesAndDropsOtherControls) {
    // The carriage return becomes a space, the line feed and tab vanish, and the byte above 0x7F
    // survives. Layouts 2 and 3 also gain two trailing spaces, while 4 and 5 keep the text
    // untouched.
    const std::string text = "Ab\r\ncd\tef\xE9";
    struct Case {
        LONG layout;
        std::string want;
    } cases[] = {{0, "Ab cdef\xE9"},   {1, "Ab cdef\xE9"}, {2, "Ab cdef\xE9  "},
                 {3, "Ab cdef\xE9  "}, {4, text},          {5, text}};
    for (const Case &c : cases) {
        StartText(text, c.layout, 0, 120, 40);
        EXPECT_EQ(Prepared(), c.want) << "layout " << c.layout;
        EXPECT_EQ(+status.bits, 8);
    }
}

TEST_F(TextStatus, ATextWithoutTerminatorEndsAtTheEndOfItsMemory) {
    StartText("Hello", 0, 0, 0, 0, 0, false);
    // Prepared reads up to a zero byte, so a match also needs the prepared text to be terminated
    // though its source was not.
    EXPECT_EQ(Prepared(), "Hello");
}

TEST_F(TextStatus, BoxesAndFirstScrollOffsetByLayout) {
    SIZE line = Extent("Hello there");
    // With the two spaces that preparation appends for the scrolling layouts.
    SIZE scrolling = Extent("Hello there  ");
    ASSERT_GT(line.cx, 0);
    StartText("Hello there", 0);
    RECT t = Rect(status, offsetof(STATUS, textrect)), f = Rect(status, offsetof(STATUS, framerect));
    EXPECT_EQ(t.right, line.cx);
    EXPECT_EQ(t.bottom, line.cy);
    EXPECT_EQ(f.right, line.cx);
    StartText("Hello there", 2);
    t = Rect(status, offsetof(STATUS, textrect));
    EXPECT_EQ(t.right, scrolling.cx);
    EXPECT_EQ(+status.scroll, scrolling.cy) << "the first pass starts offset by the line's height";
    for (LONG layout : {1L, 3L}) {
        StartText("Hello there", layout);
        f = Rect(status, offsetof(STATUS, framerect));
        EXPECT_EQ(f.right, screen_width);
        EXPECT_EQ(f.bottom, line.cy);
        EXPECT_EQ(+status.scroll, screen_width);
    }
    // Layout 4 takes both box sizes as given; layout 5, below, takes only the width and gets its
    // height from the wrapped lines.
    StartText("Hello there", 4, 1, 90, 33);
    t = Rect(status, offsetof(STATUS, textrect));
    EXPECT_EQ(t.right, 90);
    EXPECT_EQ(t.bottom, 33);
    StartText("one two three four five six seven eight nine ten", 5, 0, 60);
    t = Rect(status, offsetof(STATUS, textrect));
    EXPECT_EQ(t.right, 60);
    EXPECT_GT(t.bottom, 2 * line.cy) << "the wrapped text's height";
    f = Rect(status, offsetof(STATUS, framerect));
    EXPECT_EQ(f.bottom, t.bottom);
}

TEST_F(TextStatus, LayoutTwoScrollsFourPixelsATickAndRestartsAtItsWidth) {
    StartText("Scroll", 2);
    LONG width = Rect(status, offsetof(STATUS, textrect)).right, first = status.scroll;
    int ticks = 0;
    while (cycles_ended == 0 && ticks < 1000) TextTick(settings), ++ticks;
    // The pass ends on the tick where the offset falls below minus the text width.
    EXPECT_EQ(ticks, (first + width) / 4 + 1);
    // Later passes start a full text width out, not at the line height used by the first. With a
    // height of 16 and a width of 60, the first pass takes 76 / 4 + 1 = 20 ticks, as tick 19 only
    // reaches -60; the next takes 120 / 4 + 1 = 31.
    EXPECT_EQ(+status.scroll, width);
    EXPECT_EQ(+status.running, NOCYCLE);
    ticks = 0;
    while (cycles_ended == 1 && ticks < 1000) TextTick(settings), ++ticks;
    EXPECT_EQ(ticks, (2 * width) / 4 + 1);
}

TEST_F(TextStatus, LayoutThreeRestartsAtTheScreenWidthOrAWiderLine) {
    StartText("Short", 3);
    while (cycles_ended == 0) TextTick(settings);
    EXPECT_EQ(+status.scroll, screen_width);
    // Eighty wide letters exceed the 200-pixel screen, so the restart offset must come from the
    // line.
    StartText(std::string(80, 'W'), 3);
    LONG width = Rect(status, offsetof(STATUS, textrect)).right;
    ASSERT_GT(width, screen_width);
    while (cycles_ended == 0) TextTick(settings);
    EXPECT_EQ(+status.scroll, width);
}

TEST_F(TextStatus, FixedLayoutsDrawOnceInsideTheirFrame) {
    StartText("Hi", 0, 0, 0, 0, 3);
    TextTick(settings);
    EXPECT_EQ(+status.textdone, 1);
    EXPECT_EQ(+status.framedone, 1);
    RECT t = Rect(status, offsetof(STATUS, textrect));
    // The frame, widened by the margin, is filled with the text's background colour.
    const std::uint32_t back = 0xC80000;
    const auto &screen = platform::TheScreen();
    // Takes screen coordinates, not the item's own. Pixels are 0x00RRGGBB, so RGB(200, 0, 0) reads
    // as 0xC80000.
    auto at = [&](int x, int y) { return screen.Pixels()[y * screen_width + x]; };
    EXPECT_EQ(at(10 - 3, 10 - 3), back);
    // Right and bottom are exclusive: with a margin of 3, the last filled pixel lies 2 past them.
    // On the left, x = 7 is filled and x = 6 is not.
    EXPECT_EQ(at(10 + t.right + 2, 10 + t.bottom + 2), back);
    EXPECT_EQ(at(10 - 4, 10), kBackgroundPixel);
    bool ink = false;
    for (int y = 10; y < 10 + t.bottom; ++y)
        for (int x = 10; x < 10 + t.right; ++x) ink |= at(x, y) != back;
    EXPECT_TRUE(ink) << "the text was drawn";
    // Wiping the screen makes a second drawing visible; the done flags must hold it back.
    ClearScreen();
    TextTick(settings);
    EXPECT_EQ(at(10, 10), kBackgroundPixel) << "drawn once only";
}

TEST_F(TextStatus, NoOwnBackgroundUsesTheSaverBackground) {
    StartText("Hi", 0, 0, 0, 0, 3);
    // Red under the item shows that the saver's background is really painted, not just left
    // showing through.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, screen_width, screen_height};
    FillRect(hdc, &all, red);
    DeleteObject(red);
    settings.flags = SCRTEXT_NOBACKGROUND;
    TextTick(settings);
    const auto &screen = platform::TheScreen();
    EXPECT_EQ(screen.Pixels()[(10 - 3) * screen_width + 10 - 3], kBackgroundPixel);
}

TEST_F(TextStatus, LayoutOneJustifiesWithinTheScreenWidth) {
    for (LONG justify : {0L, 1L, 2L}) {
        ClearScreen();
        StartText("Mid", 1, justify);
        settings.backcolour = RGB(0, 0, 0x40);  // as the screen, so only the ink shows
        TextTick(settings);
        // Bounds of the ink. They start inverted, so if nothing is drawn `right` stays -1 and the
        // assertion below stops the test.
        int left = screen_width, right = -1;
        const auto &screen = platform::TheScreen();
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                if (screen.Pixels()[y * screen_width + x] != kBackgroundPixel)
                    left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, 0) << justify;
        // Ink need not fill its box, so the limits are loose. For a width of 30: left-justified
        // ink starts before 30, centred ink has its middle within 17 of 100, and right-justified
        // ink starts at 169 or later.
        LONG w = Rect(status, offsetof(STATUS, textrect)).right;
        if (justify == 0) {
            EXPECT_LT(left, w);
        } else if (justify == 1) {
            EXPECT_NEAR((left + right) / 2, screen_width / 2, w / 2 + 2);
        } else {
            EXPECT_GE(left, screen_width - w - 1);
        }
    }
}

}  // namespace
}  // namespace vexa::showtest
