// Animation windows on the headless platform: placement, one window a block, frame timing and
// loop limits, closing by mask, composing (transparency, restoring the previous rectangle),
// the background put back, input passed to the saver window, and strangers' data refused.
#include "anim/anim_fixture.h"

namespace animtest {
namespace {

// The colours cycle through table entries 1, 2 and 3 (red, green, blue), and each frame covers the
// whole animation.
Bytes Solid(LONG w, LONG h, LONG frames, LONG looplimit = 0, LONG delay = 100) {
    std::vector<FrameSpec> framelist;
    for (LONG i = 0; i < frames; i++) framelist.push_back({SolidDib(w, h, 8, 1 + i % 3), 0, delay});
    return MakeAnimationData(w, h, looplimit, framelist);
}

struct Placement {
    LONG anchor, xo, yo;
    LONG x, y;
};

TEST_F(AnimTest, WindowsArePlacedByAnchorAndOffsets) {
    // On the 640 x 480 parent a 100 x 60 window at anchor 4 lands at 640 - 100 - 2 = 538 and 480 -
    // 60 - 2 = 418, two pixels short of the corner. Anchors 1, 2 and 3 use the other corners,
    // without that gap at the left and top. Anchor 0 centres: 540 / 2 = 270 and 420 / 2 = 210; the
    // unknown anchor 9 does the same. Offsets are added last, so -3 at the left edge stays -3.
    const Placement cases[] = {
        {4, 0, 0, 538, 418}, {1, 10, 20, 10, 20},  {2, 5, 7, 543, 7},     {3, -3, 4, -3, 422},
        {0, 0, 0, 270, 210}, {9, 1, -1, 271, 209}, {4, 50, 50, 588, 468},  // no clamping to the screen
    };
    WORD serial = 1;
    for (const Placement &c : cases) {
        BLOCK block = MakeBlock(Solid(100, 60, 1), serial, SCRFLAG_VALID | 0x10000, c.anchor, c.xo, c.yo);
        ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1) << "anchor " << c.anchor;
        HWND child = GetDlgItem(parent, serial);
        ASSERT_NE(child, 0u);
        RECT r;
        GetWindowRect(child, &r);
        EXPECT_EQ(r.left, c.x) << "anchor " << c.anchor;
        EXPECT_EQ(r.top, c.y) << "anchor " << c.anchor;
        EXPECT_EQ(r.right - r.left, 100);
        EXPECT_EQ(r.bottom - r.top, 60);
        EXPECT_EQ(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
        // The earlier windows are still open, so each case needs a serial of its own for
        // AddAnimBlock to accept it and GetDlgItem to find the right child.
        ++serial;
    }
}

TEST_F(AnimTest, OneBlockPlaysInOneWindowAndCanStartAgainOnceClosed) {
    BLOCK block = MakeBlock(Solid(20, 20, 2), 7, SCRFLAG_VALID | 0x10000);
    EXPECT_EQ(IsAnimationRunning(parent, &block), 0);
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    EXPECT_EQ(IsAnimationRunning(parent, &block), 1);
    EXPECT_EQ(AddAnimBlock(parent, nullptr, &block), 0);
    int children = 0;
    // The comma expression counts the child and then yields TRUE, which keeps the enumeration
    // going.
    EnumChildWindows(
        parent, [](HWND, LPARAM n) -> BOOL { return ++*(int *)n, TRUE; }, (LPARAM)&children);
    EXPECT_EQ(children, 1);
    // Another block with another serial is another animation.
    BLOCK other = MakeBlock(Solid(20, 20, 2), 8, SCRFLAG_VALID | 0x10000);
    EXPECT_EQ(AddAnimBlock(parent, nullptr, &other), 1);
    DestroyAllAnimations(parent, 0x10000);
    EXPECT_EQ(IsAnimationRunning(parent, &block), 0);
    // The same BLOCK is used again, so closing an animation has to leave the block's own data in
    // place.
    EXPECT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
}

TEST_F(AnimTest, LoopLimitTwoWithThreeFramesClosesAfterSixFramesAndFreesEverything) {
    BLOCK block = MakeBlock(Solid(30, 20, 3, 2, 40), 3);
    // Counted after MakeBlock, so the block's own memory is part of the baseline and just what the
    // animation allocates can make a difference.
    std::size_t before = vexa::platform::LiveGlobalObjects();
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    // The handle is fetched while the window is open; once the animation has closed, GetDlgItem
    // could no longer find it.
    HWND child = GetDlgItem(parent, 3);
    // Two loops of three frames at 40 ms need about 240 ms, so 1000 ms leaves time for a seventh
    // tick to show up if the limit failed.
    RunFor(1000);
    EXPECT_EQ(counter.ticks.size(), 6u);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(IsAnimationRunning(parent, &block), 0);
    EXPECT_EQ(vexa::platform::LiveGlobalObjects(), before) << "the object of a closed animation is freed";
}

TEST_F(AnimTest, FramesKeepTheirDelaysAndDelayZeroIsOneMillisecond) {
    // A timer fires on the first tick of the timer clock (here 1 ms) after its period.
    std::vector<FrameSpec> framelist = {{SolidDib(10, 10, 8, 1), 0, 0},
                                    {SolidDib(10, 10, 8, 2), 0, 1},
                                    {SolidDib(10, 10, 8, 3), 0, 30},
                                    {SolidDib(10, 10, 8, 1), 0, -5}};
    // Loop limit 1 makes the four frames play once, which gives the four ticks checked below. The
    // interval checks cover the first three delays; the -5 of the last frame is covered by the
    // tick count alone.
    BLOCK block = MakeBlock(MakeAnimationData(10, 10, 1, framelist), 4);
    // Read before the window is made, so the first interval includes the set-up.
    DWORD start = GetTickCount();
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    RunFor(200);
    ASSERT_EQ(counter.ticks.size(), 4u);
    // The first frame comes one delay (0: 1 ms) after start; each frame then stays its own delay.
    DWORD first = counter.ticks[0] - start, zero = counter.ticks[1] - counter.ticks[0];
    DWORD one = counter.ticks[2] - counter.ticks[1], thirty = counter.ticks[3] - counter.ticks[2];
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, 2u);
    EXPECT_EQ(zero, one) << "delay 0 is shown as long as delay 1";
    EXPECT_GE(thirty, 30u);
    // The one millisecond above the delay allows for the timer clock's step.
    EXPECT_LE(thirty, 31u);
}

TEST_F(AnimTest, DestroyAllAnimationsClosesOnlyThoseSharingAMaskBit) {
    BLOCK clear = MakeBlock(Solid(10, 10, 1), 1, SCRFLAG_VALID | 0x10000);
    BLOCK head = MakeBlock(Solid(10, 10, 1), 2, SCRFLAG_VALID | 0x20000);
    BLOCK both = MakeBlock(Solid(10, 10, 1), 3, SCRFLAG_VALID | 0x30000);
    for (BLOCK *b : {&clear, &head, &both}) ASSERT_EQ(AddAnimBlock(parent, nullptr, b), 1);
    // An animation closes when its flags and the mask have a common bit: 0x30000 & 0x10000 is not
    // zero, 0x20000 & 0x10000 is. The mask leaves out SCRFLAG_VALID, which all three blocks carry;
    // tests that want everything closed pass that flag instead.
    DestroyAllAnimations(parent, 0x10000);
    EXPECT_EQ(IsAnimationRunning(parent, &clear), 0);
    EXPECT_EQ(IsAnimationRunning(parent, &head), 1);
    EXPECT_EQ(IsAnimationRunning(parent, &both), 0);
    DestroyAllAnimations(parent, 0x20000);
    EXPECT_EQ(IsAnimationRunning(parent, &head), 0);
}

// Two 10 x 10 frames in a 40 x 20 window moved to (100, 100): red at (0, 0), then blue at (20, 0).
TEST_F(AnimTest, RestoreFlagPutsTheBackgroundBackUnderThePreviousFrame) {
    // The same two frames play without and with the flag. It sits on the second frame, since it is
    // the frame about to be drawn that asks for the previous one to be cleared.
    for (DWORD restore : {0u, (DWORD)ANIMFRAME_RESTORE}) {
        Fill(RGB(0, 255, 0));
        std::vector<FrameSpec> framelist = {{SolidDib(10, 10, 8, 1), 0, 10, 0, 0, 0},
                                        {SolidDib(10, 10, 8, 3), restore, 10, 0, 20, 0}};
        // The serial includes the flag value, so the two passes differ; the GetDlgItem below must
        // use the same sum.
        BLOCK block = MakeBlock(MakeAnimationData(40, 20, 0, framelist), (WORD)(10 + restore), SCRFLAG_VALID);
        ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
        HWND child = GetDlgItem(parent, 10 + restore);
        ASSERT_NE(child, 0u);
        // Moved before the message loop runs, while the set-up is still waiting in the queue, so
        // the animation starts at its new place.
        SetWindowPos(child, 0, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The first pass left its ticks in the counter. The loop below then advances one virtual
        // millisecond at a time, and its limit of 100 steps keeps a missing tick from hanging the
        // test.
        counter.ticks.clear();
        // Stop after the second frame, before the window closes.
        for (int i = 0; i < 100 && counter.ticks.size() < 2; i++) RunFor(1);
        ASSERT_EQ(counter.ticks.size(), 2u);
        // With the window at (100, 100), x = 125 is column 25, inside the second frame (20 to 29);
        // x = 105 is column 5, inside the first; x = 135 is column 35, outside both.
        EXPECT_EQ(At(125, 105), 0x0000FFu) << "the second frame is drawn";
        EXPECT_EQ(At(105, 105), restore ? 0x00FF00u : 0xFF0000u) << "restore " << restore;
        EXPECT_EQ(At(135, 105), 0x00FF00u) << "the rest of the window shows the screen";
        // Destroyed directly, without DestroyAllAnimations, so putting the background back has to
        // be part of the window's own closing.
        DestroyWindow(child);
        EXPECT_EQ(At(105, 105), 0x00FF00u) << "closing puts the background back";
        EXPECT_EQ(At(125, 105), 0x00FF00u);
    }
}

// A 16384 x 16384 window placed at (-8000, -8000) over a 640 x 480 screen: only its part on the
// screen is composed, and frames straddling the screen's edge show their inside part there.
TEST_F(AnimTest, AWindowFarLargerThanTheScreenShowsWhatLiesOnIt) {
    Fill(RGB(0, 255, 0));
    // Window places less 8000 give screen places. The first frame covers -10 to 9 both ways, so
    // its last ten rows and columns show. The second covers 630 to 649 across and 470 to 489 down,
    // so its first ten show.
    std::vector<FrameSpec> framelist = {{SolidDib(20, 20, 8, 1), 0, 10, 0, 7990, 7990},
                                        {SolidDib(20, 20, 8, 3), ANIMFRAME_RESTORE, 10, 0, 8630, 8470}};
    BLOCK block = MakeBlock(MakeAnimationData(16384, 16384, 0, framelist), 40, SCRFLAG_VALID, 1, -8000, -8000);
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    counter.ticks.clear();
    for (int i = 0; i < 100 && counter.ticks.empty(); i++) RunFor(1);
    ASSERT_EQ(counter.ticks.size(), 1u);
    EXPECT_EQ(At(0, 0), 0xFF0000u) << "the first frame's inside part at the top-left corner";
    EXPECT_EQ(At(9, 9), 0xFF0000u);
    EXPECT_EQ(At(10, 10), 0x00FF00u) << "past the frame the screen shows";
    // ANIMFRAME_RESTORE on the second frame is what clears the red corner, so the check of (0, 0)
    // below needs this second tick.
    for (int i = 0; i < 100 && counter.ticks.size() < 2; i++) RunFor(1);
    ASSERT_EQ(counter.ticks.size(), 2u);
    EXPECT_EQ(At(639, 479), 0x0000FFu) << "the second frame's inside part at the bottom-right corner";
    EXPECT_EQ(At(630, 470), 0x0000FFu);
    EXPECT_EQ(At(0, 0), 0x00FF00u) << "the first frame's rectangle is restored";
    DestroyAllAnimations(parent, SCRFLAG_VALID);
    EXPECT_EQ(At(639, 479), 0x00FF00u) << "closing puts the background back";
}

TEST_F(AnimTest, TransparentFramesShowTheScreenThroughTheirKeyColour) {
    // 8-bit frames keyed by index, 24-bit frames by colour; a stripe of the key in each.
    struct Case {
        WORD bits;
        // `fill` and `key` are table indexes at 8 bits and COLORREFs at 24, while `opaque` is in
        // the form At returns. Index 2 is green, hence 0x00FF00; RGB(0, 0, 255) reads back as
        // 0x0000FF.
        DWORD fill, key, opaque;
    } cases[] = {{8, 2, 0, 0x00FF00}, {24, RGB(0, 0, 255), RGB(255, 0, 0), 0x0000FF}};
    WORD serial = 20;
    for (const Case &c : cases) {
        Fill(RGB(255, 255, 0));
        Bytes dib = SolidDib(10, 10, c.bits, c.fill);
        // Row 0 of a bottom-up DIB is the bottom line: paint the lowest three lines with the key.
        DWORD stride = c.bits == 8 ? 12 : 32, table = c.bits == 8 ? 1024 : 0;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 10; x++) {
                BYTE *p = dib.data() + 40 + table + y * stride + x * (c.bits / 8);
                if (c.bits == 8)
                    p[0] = (BYTE)c.key;
                else
                    p[0] = GetBValue(c.key), p[1] = GetGValue(c.key), p[2] = GetRValue(c.key);
            }
        std::vector<FrameSpec> framelist = {{dib, ANIMFRAME_TRANSPARENT, 5, c.key, 2, 2}};
        BLOCK block = MakeBlock(MakeAnimationData(20, 20, 0, framelist), serial, SCRFLAG_VALID);
        ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
        counter.ticks.clear();
        for (int i = 0; i < 100 && counter.ticks.empty(); i++) RunFor(1);
        // The window sits at its anchor-1 place (0, 0).
        EXPECT_EQ(At(5, 3), c.opaque) << c.bits << " bits: opaque part";
        EXPECT_EQ(At(5, 10), 0xFFFF00u) << c.bits << " bits: keyed part shows the screen";
        EXPECT_EQ(At(15, 15), 0xFFFF00u) << c.bits << " bits: outside the frame";
        DestroyAllAnimations(parent, SCRFLAG_VALID);
        ++serial;
    }
}

TEST_F(AnimTest, InputOverAnAnimationReachesTheSaverWindow) {
    BLOCK block = MakeBlock(Solid(20, 20, 1), 5, SCRFLAG_VALID);
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    HWND child = GetDlgItem(parent, 5);
    // Posted rather than sent, so the messages go through the loop in RunFor. The count of exactly
    // 3 also shows that none is passed on twice.
    for (UINT m : {(UINT)WM_MOUSEMOVE, (UINT)WM_LBUTTONDOWN, (UINT)WM_KEYDOWN}) PostMessageA(child, m, 0, 0);
    RunFor(5);
    EXPECT_EQ(ParentInput(), 3);
}

TEST_F(AnimTest, UpdateAllAnimationsProcRunsTheWaitingSetUp) {
    BLOCK block = MakeBlock(Solid(20, 20, 1), 6, SCRFLAG_VALID);
    ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
    HWND child = GetDlgItem(parent, 6);
    ANIMOBJECT *object = LockAnimObject(child);
    ASSERT_NE(object, nullptr);
    // No message loop has run since AddAnimBlock, so the timer is not set yet.
    EXPECT_EQ(object->timer, 0u) << "set-up waits for its posted messages";
    UnlockAnimObject(child);
    // The callback does the set-up within the enumeration. RunFor is left out on purpose, as it
    // would dispatch the posted messages and hide whether the callback works.
    EnumChildWindows(parent, UpdateAllAnimationsProc, 0);
    object = LockAnimObject(child);
    EXPECT_EQ(object->timer, (DWORD)ANIM_TIMERBASE + 6);
    EXPECT_EQ(object->tag, (DWORD)TAG_ANIM);
    UnlockAnimObject(child);
}

TEST_F(AnimTest, DataThatDoesNotHoldTogetherStartsNoWindow) {
    // Every case but the last copies this data and spoils one field, so a refusal can be put down
    // to that field.
    Bytes good = Solid(10, 10, 2);
    struct Bad {
        const char *what;
        Bytes data;
    };
    std::vector<Bad> cases;
    {
        Bytes d = good;
        LONG zero = 0;
        std::memcpy(d.data() + 8, &zero, 4);
        cases.push_back({"no frames", d});
    }
    {
        Bytes d = good;
        LONG many = 1000;
        // The data holds two frame records, so a table of 1000 would run far beyond its end.
        std::memcpy(d.data() + 8, &many, 4);
        cases.push_back({"frame table past the end", d});
    }
    {
        Bytes d = good;
        // A frame that starts ten bytes before the end has no room even for its 40-byte header.
        DWORD past = (DWORD)d.size() - 10;
        std::memcpy(d.data() + 48 + 60, &past, 4);
        cases.push_back({"frame DIB cut short", d});
    }
    {
        Bytes d = good;
        LONG huge = 100000;
        // The last DIB is the final 40 + 1024 + 12 * 10 = 1184 bytes of the data, and biWidth is
        // at byte 4 of its header. A width of 100000 would need 1000000 bytes of pixels where 120
        // are present.
        std::memcpy(d.data() + d.size() - SolidDib(10, 10, 8, 0).size() + 4, &huge, 4);
        cases.push_back({"frame wider than its data", d});
    }
    cases.push_back({"too short for the head", Bytes(20, 0)});
    WORD serial = 40;
    for (const Bad &c : cases) {
        BLOCK block = MakeBlock(c.data, serial++, SCRFLAG_VALID);
        EXPECT_EQ(AddAnimBlock(parent, nullptr, &block), 0) << c.what;
        EXPECT_EQ(IsAnimationRunning(parent, &block), 0) << c.what;
    }
    // The unspoiled data must start, or the refusals above would prove nothing. `serial` is
    // already past those used in the loop.
    BLOCK fine = MakeBlock(good, serial, SCRFLAG_VALID);
    EXPECT_EQ(AddAnimBlock(parent, nullptr, &fine), 1);
}

TEST_F(AnimTest, PaletteDisplayConvertsEachFrameOnceAndStoresItBackWhenItFits) {
    // SetUp has started a 32-bit display, so everything is taken down and started again at 8 bits.
    Restart(8);
    ASSERT_LE(devicebits, 8);
    // 40 x 40 frames: a 24-bit one (4840 bytes) reduces to 2664 bytes, an 8-bit one to the
    // same 2664; both are stored back. A 10 x 10 24-bit one (360 bytes) would grow to 1184 and
    // is converted for each drawing instead.
    {
        // The 24-bit frame takes 40 + 120 * 40 = 4840 bytes, the 8-bit one 40 + 1024 + 40 * 40 =
        // 2664. Their `transparent` values differ in kind: a colour for the first, a table index
        // for the second.
        std::vector<FrameSpec> framelist = {
            {SolidDib(40, 40, 24, RGB(200, 100, 50)), ANIMFRAME_TRANSPARENT, 5, RGB(255, 255, 255)},
            {SolidDib(40, 40, 8, 1), ANIMFRAME_TRANSPARENT, 5, 0}};
        BLOCK block = MakeBlock(MakeAnimationData(40, 40, 0, framelist), 1, SCRFLAG_VALID);
        ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
        HWND child = GetDlgItem(parent, 1);
        // Stops after each tick in turn, so the object is seen once with just the first frame
        // converted and once with both. Frame n has index n - 1.
        for (size_t n : {1u, 2u}) {
            for (int i = 0; i < 100 && counter.ticks.size() < n; i++) RunFor(1);
            ANIMOBJECT *object = LockAnimObject(child);
            ASSERT_NE(object, nullptr);
            OBJECTANIMFRAME record;
            // `dib` points into the animation's data, so it is read before UnlockAnimObject.
            const BYTE *dib = FindAnimationImage(AnimObjectData(object), (LONG)n - 1, &record);
            WORD bits;
            // biBitCount is at byte 14 of the DIB header.
            std::memcpy(&bits, dib + 14, 2);
            EXPECT_EQ(bits, 8);
            EXPECT_EQ(record.flags & ANIMFRAME_CONVERTED, (DWORD)ANIMFRAME_CONVERTED) << "frame " << n;
            if (n == 1) {
                // ANIMFRAME_CONVERTED marks a single frame; SCRANIM_CONVERTED on the object is set
                // once no frame is left to convert.
                EXPECT_EQ(object->flags & SCRANIM_CONVERTED, 0u) << "one frame of two is converted";
                EXPECT_EQ(record.transparent, 255u) << "white is entry 255 of the fixed palette";
                // The first pixel comes after the 40-byte header and the 256 four-byte table
                // entries.
                EXPECT_EQ(dib[40 + 1024], 204) << "(200, 100, 50) remaps to entry 204";
                EXPECT_EQ(At(2, 2), 0xD86C00u) << "entry 204 is (216, 108, 0)";
            } else {
                EXPECT_EQ(object->flags & SCRANIM_CONVERTED, (DWORD)SCRANIM_CONVERTED) << "every frame is converted";
                EXPECT_EQ(record.transparent, 0u) << "black is entry 0";
                // A frame that is already 8 bits is converted too: its pixels held index 1 of its
                // own table and now hold the fixed palette's index for red.
                EXPECT_EQ(dib[40 + 1024], 224) << "red remaps to entry 224";
                EXPECT_EQ(At(2, 2), 0xFF0000u);
            }
            UnlockAnimObject(child);
        }
        DestroyAllAnimations(parent, SCRFLAG_VALID);
    }
    {
        std::vector<FrameSpec> framelist = {{SolidDib(10, 10, 24, RGB(200, 100, 50)), 0, 5}};
        BLOCK block = MakeBlock(MakeAnimationData(10, 10, 0, framelist), 2, SCRFLAG_VALID);
        ASSERT_EQ(AddAnimBlock(parent, nullptr, &block), 1);
        HWND child = GetDlgItem(parent, 2);
        // The first block's ticks are still counted. Two new ones mean that the single frame has
        // come round again, so it is seen to stay unconverted after a repeated drawing.
        counter.ticks.clear();
        for (int i = 0; i < 100 && counter.ticks.size() < 2; i++) RunFor(1);
        ANIMOBJECT *object = LockAnimObject(child);
        ASSERT_NE(object, nullptr);
        OBJECTANIMFRAME record;
        const BYTE *dib = FindAnimationImage(AnimObjectData(object), 0, &record);
        WORD bits;
        std::memcpy(&bits, dib + 14, 2);
        EXPECT_EQ(bits, 24) << "a reduction larger than the stored frame is not stored";
        EXPECT_EQ(object->flags & SCRANIM_CONVERTED, 0u);
        UnlockAnimObject(child);
        EXPECT_EQ(At(2, 2), 0xD86C00u) << "but it is drawn reduced";
    }
}

}  // namespace
}  // namespace animtest
