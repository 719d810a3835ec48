// The batch of copies onto the screen: with the limit raised, copies land on GdiFlush with the
// pixels and dirty marks they make one by one, and nothing reads or draws on either surface
// before the copies queued ahead of it have landed.
#include "platform/gdi/blit_batch.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/gdi_fixture.h"
#include "platform/gdi/row_bands.h"
#include "platform/screen.h"

namespace vexa::testing {
namespace {

class BlitBatch : public GdiTest {};

// What the screen shows and what it hands out to present.
struct ScreenState {
    std::vector<std::uint32_t> pixels;
    platform::Screen::Area box;
    std::vector<platform::Screen::Area> rects;
};

ScreenState TakeState() {
    platform::Screen &s = platform::TheScreen();
    ScreenState state;
    state.pixels.assign(s.Pixels(), s.Pixels() + static_cast<std::size_t>(s.Width()) * s.Height());
    s.TakeDirty(&state.box, &state.rects, platform::Screen::kMaxRects);
    return state;
}

void ExpectSame(const ScreenState &got, const ScreenState &want, const char *pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    for (std::size_t i = 0; i < got.pixels.size(); ++i)
        ASSERT_EQ(got.pixels[i], want.pixels[i]) << "pixel " << i % 640 << "," << i / 640;
    EXPECT_EQ(got.box.left, want.box.left);
    EXPECT_EQ(got.box.top, want.box.top);
    EXPECT_EQ(got.box.right, want.box.right);
    EXPECT_EQ(got.box.bottom, want.box.bottom);
    ASSERT_EQ(got.rects.size(), want.rects.size());
    for (std::size_t i = 0; i < got.rects.size(); ++i) {
        EXPECT_EQ(got.rects[i].left, want.rects[i].left) << i;
        EXPECT_EQ(got.rects[i].top, want.rects[i].top) << i;
        EXPECT_EQ(got.rects[i].right, want.rects[i].right) << i;
        EXPECT_EQ(got.rects[i].bottom, want.rects[i].bottom) << i;
    }
}

struct Copy {
    int x, y, w, h, sx, sy;
};

// Cells scattered over the screen and past its edges, overlapping one another and crossing
// any band of rows, with a few one-pixel columns, small cells and wide copies among them.
// `inside`: all of them off the screen's edges, so that the marks' box ends inside tiles.
std::vector<Copy> Scattered(bool inside) {
    std::uint32_t seed = inside ? 777 : 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    std::vector<Copy> copies;
    for (int i = 0; i < 700; ++i) {
        const int kind = next(20);
        const int w = kind == 0 ? 1 : kind == 1 ? 8 : kind == 2 ? 100 + next(200) : 16;
        const int h = kind == 0 ? 20 : kind == 1 ? 8 : kind == 2 ? 3 + next(60) : 16;
        if (inside)
            copies.push_back(Copy{13 + next(600 - w), 9 + next(440 - h), w, h, next(330) - 4, next(250) - 4});
        else
            copies.push_back(Copy{next(660) - 12, next(500) - 12, w, h, next(330) - 4, next(250) - 4});
    }
    return copies;
}

// Each pass from the same start, one by one and then batched (on the calling thread, and on
// threads where there are processors for them): every copy new, the same copies again (only
// where they overlap do pixels change), and again over a source with a few changed pixels
// (changed rows with unchanged ones between them, across bands).
TEST_F(BlitBatch, CopiesLandWithThePixelsAndMarksTheyMakeOneByOne) {
    HDC picture = ColourDc(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) SetPixel(picture, x, y, RGB(x * 7, y * 3, (x ^ y) & 0xFF));
    HDC screen = GetDC(0);
    for (int kind = 0; kind < 4; ++kind) {
        const bool inside = kind & 1, threaded = kind & 2;
        SCOPED_TRACE(inside ? "inside the screen" : "over its edges");
        SCOPED_TRACE(threaded ? "on threads" : "on the calling thread");
        platform::SetThreadedBatchPixels(threaded ? 0 : std::int64_t{1} << 40);
        const std::vector<Copy> copies = Scattered(inside);
        auto pass = [&](bool batched) {
            if (batched) {
                EXPECT_EQ(GdiSetBatchLimit(static_cast<DWORD>(copies.size())), 1u);
            }
            for (const Copy &c : copies) ASSERT_TRUE(BitBlt(screen, c.x, c.y, c.w, c.h, picture, c.sx, c.sy, SRCCOPY));
            if (batched) {
                EXPECT_TRUE(GdiFlush());
                EXPECT_EQ(GdiSetBatchLimit(0), static_cast<DWORD>(copies.size()));
            }
        };
        std::vector<ScreenState> states[2];
        for (int batched = 0; batched < 2; ++batched) {
            for (int y = 0; y < 480; y += 40) {
                RECT band{0, y, 640, y + 40};
                HBRUSH brush = CreateSolidBrush(RGB(y / 2, 90, 200 - y / 4));
                FillRect(screen, &band, brush);
                DeleteObject(brush);
            }
            SetPixel(picture, 5, 5, RGB(1, 2, 3));
            SetPixel(picture, 200, 230, RGB(4, 5, 6));
            SetPixel(picture, 100, 17, RGB(100 * 7, 17 * 3, 100 ^ 17));
            TakeState();
            pass(batched);
            states[batched].push_back(TakeState());
            pass(batched);
            states[batched].push_back(TakeState());
            SetPixel(picture, 5, 5, RGB(7, 8, 9));
            SetPixel(picture, 200, 230, RGB(10, 11, 12));
            SetPixel(picture, 100, 17, RGB(13, 14, 15));
            pass(batched);
            states[batched].push_back(TakeState());
        }
        // On threads where the machine has them: the batch must really split into bands.
        if (threaded && platform::MostRowBands(2) > 1) {
            EXPECT_GT(platform::LastBatchBands(), 1);
        }
        if (!threaded) {
            EXPECT_EQ(platform::LastBatchBands(), 1);
        }
        const char *names[] = {"every copy new", "the same again", "a few pixels changed"};
        for (int i = 0; i < 3; ++i) ExpectSame(states[1][i], states[0][i], names[i]);
    }
    ReleaseDC(0, screen);
}

std::uint32_t RawScreenPixel(int x, int y) { return platform::TheScreen().Row(y)[x]; }

// A queued copy lands before anything else touches either surface: a read of the screen, a
// write into its source, the source bitmap deleted, a window moved, the limit reached.
TEST_F(BlitBatch, EveryOtherCallLandsTheQueuedCopiesFirst) {
    HBITMAP bitmap = 0;
    HDC source = ColourDc(16, 16, RGB(0, 0, 200), &bitmap);
    HDC screen = GetDC(0);
    const std::uint32_t blue = 0x0000C8;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BatchTest";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "BatchTest", "", WS_POPUP | WS_VISIBLE, 300, 300, 20, 20, 0, 0, 0, nullptr);
    ASSERT_TRUE(window);
    struct Case {
        const char *name;
        std::function<void()> then;
    } cases[] = {
        {"GetPixel on the screen", [&] { EXPECT_EQ(GetPixel(screen, 10, 10), RGB(0, 0, 200)); }},
        {"SetPixel into the source", [&] { SetPixel(source, 0, 0, RGB(255, 0, 0)); }},
        {"a window moved", [&] { MoveWindow(window, 320, 300, 20, 20, FALSE); }},
        {"GdiSetBatchLimit", [&] { GdiSetBatchLimit(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RECT r{0, 0, 64, 64};
        FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetPixel(source, 0, 0, RGB(0, 0, 200));
        ASSERT_EQ(GdiSetBatchLimit(100), 1u);
        ASSERT_TRUE(BitBlt(screen, 10, 10, 16, 16, source, 0, 0, SRCCOPY));
        EXPECT_EQ(RawScreenPixel(10, 10), 0u) << "queued, not yet drawn";
        c.then();
        EXPECT_EQ(RawScreenPixel(10, 10), blue) << "the copy landed, with the source as it was";
        GdiSetBatchLimit(0);
    }
    // The limit reached.
    ASSERT_EQ(GdiSetBatchLimit(3), 1u);
    EXPECT_EQ(GdiGetBatchLimit(), 3u);
    RECT r{0, 0, 64, 64};
    FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(BitBlt(screen, 0, 0, 16, 16, source, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(screen, 16, 0, 16, 16, source, 0, 0, SRCCOPY));
    EXPECT_EQ(RawScreenPixel(16, 0), 0u);
    ASSERT_TRUE(BitBlt(screen, 32, 0, 16, 16, source, 0, 0, SRCCOPY));
    EXPECT_EQ(RawScreenPixel(0, 0), blue);
    EXPECT_EQ(RawScreenPixel(32, 0), blue);
    // A source bitmap selected out and deleted right after a copy from it: the copy has landed
    // by then (else it would read freed pixels, which the sanitizer reports).
    ASSERT_TRUE(BitBlt(screen, 40, 40, 16, 16, source, 0, 0, SRCCOPY));
    HBITMAP own = CreateCompatibleBitmap(screen, 16, 16);
    HDC other = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(other, own);
    RECT all{0, 0, 16, 16};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(other, &all, green);
    DeleteObject(green);
    ASSERT_TRUE(BitBlt(screen, 48, 48, 16, 16, other, 0, 0, SRCCOPY));
    SelectObject(other, old);
    DeleteObject(own);
    DeleteDC(other);
    EXPECT_EQ(RawScreenPixel(40, 40), blue);
    EXPECT_EQ(RawScreenPixel(50, 50), 0x00C800u);
    GdiSetBatchLimit(0);
    EXPECT_EQ(GdiGetBatchLimit(), 1u) << "0 asks for the default: no batching";
    ASSERT_TRUE(BitBlt(screen, 0, 0, 16, 16, source, 0, 0, BLACKNESS));
    EXPECT_EQ(RawScreenPixel(0, 0), 0u) << "without a batch a copy draws at once";
    DestroyWindow(window);
    ReleaseDC(0, screen);
}

}  // namespace
}  // namespace vexa::testing
