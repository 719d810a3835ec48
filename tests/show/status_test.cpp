// The picture item's STATUS: initialisation, phases, the tick through the effect table.
#include <cstring>

#include "show/effect_bench.h"

namespace vexa::showtest {
namespace {

using StatusTest = EffectBench;

TEST_F(StatusTest, ChangePhaseCyclesAndLoadsTheCountdownOnEnteringWait) {
    STATUS s{};
    s.waitseconds = 7;
    const WORD expected[] = {PHASE_APPEAR, PHASE_WAIT, PHASE_DISAPPEAR, PHASE_SETUP};
    for (WORD want : expected) {
        ChangePhase(&s);
        EXPECT_EQ(s.phase, want);
        EXPECT_EQ(+s.countdown, want == PHASE_APPEAR ? 0 : 7) << "phase " << want;
    }
    s.phase = 9;
    ChangePhase(&s);
    EXPECT_EQ(s.phase, PHASE_SETUP);
}

TEST_F(StatusTest, InitImageStatusReadsThePictureAndFailsWithoutOne) {
    HGLOBAL pic = CreateDib(5, 3, nullptr, 8);
    STATUS s;
    std::memset(&s, 0x5A, sizeof s);
    ASSERT_EQ(InitImageStatus(&s, pic, 2, 9, 40, 3, brush), 1);
    EXPECT_EQ(+s.himage, pic);
    EXPECT_EQ(+s.width, 5);
    EXPECT_EQ(+s.height, 3);
    EXPECT_EQ(+s.bits, 8);
    EXPECT_EQ(+s.running, NOCYCLE);
    EXPECT_EQ(+s.appeareffect, 2);
    EXPECT_EQ(+s.disappeareffect, 9);
    EXPECT_EQ(+s.waitseconds, 3);
    EXPECT_EQ(+s.hbackbrush, brush);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(+s.hbitmap, 0u);
    EXPECT_EQ(+s.cells, nullptr);
    EXPECT_EQ(GetImage(hwnd, &s), 1);
    GlobalFree(pic);

    EXPECT_EQ(InitImageStatus(&s, 0, 0, 0, 0, 0, brush), 0);
    EXPECT_EQ(GetImage(hwnd, &s), 0);
}

TEST_F(StatusTest, WaitZeroGoesFromAppearThroughWaitToDisappearOnTheNextTick) {
    StartPicture(10, 6, 0, 0, 0);
    Tick();  // setup
    EXPECT_EQ(status.phase, PHASE_APPEAR);
    EXPECT_EQ(+status.running, 0);
    Tick();  // None appears at once
    EXPECT_TRUE(PictureInPlace(10, 6));
    EXPECT_EQ(status.phase, PHASE_WAIT);
    Tick();
    EXPECT_EQ(status.phase, PHASE_DISAPPEAR);
    Tick();  // disappear and close, end of cycle
    EXPECT_EQ(status.phase, PHASE_SETUP);
    EXPECT_EQ(cycles_ended, 1);
    EXPECT_EQ(ScreenAt(0, 0), kBackgroundPixel);
    EXPECT_EQ(+status.hbitmap, 0u);
    // The next tick starts another cycle from the same picture.
    Tick();
    EXPECT_EQ(status.phase, PHASE_APPEAR);
    EXPECT_NE(+status.hbitmap, 0u);
}

TEST_F(StatusTest, WaitLastsUntilTheShowLoopHasCountedItDown) {
    StartPicture(10, 6, 0, 0, 2);
    Tick();
    Tick();
    ASSERT_EQ(status.phase, PHASE_WAIT);
    EXPECT_EQ(+status.countdown, 2);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(status.phase, PHASE_WAIT);
    Second();
    Tick();
    EXPECT_EQ(status.phase, PHASE_WAIT);
    Second();
    Tick();
    EXPECT_EQ(status.phase, PHASE_DISAPPEAR);
}

TEST_F(StatusTest, AnEffectIndexOutsideTheTableDrawsNothingAndNeverEnds) {
    for (LONG bad : {12, -1}) {
        ClearScreen();
        StartPicture(10, 6, bad, 0, 0);
        Frame before = Capture();
        for (int i = 0; i < 50; ++i) Tick();
        EXPECT_EQ(Capture(), before) << bad;
        EXPECT_EQ(cycles_ended, 0);
        EXPECT_EQ(+status.running, NOCYCLE);
        EXPECT_EQ(status.phase, PHASE_SETUP);
        StartPicture(10, 6, 0, bad, 0);
        for (int i = 0; i < 50; ++i) Tick();
        EXPECT_EQ(Capture(), before) << bad;
        EXPECT_EQ(cycles_ended, 0);
    }
}

TEST_F(StatusTest, DifferingEffectsRunSetupAppearOfTheFirstAndDisappearOfTheSecond) {
    // No Clear brings it on, None takes it off: None's disappear erases the size None's own last
    // setup remembered, nothing before any.
    StartPicture(10, 6, 3, 0, 0);
    while (cycles_ended == 0) Tick();
    EXPECT_TRUE(PictureInPlace(10, 6)) << "None erased without a setup of its own";
    // After one cycle with None's own setup, the remembered size is erased.
    StartPicture(4, 3, 0, 0, 0);
    while (cycles_ended == 0) Tick();
    StartPicture(10, 6, 3, 0, 0);
    while (cycles_ended == 0) Tick();
    EXPECT_EQ(ScreenAt(0, 0), kBackgroundPixel);
    EXPECT_EQ(ScreenAt(3, 2), kBackgroundPixel);
    EXPECT_TRUE(Shows(4, 0, 4, 0));
    EXPECT_TRUE(Shows(0, 3, 0, 3));
}

TEST_F(StatusTest, NoClearLeavesThePictureOnTheScreen) {
    StartPicture(9, 7, 8, 3, 0);
    int ticks = 0;
    while (cycles_ended == 0 && ticks++ < 100) Tick();
    EXPECT_EQ(cycles_ended, 1);
    EXPECT_TRUE(PictureInPlace(9, 7));
}

TEST_F(StatusTest, ASetupThatFailsEndsTheCycleAtOnceWithoutDrawing) {
    // Chaos and Order does not show a picture 8 pixels high.
    StartPicture(30, 8, 1, 1, 0);
    Frame before = Capture();
    Tick();
    EXPECT_EQ(cycles_ended, 1);
    EXPECT_EQ(+status.running, NOCYCLE);
    EXPECT_EQ(Capture(), before);
    EXPECT_EQ(+status.hbitmap, 0u);
}

TEST_F(StatusTest, APictureThatCannotBeLockedFailsTheSetup) {
    StartPicture(10, 6, 11, 11, 0);
    HGLOBAL broken = GlobalAlloc(GHND, 8);  // too short to be a DIB
    status.himage = broken;
    Tick();
    EXPECT_EQ(cycles_ended, 1);
    EXPECT_EQ(ScreenAt(0, 0), kBackgroundPixel);
    status.himage = picture;
    GlobalFree(broken);
}

TEST_F(StatusTest, DestroyStatusReleasesWhatTheRecordOwnsAndIsHarmlessTwice) {
    StartPicture(30, 20, 8, 8, 0);
    Tick();
    ASSERT_NE(+status.hbitmap, 0u);
    ASSERT_NE(+status.cells, nullptr);
    EXPECT_EQ(DestroyStatus(&status), 1);
    EXPECT_EQ(+status.hbitmap, 0u);
    EXPECT_EQ(+status.cells, nullptr);
    EXPECT_EQ(+status.cellorder, nullptr);
    EXPECT_EQ(+status.himage, picture) << "the picture belongs to the show loop";
    EXPECT_EQ(DestroyStatus(&status), 1);
}

TEST_F(StatusTest, ACycleCutShortStartsOverAtTheNextSetup) {
    // Wipe in from Right cut short in its appear: the next item's setup starts from 0.
    StartPicture(30, 6, 11, 11, 0);
    Tick();
    Tick();
    DestroyStatus(&status);
    ClearScreen();
    StartPicture(30, 6, 11, 11, 0);
    Tick();
    Tick();
    // Six columns came in from the right edge: picture columns 0..5 at 24..29.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Shows(24 + i, 2, i, 2)) << i;
    EXPECT_EQ(ScreenAt(23, 2), kBackgroundPixel);
}

}  // namespace
}  // namespace vexa::showtest

namespace vexa::showtest {
namespace {

class PaletteDisplay : public EffectBench {
protected:
    void SetUp() override {
        platform::Options options;
        options.screen_width = 64;
        options.screen_height = 48;
        options.bits = 8;
        options.timer_resolution_ms = 1;
        StartWith(options);
    }
};

TEST_F(PaletteDisplay, ThePicturesOwnPaletteIsRealisedForEveryTick) {
    // An 8-bit picture whose colours are not among the static ones: they show exactly only when
    // the record's palette is realised while the effect draws.
    BYTE palette[768] = {};
    for (int i = 0; i < 256; ++i) palette[3 * i] = 11, palette[3 * i + 1] = (BYTE)(i * 3), palette[3 * i + 2] = 77;
    HGLOBAL pic = CreateDib(12, 10, palette, 8);
    auto *dib = static_cast<BITMAPINFOHEADER *>(GlobalLock(pic));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) PutDibPixel(dib, x, y, (x + y * 12) % 80);
    GlobalUnlock(pic);
    ASSERT_EQ(InitImageStatus(&status, pic, 11, 11, 40, 0, brush), 1);
    EXPECT_EQ(+status.bits, 8);
    while (status.phase != PHASE_WAIT) Tick();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            int i = (x + y * 12) % 80;
            EXPECT_EQ(ScreenAt(x, y), static_cast<std::uint32_t>(0x0B004D | (i * 3) << 8)) << x << "," << y;
        }
    DestroyStatus(&status);
    GlobalFree(pic);
}

}  // namespace
}  // namespace vexa::showtest
