// Presenting only the changed part of the screen gives the same output pixels as drawing all
// of it again, in every scaling mode (through SDL's software path on its offscreen driver).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/sdl/sdl_output.h"
#include "support/leak_check.h"

namespace vexa::platform {
namespace {

class SdlOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VEXA_PRESENT", "framebuffer", 1);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("VEXA_PRESENT");
    }
    // What SDL's video drivers load and keep (the offscreen one brings up EGL for a window).
    testing::ThirdPartyAllocations quiet_;

    static std::vector<std::uint32_t> Pixels(SDL_Window *w) {
        SDL_Surface *s = SDL_GetWindowSurface(w);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < s->h; ++y) {
            auto *row = reinterpret_cast<const std::uint32_t *>(static_cast<const std::uint8_t *>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) out.push_back(row[x] & 0xFFFFFF);
        }
        return out;
    }
};

TEST_F(SdlOutputTest, APartialPresentEqualsAFullOne) {
    for (ScaleMode mode : {ScaleMode::Fit, ScaleMode::Integer, ScaleMode::Stretch, ScaleMode::Native}) {
        SCOPED_TRACE(ScaleModeName(mode));
        Screen screen;
        screen.Resize(97, 61, 32);
        screen.border_colour = 0x102030;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x) screen.Row(y)[x] = static_cast<std::uint32_t>(x * 2 + y * 0x300);
        SdlOutput partial, full;
        std::string error;
        ASSERT_TRUE(partial.Create(SDL_CreateWindow("p", 0, 0, 250, 170, SDL_WINDOW_HIDDEN), true, mode, &error)) << error;
        ASSERT_TRUE(full.Create(SDL_CreateWindow("f", 0, 0, 250, 170, SDL_WINDOW_HIDDEN), true, mode, &error)) << error;
        partial.Present(screen);
        // Changes apart from each other and from the corner, presented alone as the rectangles
        // the screen keeps of them...
        auto paint = [&](int left, int top, int right, int bottom, std::uint32_t colour) {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) screen.Row(y)[x] = colour;
            screen.MarkDirty(left, top, right, bottom);
        };
        paint(33, 20, 41, 27, 0xFFEE00);
        paint(90, 2, 91, 3, 0x00FF00);
        paint(3, 50, 70, 52, 0x0000FF);
        paint(96, 60, 97, 61, 0xFF0000);
        partial.Present(screen);
        EXPECT_FALSE(screen.Dirty());
        // ...and the whole screen drawn at once.
        full.Present(screen);
        std::vector<std::uint32_t> a = Pixels(partial.Window()), b = Pixels(full.Window());
        ASSERT_EQ(a.size(), b.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u);
        // The change is there, and the border shows the border colour.
        EXPECT_NE(std::count(b.begin(), b.end(), 0xFFEE00u), 0);
        if (mode == ScaleMode::Native) {
            EXPECT_EQ(b[0], 0x102030u);
        }
    }
}

TEST_F(SdlOutputTest, ALargeChangeIsPresentedExactly) {
    // A change of more than a million bytes, at an odd offset and of an odd width, one output
    // pixel a screen pixel: written around the caches, every pixel as the screen holds it.
    Screen screen;
    screen.Resize(640, 480, 32);
    SdlOutput output;
    std::string error;
    ASSERT_TRUE(output.Create(SDL_CreateWindow("l", 0, 0, 643, 483, SDL_WINDOW_HIDDEN), true, ScaleMode::Native, &error))
        << error;
    output.Present(screen);
    for (int y = 0; y < 480; ++y)
        for (int x = 1; x < 638; ++x) screen.Row(y)[x] = static_cast<std::uint32_t>(x * 0x10307 + y * 0x2011) & 0xFFFFFF;
    screen.MarkDirty(1, 0, 638, 480);
    output.Present(screen);
    SDL_Surface *s = SDL_GetWindowSurface(output.Window());
    ASSERT_EQ(s->w, 643);
    std::size_t differ = 0;
    for (int y = 0; y < 480; ++y) {
        auto *row = reinterpret_cast<const std::uint32_t *>(static_cast<const std::uint8_t *>(s->pixels) + (y + 1) * s->pitch);
        for (int x = 0; x < 640; ++x) differ += (row[x + 1] & 0xFFFFFF) != screen.Row(y)[x];
    }
    EXPECT_EQ(differ, 0u);
}

// A window of the screen's own size draws the screen in place: presenting copies nothing, and
// the picture survives the window changing size, the screen being resized and the output going.
TEST_F(SdlOutputTest, AWindowOfTheScreensSizeIsDrawnInPlace) {
    Screen screen;
    screen.Resize(160, 120, 32);
    auto paint = [&](int left, int top, int right, int bottom, std::uint32_t colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) screen.Row(y)[x] = colour + static_cast<std::uint32_t>(x);
        screen.MarkDirty(left, top, right, bottom);
    };
    auto picture = [&] { return std::vector<std::uint32_t>(screen.Pixels(), screen.Pixels() + 160 * 120); };
    paint(0, 0, 160, 120, 0x203040);
    auto output = std::make_unique<SdlOutput>();
    std::string error;
    ASSERT_TRUE(output->Create(SDL_CreateWindow("i", 0, 0, 160, 120, SDL_WINDOW_HIDDEN), true, ScaleMode::Fit, &error))
        << error;
    SDL_Window *window = output->Window();
    output->Present(screen);
    EXPECT_EQ(static_cast<void *>(screen.Pixels()), SDL_GetWindowSurface(window)->pixels);
    paint(10, 20, 50, 30, 0xFF0000);
    output->Present(screen);
    EXPECT_EQ(Pixels(window), picture());

    // The window grows: SDL makes its surface anew, after the screen has taken its pixels back.
    SDL_SetWindowSize(window, 200, 150);
    output->Invalidate();  // as the backend does on the size change's event
    paint(100, 90, 140, 110, 0x00FF00);
    const std::vector<std::uint32_t> before = picture();
    output->Present(screen);
    EXPECT_EQ(picture(), before);
    SDL_Surface *grown = SDL_GetWindowSurface(window);
    ASSERT_EQ(grown->w, 200);
    EXPECT_NE(static_cast<void *>(screen.Pixels()), grown->pixels);
    // Back to the screen's size: lent again, the picture intact.
    SDL_SetWindowSize(window, 160, 120);
    output->Invalidate();
    output->Present(screen);
    EXPECT_EQ(static_cast<void *>(screen.Pixels()), SDL_GetWindowSurface(window)->pixels);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(Pixels(window), before);

    // A resized screen has memory of its own again; the output lends anew when it fits.
    screen.Resize(160, 120, 32);
    EXPECT_NE(static_cast<void *>(screen.Pixels()), SDL_GetWindowSurface(window)->pixels);
    paint(0, 0, 160, 120, 0x000080);
    output->Present(screen);
    EXPECT_EQ(Pixels(window), picture());

    // The output goes; the screen keeps the picture in its own memory.
    const std::vector<std::uint32_t> last = picture();
    output.reset();
    EXPECT_EQ(picture(), last);
    paint(0, 0, 160, 120, 0x111111);  // its own memory: writable after the window is gone
}

TEST_F(SdlOutputTest, WindowPointsMapToTheScreenThroughTheLayout) {
    Screen screen;
    screen.Resize(64, 48, 32);
    SdlOutput out;
    std::string error;
    ASSERT_TRUE(out.Create(SDL_CreateWindow("m", 0, 0, 400, 240, SDL_WINDOW_HIDDEN), true, ScaleMode::Fit, &error));
    out.Present(screen);
    int x = -1, y = -1;
    out.WindowToScreen(40, 0, &x, &y);  // the picture's top-left corner at 40, 0 (320 x 240)
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    out.WindowToScreen(359, 239, &x, &y);
    EXPECT_EQ(x, 63);
    EXPECT_EQ(y, 47);
    out.WindowToScreen(200, 120, &x, &y);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 24);
}

TEST(PresentPath, SoftwareRenderersChooseTheFramebuffer) {
    struct Case {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"", true},
        {nullptr, true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    };
    for (const Case &c : cases) EXPECT_EQ(SoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

TEST(PresentPath, TheVariableForcesEitherAndAnythingElseIsReported) {
    struct Case {
        const char *value;
        PresentPath path;
        bool reported;
    } cases[] = {
        {nullptr, PresentPath::Auto, false},  {"", PresentPath::Auto, false},
        {"auto", PresentPath::Auto, false},   {"framebuffer", PresentPath::Framebuffer, false},
        {"gl", PresentPath::OpenGl, false},   {"opengl", PresentPath::Auto, true},
    };
    for (const Case &c : cases) {
        if (c.value) ::setenv("VEXA_PRESENT", c.value, 1);
        else ::unsetenv("VEXA_PRESENT");
        std::string error;
        EXPECT_EQ(RequestedPresentPath(&error), c.path) << (c.value ? c.value : "unset");
        EXPECT_EQ(!error.empty(), c.reported) << error;
    }
    ::unsetenv("VEXA_PRESENT");
}

}  // namespace
}  // namespace vexa::platform
