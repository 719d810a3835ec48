// The effect table, the line effects' edge cases and Random Effect's picking rules.
#include <cstring>
#include <set>

#include "show/effect_bench.h"

namespace vexa::showtest {
namespace {

using LineEffects = EffectBench;

TEST(EffectTable, NamesAndRandomFlagsInFileOrder) {
    struct Row {
        const char *name;
        int in, out;
    };
    const Row rows[MAXEFFECT] = {{"None", 0, 0},           {"Chaos and Order", 1, 0},   {"Horizontal Split", 1, 1},
                                 {"No Clear", 0, 0},       {"Plummet", 1, 1},           {"Quadrants", 1, 0},
                                 {"Random Effect", 0, 0},  {"Sandstorm", 1, 1},         {"Tile", 1, 1},
                                 {"Vertical Split", 1, 1}, {"Wipe in from Left", 1, 1}, {"Wipe in from Right", 1, 1}};
    for (int i = 0; i < MAXEFFECT; ++i) {
        EXPECT_STREQ(effect[i].name, rows[i].name) << i;
        EXPECT_EQ(effect[i].randomappear, rows[i].in) << i;
        EXPECT_EQ(effect[i].randomdisappear, rows[i].out) << i;
    }
    EXPECT_EQ(effect[11].setup, &SetupWright);
    EXPECT_EQ(effect[1].appear, &AppearScramble);
}

TEST_F(LineEffects, WipeFromRightOnePixelWideCompletesInTheFirstTick) {
    StartPicture(1, 9, 11, 11, 0);
    Tick();
    EXPECT_EQ(TicksWhilePhase(PHASE_APPEAR), 1);
    EXPECT_TRUE(PictureInPlace(1, 9));
}

TEST_F(LineEffects, WipeFromRightMovesSixColumnsPerTick) {
    StartPicture(20, 5, 11, 11, 0);
    Tick();
    Tick();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Shows(14 + i, 1, i, 1)) << i;
    EXPECT_EQ(ScreenAt(13, 1), kBackgroundPixel);
    Tick();
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(Shows(8 + i, 1, i, 1)) << i;
    // 20 columns: p reaches W - 1 = 19 on the fourth appear tick, which draws the whole picture.
    EXPECT_EQ(TicksWhilePhase(PHASE_APPEAR), 2);
    EXPECT_TRUE(PictureInPlace(20, 5));
}

TEST_F(LineEffects, WipeFromLeftRunsOneColumnRightOfItsPlaceAndTouchesColumnW) {
    StartPicture(20, 5, 10, 10, 0);
    Tick();
    Tick();
    EXPECT_EQ(ScreenAt(0, 2), kBackgroundPixel);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Shows(1 + i, 2, 14 + i, 2)) << i;
    while (status.phase == PHASE_APPEAR) Tick();
    EXPECT_TRUE(PictureInPlace(20, 5));
    // Column W (in the border the show loop saves) is erased by the disappear.
    HBRUSH marker = CreateSolidBrush(RGB(255, 255, 0));
    RECT column{origin_x + 20, origin_y, origin_x + 21, origin_y + 5};
    FillRect(hdc, &column, marker);
    DeleteObject(marker);
    Tick();  // wait
    while (cycles_ended == 0) Tick();
    for (int y = 0; y < 5; ++y)
        for (int x = -1; x <= 20; ++x) EXPECT_EQ(ScreenAt(x, y), kBackgroundPixel) << x << "," << y;
}

TEST_F(LineEffects, DifferentWipesInAndOutLeaveNothingBehind) {
    StartPicture(21, 7, 10, 11, 0);
    while (cycles_ended == 0) Tick();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 21; ++x) EXPECT_EQ(ScreenAt(x, y), kBackgroundPixel) << x << "," << y;
}

TEST_F(LineEffects, QuadrantsLeavesABlankBitmapForAnotherDisappearEffect) {
    StartPicture(20, 12, 5, 11, 0);
    Tick();
    HBITMAP original = status.hbitmap;
    while (status.phase == PHASE_APPEAR) Tick();
    EXPECT_TRUE(PictureInPlace(20, 12));
    Tick();  // the wait swaps the bitmap
    ASSERT_EQ(status.phase, PHASE_DISAPPEAR);
    EXPECT_NE(+status.hbitmap, original);
    BITMAP bm{};
    ASSERT_NE(GetObjectA(+status.hbitmap, sizeof bm, &bm), 0);
    // S = 10, dx = 1, dy = 0.6: W/2 + 1 by H/2 + 0.
    EXPECT_EQ(bm.bmWidth, 11);
    EXPECT_EQ(bm.bmHeight, 6);
}

TEST_F(LineEffects, QuadrantsWithoutStepsDrawsTheWholePictureAtOnce) {
    StartPicture(1, 1, 5, 5, 0);
    Tick();
    EXPECT_EQ(TicksWhilePhase(PHASE_APPEAR), 1);
    EXPECT_TRUE(PictureInPlace(1, 1));
    while (cycles_ended == 0) Tick();
    EXPECT_EQ(ScreenAt(0, 0), kBackgroundPixel);
}

TEST_F(LineEffects, SplitsCompleteAndClearTheirArea) {
    for (LONG index : {2L, 9L}) {
        ClearScreen();
        StartPicture(15, 12, index, index, 0);
        Tick();
        int appear = TicksWhilePhase(PHASE_APPEAR);
        // Horizontal Split: 6 columns a tick up to W - 1 = 14; Vertical Split: 5 rows up to H - 1 = 11.
        EXPECT_EQ(appear, 3) << index;
        EXPECT_TRUE(PictureInPlace(15, 12)) << index;
        while (cycles_ended == 0) Tick();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 15; ++x) EXPECT_EQ(ScreenAt(x, y), kBackgroundPixel) << index << ": " << x << "," << y;
    }
}

TEST_F(LineEffects, VerticalSplitLeavesTheRightBandsLastRowWhenHeightLessOneIsAMultipleOfFive) {
    // H - 1 = 10: the disappear completes at p = 10 without the step that would erase row 0 of
    // the right band, which still shows the picture's last row (there is no final erase).
    StartPicture(15, 11, 9, 9, 0);
    while (cycles_ended == 0) Tick();
    for (int x = 0; x < 15; ++x) {
        EXPECT_EQ(ScreenAt(x, 0) == kBackgroundPixel, x < 7) << x;
        for (int y = 1; y < 11; ++y) EXPECT_EQ(ScreenAt(x, y), kBackgroundPixel) << x << "," << y;
    }
    for (int x = 7; x < 15; ++x) EXPECT_TRUE(Shows(x, 0, x, 10)) << x;
}

TEST_F(LineEffects, RandomEffectPicksByTheTableAndNeverTheSameTwiceInARow) {
    StartPicture(12, 10, 6, 6, 0);
    std::set<LONG> appeared, disappeared;
    LONG last = CurrentRandomEffect();
    for (int cycle = 0; cycle < 120; ++cycle) {
        Tick();  // setup picks the appear effect
        LONG in = CurrentRandomEffect();
        EXPECT_NE(in, last);
        EXPECT_TRUE(effect[in].randomappear) << in;
        appeared.insert(in);
        while (status.phase == PHASE_APPEAR) Tick();
        Tick();  // the completed wait picks the disappear effect
        LONG out = CurrentRandomEffect();
        EXPECT_NE(out, in);
        EXPECT_TRUE(effect[out].randomdisappear) << out;
        disappeared.insert(out);
        int guard = 0;
        while (cycles_ended == cycle && guard++ < 10000) Tick();
        ASSERT_EQ(cycles_ended, cycle + 1);
        last = out;
    }
    EXPECT_EQ(appeared, (std::set<LONG>{1, 2, 4, 5, 7, 8, 9, 10, 11}));
    EXPECT_EQ(disappeared, (std::set<LONG>{2, 4, 7, 8, 9, 10, 11}));
}

TEST_F(LineEffects, RandomEffectRepeatsExactlyFromTheSameSeed) {
    // A run restarted on a fresh virtual clock with the same seed makes the same picks, the
    // cell effects' reseeding from the clock included.
    auto picks = [this] {
        StopPlatform();
        StartPlatform(64, 48);
        SeedRandom(99);
        std::vector<LONG> seen;
        StartPicture(12, 10, 6, 6, 0);
        for (int cycle = 0; cycle < 10; ++cycle) {
            Tick();
            seen.push_back(CurrentRandomEffect());
            while (cycles_ended == cycle) Tick();
        }
        return seen;
    };
    EXPECT_EQ(picks(), picks());
}

TEST_F(LineEffects, DisappearOnlyRandomUsesWhateverCurrentHolds) {
    // At program start `current` is None, so the picture is erased by None's disappear, which
    // erases nothing before any setup of None.
    StartPicture(10, 6, 11, 6, 0);
    while (cycles_ended == 0) Tick();
    EXPECT_TRUE(PictureInPlace(10, 6));
}

}  // namespace
}  // namespace vexa::showtest
