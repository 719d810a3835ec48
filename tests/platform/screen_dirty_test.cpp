// The screen's record of what was drawn: every marked pixel lies in a handed-out rectangle,
// the rectangles stay inside the screen and the box, and there are never more of them than
// asked for, however the marks are scattered and whether rectangles or single pixels made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/screen.h"

namespace vexa::platform {
namespace {

struct Mark {
    int left, top, right, bottom;
    bool pixel = false;  // made with MarkDirtyPixel (one pixel inside the screen)
};

void ExpectCovered(const char *name, int width, int height, const std::vector<Mark> &marks, std::size_t budget) {
    SCOPED_TRACE(name);
    Screen screen;
    screen.Resize(width, height, 32);
    screen.TakeDirty();
    EXPECT_FALSE(screen.Dirty());
    for (const Mark &m : marks) {
        if (m.pixel) screen.MarkDirtyPixel(m.left, m.top);
        else screen.MarkDirty(m.left, m.top, m.right, m.bottom);
        EXPECT_TRUE(screen.Dirty());
    }
    Screen::Area box;
    std::vector<Screen::Area> rects;
    ASSERT_TRUE(screen.TakeDirty(&box, &rects, budget));
    EXPECT_FALSE(screen.Dirty());
    ASSERT_FALSE(rects.empty());
    EXPECT_LE(rects.size(), budget);
    std::vector<char> covered(static_cast<std::size_t>(width) * height, 0);
    for (const Screen::Area &r : rects) {
        EXPECT_TRUE(r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom)
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_TRUE(r.left < r.right && r.top < r.bottom);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) covered[static_cast<std::size_t>(y) * width + x] = 1;
    }
    std::size_t missed = 0;
    for (const Mark &m : marks)
        for (int y = std::max(m.top, 0); y < std::min(m.bottom, height); ++y)
            for (int x = std::max(m.left, 0); x < std::min(m.right, width); ++x)
                missed += !covered[static_cast<std::size_t>(y) * width + x];
    EXPECT_EQ(missed, 0u);
    // Nothing is left over for the next present.
    EXPECT_FALSE(screen.TakeDirty(&box, &rects, budget));
}

TEST(ScreenDirty, RectanglesCoverEveryMarkWithinTheBudget) {
    std::mt19937 random(5);
    std::vector<Mark> scattered;
    for (int i = 0; i < 1024; ++i) {
        int x = static_cast<int>(random() % 640), y = static_cast<int>(random() % 480);
        scattered.push_back({x, y, x + 1, y + 1});
    }
    ExpectCovered("one pixel", 640, 480, {{5, 7, 6, 8}}, 2048);
    ExpectCovered("two far apart", 640, 480, {{0, 0, 3, 3}, {630, 470, 640, 480}}, 2048);
    ExpectCovered("reaching past every edge", 97, 61, {{-20, -5, 30, 10}, {90, 50, 200, 300}}, 2048);
    ExpectCovered("a column and a row", 640, 480, {{100, 0, 101, 480}, {0, 200, 640, 201}}, 2048);
    ExpectCovered("scattered pixels", 640, 480, scattered, 2048);
    ExpectCovered("scattered pixels, a small budget", 640, 480, scattered, 32);
    ExpectCovered("scattered pixels, one rectangle", 640, 480, scattered, 1);
    // Single-pixel marks, alone and beside rectangles: above, below and on both sides of a
    // rectangle in the same row of tiles, at the screen's edges and corners (97 x 61 ends in
    // partial tiles).
    std::vector<Mark> pixels;
    for (const Mark &m : scattered) pixels.push_back({m.left, m.top, m.right, m.bottom, true});
    auto pixel = [](int x, int y) { return Mark{x, y, x + 1, y + 1, true}; };
    ExpectCovered("scattered single pixels", 640, 480, pixels, 2048);
    ExpectCovered("scattered single pixels, a small budget", 640, 480, pixels, 32);
    ExpectCovered("single pixels in a rectangle's row of tiles", 640, 480,
                  {{10, 5, 30, 6}, pixel(12, 7), pixel(29, 4), pixel(3, 6), pixel(200, 5), pixel(20, 5)}, 2048);
    ExpectCovered("single pixels before the rectangle", 640, 480,
                  {pixel(12, 7), pixel(600, 100), {10, 5, 30, 6}, pixel(640 - 1, 480 - 1)}, 2048);
    ExpectCovered("single pixels at the edges of partial tiles", 97, 61,
                  {pixel(0, 0), pixel(96, 0), pixel(0, 60), pixel(96, 60), pixel(50, 30)}, 2048);
    ExpectCovered("single pixels on a very wide screen", 7683, 9,
                  {pixel(0, 0), pixel(7682, 8), pixel(4095, 4), pixel(4096, 4), pixel(127, 1), pixel(128, 1)}, 2048);
}

// Runs of marked tiles shorter and longer than the eight tiles taken at a time each come out as
// exactly one rectangle, with no clean tile in it.
TEST(ScreenDirty, RunsOfTilesAreExactRectangles) {
    Screen screen;
    screen.Resize(640, 8, 32);
    screen.TakeDirty();
    const int runs[][2] = {{0, 28}, {32, 64}, {68, 104}, {108, 176}, {180, 184}, {188, 640}};  // 7, 8, 9, 17, 1, 113 tiles
    for (const auto &r : runs) screen.MarkDirty(r[0], 0, r[1], 4);
    std::vector<Screen::Area> rects;
    ASSERT_TRUE(screen.TakeDirty(nullptr, &rects, 2048));
    ASSERT_EQ(rects.size(), std::size(runs));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].left, runs[i][0]) << i;
        EXPECT_EQ(rects[i].right, runs[i][1]) << i;
        EXPECT_EQ(rects[i].top, 0);
        EXPECT_EQ(rects[i].bottom, 4);
    }
}

// A present takes the single-pixel marks with the rest: nothing of them is left for the next
// one, and pixels marked again after it are handed out again.
TEST(ScreenDirty, SinglePixelMarksAreTakenOnce) {
    Screen screen;
    screen.Resize(64, 64, 32);
    screen.TakeDirty();
    screen.MarkDirtyPixel(33, 9);
    Screen::Area box;
    std::vector<Screen::Area> rects;
    ASSERT_TRUE(screen.TakeDirty(&box, &rects));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(rects[0].left <= 33 && rects[0].right > 33 && rects[0].top <= 9 && rects[0].bottom > 9);
    EXPECT_LE((rects[0].right - rects[0].left) * (rects[0].bottom - rects[0].top), Screen::kTile * Screen::kTile);
    EXPECT_FALSE(screen.Dirty());
    EXPECT_FALSE(screen.TakeDirty(&box, &rects));
    screen.MarkDirtyPixel(33, 9);
    EXPECT_TRUE(screen.TakeDirty(&box, &rects));
    EXPECT_EQ(rects.size(), 1u);
}

TEST(ScreenDirty, ScatteredPixelsGiveSmallRectanglesNotTheirBox) {
    Screen screen;
    screen.Resize(1920, 1080, 32);
    screen.TakeDirty();
    screen.MarkDirty(10, 10, 11, 11);
    screen.MarkDirty(1900, 1070, 1901, 1071);
    screen.MarkDirty(960, 540, 961, 541);
    std::vector<Screen::Area> rects;
    ASSERT_TRUE(screen.TakeDirty(nullptr, &rects));
    ASSERT_EQ(rects.size(), 3u);
    long long area = 0;
    for (const Screen::Area &r : rects) area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    EXPECT_LE(area, 3 * Screen::kTile * Screen::kTile) << "a tile each, not the box of 1920 x 1080";
}

}  // namespace
}  // namespace vexa::platform
