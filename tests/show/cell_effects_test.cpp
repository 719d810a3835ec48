// The cell effects' edge cases: Tile, Chaos and Order, Sandstorm and Plummet.
#include "show/effect_bench.h"

namespace vexa::showtest {
namespace {

using CellEffects = EffectBench;

// Twenty by ten needs 3 columns and 2 rows of 8-pixel cells, six in all, which fits in one tick's
// share of sixteen. The first tick sets up, the second draws, and a third is needed before the
// phase moves on to the wait.
TEST_F(CellEffects, TileOnTwentyByTenDrawsAllSixCellsAtOnceAndErasesWholeCells) {
    StartPicture(20, 10, 8, 8, 0);
    Tick();
    EXPECT_EQ(status.phase, PHASE_APPEAR);
    Tick();
    EXPECT_TRUE(PictureInPlace(20, 10));
    EXPECT_EQ(status.phase, PHASE_APPEAR) << "the appear completes on the tick after the last cells";
    Tick();
    EXPECT_EQ(status.phase, PHASE_WAIT);
    // The unary plus hands gtest the pointer's value, so its reference binds to a temporary and
    // not to the field itself.
    EXPECT_EQ(+status.cells, nullptr);
    // Paint around the picture; the disappear erases full 8 by 8 cells, 4 columns and 6 rows past it.
    HBRUSH marker = CreateSolidBrush(RGB(255, 255, 0));
    // The marker reaches past the 24 by 16 pixels that the six cells cover, so both the erased
    // surplus and the untouched rest can be seen.
    RECT around{origin_x, origin_y, origin_x + 30, origin_y + 20};
    RECT inside{origin_x, origin_y, origin_x + 20, origin_y + 10};
    FillRect(hdc, &around, marker);
    DeleteObject(marker);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, status.hbitmap);
    // The marker also covered the picture, so it is drawn again from the effect's own bitmap,
    // which is then deselected to leave it free for the disappear.
    BitBlt(hdc, inside.left, inside.top, 20, 10, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    Tick();  // wait
    Tick();  // all six cells go at once
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            bool erased = x < 24 && y < 16;
            EXPECT_EQ(ScreenAt(x, y) == kBackgroundPixel, erased) << x << "," << y;
        }
    Tick();
    EXPECT_EQ(cycles_ended, 1);
}

TEST_F(CellEffects, TileDrawsSixteenCellsPerTick) {
    StartPicture(40, 32, 8, 8, 0);  // 5 by 4 = 20 cells
    Tick();
    Tick();
    int drawn = 0;
    // One sample at each cell's top-left corner is enough, as a cell is drawn whole. Sixteen of
    // the 20 come on the first drawing tick and the other four on the next.
    for (int cy = 0; cy < 32; cy += 8)
        for (int cx = 0; cx < 40; cx += 8) drawn += Shows(cx, cy, cx, cy) ? 1 : 0;
    EXPECT_EQ(drawn, 16);
    Tick();
    EXPECT_TRUE(PictureInPlace(40, 32));
}

// The failure shows on the setup tick itself: the cycle ends at once and nothing reaches the
// screen.
TEST_F(CellEffects, ChaosAndOrderOnAPictureEightHighFails) {
    StartPicture(40, 8, 1, 1, 0);
    Tick();
    EXPECT_EQ(cycles_ended, 1);
    EXPECT_EQ(ScreenAt(0, 0), kBackgroundPixel);
}

// Neither 37 nor 23 is a multiple of 8, so partial cells at the right and bottom must also find
// their place. The order list exists after setup and is gone once the appear ends.
TEST_F(CellEffects, ChaosAndOrderSortsIntoPlace) {
    StartPicture(37, 23, 1, 1, 0);
    Tick();
    ASSERT_NE(+status.cellorder, nullptr);
    int ticks = TicksWhilePhase(PHASE_APPEAR);
    ASSERT_GT(ticks, 1);
    EXPECT_EQ(+status.cellorder, nullptr);
    EXPECT_TRUE(PictureInPlace(37, 23));
}

// Whether every C by C block of the picture area on screen is one translated cell of the
// picture, decoded from the bench pattern (background pixels, where a partial cell at the
// picture's edge was copied, are skipped).
bool BlocksAreCells(EffectBench *bench, int width, int height, int side) {
    for (int by = 0; by + side <= height; by += side)
        for (int bx = 0; bx + side <= width; bx += side) {
            // The block's top-left pixel fixes the offset that its other pixels must share. If the
            // block at (16, 0) shows the cell from (48, 32), the offset is (32, 32), and the pixel
            // at (17, 3) must decode to (49, 35). Decoding keeps only 8 bits, but sides of 8 and
            // 16 divide 256, so a cell aligned to its side never straddles the wrap.
            std::uint32_t first = bench->ScreenAt(bx, by);
            int sx = PatternX(first) - bx, sy = PatternY(first) - by;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    std::uint32_t p = bench->ScreenAt(bx + x, by + y);
                    if (p == kBackgroundPixel) continue;
                    if (PatternX(p) - (bx + x) != sx || PatternY(p) - (by + y) != sy) return false;
                }
        }
    return true;
}

class ChaosCellSize : public EffectBench {
protected:
    // These pictures are up to 258 pixels high, and ScreenAt does no bounds check, so the screen
    // has to be larger than the default 64 by 48.
    void SetUp() override { StartPlatform(300, 300); }
};

TEST_F(ChaosCellSize, SixteenPixelCellsFromSixtyFiveThousandFiveHundredThirtyFivePixels) {
    // 255 x 257 = 65535: 16-pixel cells. 254 x 258 = 65532: 8-pixel cells.
    StartPicture(255, 257, 1, 1, 0, 0, 0);
    Tick();
    Tick();
    // 240 is the largest multiple of 16 within both pictures' sides, so only whole blocks are
    // compared.
    EXPECT_TRUE(BlocksAreCells(this, 240, 240, 16));
    ClearScreen();
    StartPicture(254, 258, 1, 1, 0, 0, 0);
    Tick();
    Tick();
    EXPECT_TRUE(BlocksAreCells(this, 240, 240, 8));
    // Cells of 16 would pass the check for 8 as well, since each splits into four blocks with one
    // offset. Only this failure shows that the cells are really smaller.
    EXPECT_FALSE(BlocksAreCells(this, 240, 240, 16));
}

TEST_F(CellEffects, SandstormTakesCeilOfPixelsOver1024TicksToAppear) {
    for (auto [w, h] : {std::pair{50, 41}, std::pair{32, 32}, std::pair{3, 2}}) {
        StartPicture(w, h, 7, 7, 0);
        Tick();
        // Rounds up: 50 by 41 is 2050 pixels and takes 3 ticks, 32 by 32 is exactly 1024 and takes
        // 1, and 3 by 2 also takes 1. Unlike Tile, the tick that draws the last pixels also ends
        // the phase.
        int expected = (w * h + 1023) / 1024;
        EXPECT_EQ(TicksWhilePhase(PHASE_APPEAR), expected) << w << "x" << h;
        EXPECT_TRUE(PictureInPlace(w, h));
        EXPECT_EQ(TicksWhilePhase(PHASE_WAIT), 1);
        int out = 0;
        while (cycles_ended == 0) Tick(), ++out;
        EXPECT_EQ(out, expected);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(ScreenAt(x, y), kBackgroundPixel) << x << "," << y;
    }
}

// Strips are 16 columns wide, so the second one carries column 16 of the picture together with 15
// columns of whatever lies to its right.
TEST_F(CellEffects, PlummetOnSeventeenWideMovesASecondStripOverColumnsSixteenToThirtyOne) {
    StartPicture(17, 10, 4, 4, 0);
    // A marker that differs row by row right of the picture, to see which columns the strips move.
    for (int y = 0; y < 10; ++y)
        for (int x = 17; x < 34; ++x) SetPixel(hdc, origin_x + x, origin_y + y, RGB(200, y * 20, 0));
    Tick();
    int ticks = TicksWhilePhase(PHASE_APPEAR);
    EXPECT_EQ(ticks, 3) << "two strips of one tick each, then the completing tick";
    EXPECT_TRUE(PictureInPlace(17, 10));
    for (int y = 1; y < 10; ++y) {
        // Green is 20 times the row, so row 3 holds 0xC83C00 and a vertical shift of the strip
        // changes the value found there.
        EXPECT_NE(ScreenAt(31, y), static_cast<std::uint32_t>(0xC80000 | (y * 20) << 8))
            << "column 31 moved, row " << y;
        EXPECT_EQ(ScreenAt(32, y), static_cast<std::uint32_t>(0xC80000 | (y * 20) << 8))
            << "column 32 untouched, row " << y;
    }
}

// With 17 rows, 17 - 1 is a multiple of 16: screen row y ends up showing picture row y + 1, and
// row 16 stays background.
TEST_F(CellEffects, PlummetLandsOneRowHighWhenHeightLessOneIsAMultipleOfSixteen) {
    StartPicture(16, 17, 4, 4, 0);
    Tick();
    EXPECT_EQ(TicksWhilePhase(PHASE_APPEAR), 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_TRUE(Shows(x, y, x, y + 1)) << x << "," << y;
    for (int x = 0; x < 16; ++x) EXPECT_EQ(ScreenAt(x, 16), kBackgroundPixel);

    for (int h : {18, 16, 34}) {
        // Pattern colours depend only on position, so pixels left by the previous picture would
        // pass as correctly placed ones.
        ClearScreen();
        StartPicture(16, h, 4, 4, 0);
        Tick();
        TicksWhilePhase(PHASE_APPEAR);
        EXPECT_TRUE(PictureInPlace(16, h)) << h;
    }
}

// The appear is always effect 1, so each disappear starts without a cell list from its own kind
// and still has to clear the whole picture.
TEST_F(CellEffects, DisappearAfterAnotherEffectBuildsItsOwnList) {
    for (LONG out : {4L, 7L, 8L}) {
        ClearScreen();
        StartPicture(30, 20, 1, out, 0);  // Chaos and Order keeps no `cells`
        // The limit turns a cycle that never ends into a failed assertion instead of a hang.
        int guard = 0;
        while (cycles_ended == 0 && guard++ < 1000) Tick();
        ASSERT_EQ(cycles_ended, 1) << out;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(ScreenAt(x, y), kBackgroundPixel) << out << ": " << x << "," << y;
    }
}

}  // namespace
}  // namespace vexa::showtest
