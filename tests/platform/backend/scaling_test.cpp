// Where each scaling mode puts the screen on an output, and how output pixels map back.
#include <gtest/gtest.h>

#include "platform/backend/scaling.h"

namespace vexa::platform {
namespace {

struct Case {
    ScaleMode mode;
    int sw, sh, ow, oh;
    OutputRect want;
};

TEST(ScaledOutputRect, EachModeOnWiderTallerLargerAndSmallerOutputs) {
    const Case cases[] = {
        // 640x480 on a 1920x1080 display
        {ScaleMode::Fit, 640, 480, 1920, 1080, {240, 0, 1440, 1080}},
        {ScaleMode::Integer, 640, 480, 1920, 1080, {320, 60, 1280, 960}},
        {ScaleMode::Stretch, 640, 480, 1920, 1080, {0, 0, 1920, 1080}},
        {ScaleMode::Native, 640, 480, 1920, 1080, {640, 300, 640, 480}},
        // an output taller than the screen's aspect: bars above and below
        {ScaleMode::Fit, 800, 600, 1000, 1000, {0, 125, 1000, 750}},
        {ScaleMode::Integer, 800, 600, 1000, 1000, {100, 200, 800, 600}},
        // exactly twice: every mode but native fills the output
        {ScaleMode::Fit, 320, 240, 640, 480, {0, 0, 640, 480}},
        {ScaleMode::Integer, 320, 240, 640, 480, {0, 0, 640, 480}},
        // a screen larger than the output: integer shrinks as fit does, native crops centred
        {ScaleMode::Integer, 1024, 768, 800, 600, {0, 0, 800, 600}},
        {ScaleMode::Native, 1024, 768, 800, 600, {-112, -84, 1024, 768}},
        // a tiny preview pane
        {ScaleMode::Fit, 1920, 1080, 152, 112, {0, 13, 152, 86}},
        // degenerate sizes
        {ScaleMode::Fit, 0, 480, 800, 600, {}},
        {ScaleMode::Stretch, 640, 480, 0, 600, {}},
        {ScaleMode::Fit, 16384, 1, 1, 16384, {0, 8191, 1, 1}},
    };
    for (const Case &c : cases) {
        OutputRect got = ScaledOutputRect(c.mode, c.sw, c.sh, c.ow, c.oh);
        EXPECT_EQ(got, c.want) << ScaleModeName(c.mode) << " " << c.sw << "x" << c.sh << " on " << c.ow << "x" << c.oh
                               << ": got " << got.x << "," << got.y << " " << got.width << "x" << got.height;
    }
}

TEST(OutputToScreen, MapsThroughTheRectangleAndClampsOutsideIt) {
    OutputRect r{240, 0, 1440, 1080};  // 640x480 fitted on 1920x1080
    int x = -1, y = -1;
    OutputToScreen(r, 640, 480, 240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    OutputToScreen(r, 640, 480, 240 + 1439, 1079, &x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    OutputToScreen(r, 640, 480, 960, 540, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    OutputToScreen(r, 640, 480, 10, 2000, &x, &y);  // on the border: the nearest edge
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
}

TEST(ScaleModeNames, RoundTripAndRefuseOthers) {
    for (ScaleMode m : {ScaleMode::Fit, ScaleMode::Integer, ScaleMode::Stretch, ScaleMode::Native}) {
        ScaleMode back = ScaleMode::Fit;
        EXPECT_TRUE(ParseScaleMode(ScaleModeName(m), &back));
        EXPECT_EQ(back, m);
    }
    ScaleMode m;
    EXPECT_FALSE(ParseScaleMode("Fit", &m));
    EXPECT_FALSE(ParseScaleMode("", &m));
}

}  // namespace
}  // namespace vexa::platform
