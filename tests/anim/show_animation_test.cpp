// Animation items in the real show: the show moves on half a second after an animation starts,
// the animation plays on over the pictures that follow, closes by its flags when a picture
// that restores the screen ends or the show passes its header, and input over it ends the
// saver. Golden frames of a transparent animation over a picture at 24 and 8 bits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "anim/anim_fixture.h"
#include "shell/show_fixture.h"
#include "support/golden_image.h"

namespace animtest {
namespace {

using saverfixture::SaverFile;
using showtest::ShowRecorder;
// The show sets the display depth of the process; it is put back for the tests that follow.
showtest::ShowResult RunAnimShow(SaverFile &file, vexa::platform::Options options, ShowRecorder *recorder) {
    int saved = devicebits;
    showtest::ShowResult result = showtest::RunShow(file, options, recorder, "anim-show.scr");
    devicebits = saved;
    return result;
}
using showtest::ShowOptions;

// Records animation windows opening (their set-up) and closing, and frame draws.
class AnimRecorder : public ShowRecorder {
public:
    std::vector<DWORD> opened, closed, frames;
    std::vector<HWND> live;
    void BeforeDispatch(const MSG &msg) override {
        ShowRecorder::BeforeDispatch(msg);
        if (msg.message == ANIM_SETUP) {
            opened.push_back(GetTickCount());
            live.push_back(msg.hwnd);
        }
        if (msg.message == WM_TIMER && msg.wParam >= ANIM_TIMERBASE && msg.wParam < ANIM_TIMERBASE + 0x10000 &&
            msg.hwnd != hMainWindow)
            frames.push_back(GetTickCount());
    }
    void AfterDispatch(const MSG &msg) override {
        ShowRecorder::AfterDispatch(msg);
        for (std::size_t i = 0; i < live.size();)
            if (!IsWindow(live[i])) {
                closed.push_back(GetTickCount());
                live.erase(live.begin() + (long)i);
            } else {
                ++i;
            }
    }
};

SaverFile Base() {
    SaverFile file;
    file.header.backcolour = RGB(10, 20, 30);
    file.header.screenwide = 320;
    file.header.screendeep = 240;
    return file;
}

void AddAnim(SaverFile &file, const Bytes &data, DWORD flags, LONG anchor = 0, LONG xo = 0, LONG yo = 0) {
    SCRANIM record{};
    record.tag = TAG_ANIM;
    record.flags = SCRFLAG_VALID | flags;
    record.anchor = anchor;
    record.xoffset = xo;
    record.yoffset = yo;
    record.datasize = (DWORD)data.size();
    file.AddRecord(&record, sizeof record, data);
}

void AddPicture(SaverFile &file, const Bytes &dib, LONG disappear, LONG display) {
    SCRIMAGE record{};
    record.tag = TAG_IMAG;
    record.flags = SCRFLAG_VALID;
    record.appeareffect = 0;
    record.disappeareffect = disappear;
    record.speed = 80;
    record.displayseconds = display;
    record.datasize = (DWORD)dib.size();
    file.AddRecord(&record, sizeof record, dib);
}

Bytes Looping(LONG side, LONG frames) {
    std::vector<FrameSpec> framelist;
    for (LONG i = 0; i < frames; i++) framelist.push_back({SolidDib(side, side, 8, 1 + i % 3), 0, 100});
    return MakeAnimationData(side, side, 0, framelist);
}

TEST(AnimationItems, TheShowMovesOnHalfASecondLaterAndTheAnimationPlaysOn) {
    SaverFile file = Base();
    AddAnim(file, Looping(20, 2), SCRANIM_CLOSEONCLEAR);
    AddPicture(file, SolidDib(40, 30, 24, RGB(0, 200, 0)), 3, 2);  // No Clear: no close
    AnimRecorder recorder;
    RunAnimShow(file, ShowOptions(1800), &recorder);
    std::vector<DWORD> anims = recorder.StartsOf(TAG_ANIM), pictures = recorder.StartsOf(TAG_IMAG);
    ASSERT_EQ(anims.size(), 1u);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_GE(pictures[0] - anims[0], 500u);
    EXPECT_LT(pictures[0] - anims[0], 560u);
    ASSERT_EQ(recorder.opened.size(), 1u);
    // Frames keep coming while the picture is on.
    int during = 0;
    for (DWORD t : recorder.frames) during += t > pictures[0];
    EXPECT_GE(during, 8);
}

struct CloseCase {
    const char *what;
    DWORD flags;
    LONG disappear;  // of the picture after the animation; 3 (No Clear) does not restore
    bool closedbypicture;
    bool closedbyheader;
};

TEST(AnimationItems, AnimationsCloseByTheirFlags) {
    const CloseCase cases[] = {
        {"close on clear, picture restores", SCRANIM_CLOSEONCLEAR, 0, true, false},
        {"close on clear, picture does not restore", SCRANIM_CLOSEONCLEAR, 3, false, false},
        {"close on header", SCRANIM_CLOSEONHEAD, 0, false, true},
        {"neither", 0, 0, false, false},
    };
    for (const CloseCase &c : cases) {
        SaverFile file = Base();
        AddAnim(file, Looping(20, 2), c.flags);
        AddPicture(file, SolidDib(40, 30, 24, RGB(0, 200, 0)), c.disappear, 1);
        AddPicture(file, SolidDib(40, 30, 24, RGB(0, 0, 200)), 3, 2);  // ends without restoring
        AnimRecorder recorder;
        RunAnimShow(file, ShowOptions(8000), &recorder);
        std::vector<DWORD> heads = recorder.StartsOf(TAG_HEAD), pictures = recorder.StartsOf(TAG_IMAG);
        std::vector<DWORD> anims = recorder.StartsOf(TAG_ANIM);
        ASSERT_GE(heads.size(), 2u) << c.what;
        ASSERT_GE(anims.size(), 2u) << c.what;
        ASSERT_GE(pictures.size(), 2u) << c.what;
        // Closed before the session's end closed every window.
        std::vector<DWORD> closed;
        for (DWORD t : recorder.closed)
            if (t < 8000) closed.push_back(t);
        bool closes = c.closedbypicture || c.closedbyheader;
        // A block is started again each pass once its window has closed, and only then.
        EXPECT_EQ(recorder.opened.size(), closes ? anims.size() : 1u) << c.what;
        ASSERT_EQ(!closed.empty(), closes) << c.what;
        if (c.closedbyheader) {
            EXPECT_EQ(closed[0], heads[1]) << c.what << ": as the show passes the header";
        }
        if (c.closedbypicture) {
            EXPECT_EQ(closed[0], pictures[1]) << c.what << ": as the first picture ends";
        }
    }
}

TEST(AnimationItems, MouseMovementOverAnAnimationEndsTheSaver) {
    SaverFile file = Base();
    // 40 x 40 in the bottom right corner: (278, 198) to (318, 238).
    AddAnim(file, Looping(40, 2), 0, 4);
    vexa::platform::Options options = ShowOptions(5000);
    options.input.push_back({1000, vexa::platform::InputEvent::Kind::MouseMove, 300, 220});
    AnimRecorder recorder;
    showtest::ShowResult result = RunAnimShow(file, options, &recorder);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_GE(result.ended_ms, 1000u);
    EXPECT_LT(result.ended_ms, 1100u);
}

// ---- golden frames ----

// A 24 x 24 8-bit frame: index 0 (transparent) outside a ring, `colour` on it.
Bytes RingDib(BYTE colour, int radius) {
    Bytes dib = SolidDib(24, 24, 8, 0);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            int dx = x - 12, dy = y - 12, d = dx * dx + dy * dy;
            if (d <= radius * radius && d >= (radius - 4) * (radius - 4)) dib[40 + 1024 + y * 24 + x] = colour;
        }
    return dib;
}

// A picture of gradients, so that dithering and the palette show.
Bytes GradientDib(LONG w, LONG h) {
    Bytes dib = SolidDib(w, h, 24, 0);
    DWORD stride = (DWORD)(w * 3 + 3) / 4 * 4;
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            BYTE *p = dib.data() + 40 + y * stride + x * 3;
            p[0] = (BYTE)(x * 255 / w), p[1] = (BYTE)(y * 255 / h), p[2] = (BYTE)(255 - x * 255 / w);
        }
    return dib;
}

TEST(AnimationItems, GoldenFramesOfATransparentAnimationOverAPicture) {
    for (int bits : {24, 8}) {
        SaverFile file = Base();
        std::vector<FrameSpec> framelist = {{RingDib(1, 11), ANIMFRAME_TRANSPARENT, 150, 0, 0, 0},
                                        {RingDib(2, 8), ANIMFRAME_TRANSPARENT, 150, 0, 20, 4},
                                        {RingDib(3, 6), ANIMFRAME_TRANSPARENT | ANIMFRAME_RESTORE, 150, 0, 40, 8}};
        AddAnim(file, MakeAnimationData(64, 32, 0, framelist), 0);
        AddPicture(file, GradientDib(160, 100), 3, 0);
        // Test runs of several build folders may share the temporary folder.
        std::string dir =
            ::testing::TempDir() + "anim-golden-" + std::to_string(::getpid()) + "-" + std::to_string(bits);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        vexa::platform::Options options = ShowOptions(2000);
        options.bits = bits;
        options.capture_ms = {1200, 1350, 1500};
        options.capture_dir = dir;
        ShowRecorder recorder;
        RunAnimShow(file, options, &recorder);
        // The three captures side by side, compared exactly with the golden.
        std::vector<vexa::testing::PixelImage> shots;
        for (const char *name : {"/frame-000001200.png", "/frame-000001350.png", "/frame-000001500.png"}) {
            vexa::testing::PixelImage shot;
            ASSERT_TRUE(vexa::testing::ReadPng(dir + name, &shot)) << dir + name;
            shots.push_back(shot);
        }
        const int sw = shots[0].width, sh = shots[0].height;
        std::vector<std::uint32_t> strip((std::size_t)sw * 3 * sh, 0);
        for (int i = 0; i < 3; i++)
            for (int y = 0; y < sh; y++)
                for (int x = 0; x < sw; x++) strip[(std::size_t)y * sw * 3 + i * sw + x] = shots[i].At(x, y);
        const std::string name = "transparent-over-picture-" + std::to_string(bits);
        EXPECT_TRUE(vexa::testing::MatchesGolden(std::string(VEXA_SOURCE_DIR) + "/tests/anim/goldens/" + name + ".png",
                                                 "anim-" + name, strip.data(), sw * 3, sh))
            << bits << " bits";
    }
}

}  // namespace
}  // namespace animtest
