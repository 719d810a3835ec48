// The drawing layer's costs: full-screen blits beside memcpy of the same bytes, DIB
// conversion, the per-call cost of SetPixel, of an 8 x 8 BitBlt and of a Sandstorm tick's
// single pixels with their present beside plain stores and copies of the same pixels, a
// full-screen ellipse, one line of text and one word-wrapped paragraph.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/win32.h"

namespace {

constexpr int W = 1920, H = 1080;

struct Stage {
    HDC screen = 0, mem = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    explicit Stage(int bits = 32) {
        vexa::platform::Options options;
        options.screen_width = W;
        options.screen_height = H;
        options.bits = bits;
        std::string error;
        vexa::platform::Initialize(options, &error);
        screen = GetDC(0);
        bitmap = CreateCompatibleBitmap(screen, W, H);
        mem = CreateCompatibleDC(screen);
        old = SelectObject(mem, bitmap);
        PatBlt(mem, 0, 0, W, H, WHITENESS);
    }
    ~Stage() {
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bitmap);
        ReleaseDC(0, screen);
        vexa::platform::Shutdown();
    }
};

void BM_MemcpyFullScreen(benchmark::State &state) {
    std::vector<std::uint32_t> a(std::size_t(W) * H, 1), b(std::size_t(W) * H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(a.size()) * 4);
}
BENCHMARK(BM_MemcpyFullScreen);

void BM_BitBltFullScreen(benchmark::State &state) {
    Stage s;
    DWORD rop = DWORD(state.range(0));
    for (auto _ : state) {
        BitBlt(s.screen, 0, 0, W, H, s.mem, 0, 0, rop);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
    state.SetLabel(rop == SRCCOPY ? "SRCCOPY" : rop == SRCAND ? "SRCAND" : "SRCPAINT");
}
BENCHMARK(BM_BitBltFullScreen)->Arg(SRCCOPY)->Arg(SRCAND)->Arg(SRCPAINT);

void BM_BitBltFullScreen8Bit(benchmark::State &state) {
    Stage s(8);
    for (auto _ : state) {
        BitBlt(s.screen, 0, 0, W, H, s.mem, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}
BENCHMARK(BM_BitBltFullScreen8Bit);

void BM_CreateDIBitmap8Bit(benchmark::State &state) {
    Stage s;
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4);
    auto *bi = reinterpret_cast<BITMAPINFO *>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{40, W, H, 1, 8, BI_RGB, DWORD(W) * H, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i) reinterpret_cast<RGBQUAD *>(info.data() + 40)[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    std::vector<BYTE> bits(std::size_t(W) * H);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE(i * 7);
    for (auto _ : state) {
        HBITMAP b = CreateDIBitmap(s.screen, &bi->bmiHeader, CBM_INIT, bits.data(), bi, DIB_RGB_COLORS);
        benchmark::DoNotOptimize(b);
        DeleteObject(b);
    }
}
BENCHMARK(BM_CreateDIBitmap8Bit)->Unit(benchmark::kMillisecond);

// Nanoseconds a call of `body(i)`, over `n` calls.
template <typename Body>
double NsPerCall(int n, Body body) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) body(i);
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

constexpr int kCalls = 1 << 20;

// A call's cost beside its reference's, measured in the same run.
void Report(benchmark::State &state, double call_ns, double reference_ns, const char *reference, const char *ratio) {
    state.counters["ns_per_call"] = call_ns;
    state.counters[reference] = reference_ns;
    state.counters[ratio] = call_ns / reference_ns;
}

// SetPixel on the screen beside a plain store of the same pixels (the reference, same run).
void BM_SetPixel(benchmark::State &state) {
    Stage s;
    std::uint32_t *pixels = vexa::platform::TheScreen().Pixels();
    double call = 0, store = 0;
    for (auto _ : state) {
        call = NsPerCall(kCalls, [&](int i) { SetPixel(s.screen, i % W, (i / W) % H, RGB(i, 0, 0)); });
        store = NsPerCall(kCalls, [&](int i) {
            benchmark::DoNotOptimize(pixels[std::size_t((i / W) % H) * W + i % W] = std::uint32_t(i) << 16);
        });
    }
    Report(state, call, store, "store_ns", "over_store");
}
BENCHMARK(BM_SetPixel)->Iterations(3)->Unit(benchmark::kMillisecond);

// BitBlt of one 8 x 8 cell from a memory bitmap onto the screen, the cells in the order of a
// tile walk, beside copying the same 8 rows of 32 bytes with memcpy (the reference).
void BM_BitBltCell8(benchmark::State &state) {
    Stage s;
    std::uint32_t *screen = vexa::platform::TheScreen().Pixels();
    std::vector<std::uint32_t> source(std::size_t(W) * H, 0x123456);
    constexpr int kCells = (W / 8) * (H / 8);
    double call = 0, copy = 0;
    for (auto _ : state) {
        // Alternating colours, so that every copy changes the screen.
        int round = 0;
        call = NsPerCall(kCalls, [&](int i) {
            int c = i % kCells;
            if (c == 0) PatBlt(s.mem, 0, 0, 64, 8, (++round & 1) ? BLACKNESS : WHITENESS);
            BitBlt(s.screen, (c % (W / 8)) * 8, (c / (W / 8)) * 8, 8, 8, s.mem, (c % 8) * 8, 0, SRCCOPY);
        });
        copy = NsPerCall(kCalls, [&](int i) {
            int c = i % kCells, x = (c % (W / 8)) * 8, y = (c / (W / 8)) * 8;
            for (int r = 0; r < 8; ++r)
                std::memcpy(screen + std::size_t(y + r) * W + x, source.data() + std::size_t(r) * W + (c % 8) * 8 + (i & 1), 32);
        });
    }
    Report(state, call, copy, "memcpy_ns", "over_memcpy");
}
BENCHMARK(BM_BitBltCell8)->Iterations(3)->Unit(benchmark::kMillisecond);

// A Sandstorm tick on the display: 1024 single-pixel BitBlts scattered over a 1920 x 1080
// screen, then the present's take of what changed (as the display takes it, in rectangles),
// beside plain stores of the same pixels (the reference, same run). Reported a pixel: the
// drawing, the take and the two together.
void BM_SandstormTick(benchmark::State &state) {
    Stage s;
    vexa::platform::Screen &screen = vexa::platform::TheScreen();
    std::uint32_t *pixels = screen.Pixels();
    constexpr int kPixels = 1024, kTicks = 256;
    std::vector<POINT> points(std::size_t(kPixels) * kTicks);
    std::uint64_t seed = 1;
    for (POINT &p : points) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        p = POINT{LONG((seed >> 33) % W), LONG((seed >> 13) % H)};
    }
    // A white and a black picture in turn, so that the copies change what the screen shows.
    HBITMAP black_bitmap = CreateCompatibleBitmap(s.screen, W, H);
    HDC black = CreateCompatibleDC(s.screen);
    HGDIOBJ old = SelectObject(black, black_bitmap);
    std::vector<vexa::platform::Screen::Area> rects;
    double draw = 0, take = 0, store = 0;
    for (auto _ : state) {
        draw = take = 0;
        for (int t = 0; t < kTicks; ++t) {
            const POINT *tick = points.data() + std::size_t(t) * kPixels;
            HDC from = (t & 1) ? black : s.mem;
            draw += NsPerCall(kPixels, [&](int i) { BitBlt(s.screen, tick[i].x, tick[i].y, 1, 1, from, tick[i].x, tick[i].y, SRCCOPY); });
            take += NsPerCall(1, [&](int) { screen.TakeDirty(nullptr, &rects); }) / kPixels;
        }
        draw /= kTicks, take /= kTicks;
        store = NsPerCall(kPixels * kTicks, [&](int i) {
            const POINT &p = points[std::size_t(i)];
            benchmark::DoNotOptimize(pixels[std::size_t(p.y) * W + p.x] = std::uint32_t(i));
        });
    }
    SelectObject(black, old);
    DeleteDC(black);
    DeleteObject(black_bitmap);
    Report(state, draw + take, store, "store_ns", "over_store");
    state.counters["draw_ns"] = draw;
    state.counters["take_ns"] = take;
}
BENCHMARK(BM_SandstormTick)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EllipseFullScreen(benchmark::State &state) {
    Stage s;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    HGDIOBJ old_pen = SelectObject(s.mem, pen), old_brush = SelectObject(s.mem, brush);
    for (auto _ : state) Ellipse(s.mem, 0, 0, W, H);
    SelectObject(s.mem, old_pen);
    SelectObject(s.mem, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}
BENCHMARK(BM_EllipseFullScreen)->Unit(benchmark::kMillisecond);

// A one-pixel arc round the whole screen, three quarters of it.
void BM_ArcFullScreen(benchmark::State &state) {
    Stage s;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old_pen = SelectObject(s.mem, pen);
    for (auto _ : state) Arc(s.mem, 0, 0, W, H, W, H / 2, W / 2, H);
    SelectObject(s.mem, old_pen);
    DeleteObject(pen);
}
BENCHMARK(BM_ArcFullScreen)->Unit(benchmark::kMicrosecond);

// The outline of a full-screen ellipse with a pen five pixels wide.
void BM_WideEllipseFullScreen(benchmark::State &state) {
    Stage s;
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
    HGDIOBJ old_pen = SelectObject(s.mem, pen), old_brush = SelectObject(s.mem, GetStockObject(NULL_BRUSH));
    for (auto _ : state) Ellipse(s.mem, 0, 0, W, H);
    SelectObject(s.mem, old_pen);
    SelectObject(s.mem, old_brush);
    DeleteObject(pen);
}
BENCHMARK(BM_WideEllipseFullScreen)->Unit(benchmark::kMillisecond);

// A hundred small filled ellipses with a pen, as scripts draw them.
void BM_SmallEllipses(benchmark::State &state) {
    Stage s;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    HGDIOBJ old_pen = SelectObject(s.mem, pen), old_brush = SelectObject(s.mem, brush);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) Ellipse(s.mem, i * 7 % 600, i * 13 % 440, i * 7 % 600 + 8 + i % 30, i * 13 % 440 + 6 + i % 25);
    SelectObject(s.mem, old_pen);
    SelectObject(s.mem, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}
BENCHMARK(BM_SmallEllipses)->Unit(benchmark::kMicrosecond);

void BM_TextOutLine(benchmark::State &state) {
    Stage s;
    HFONT font = CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(s.screen, font);
    SetBkMode(s.screen, TRANSPARENT);
    const char *line = "The quick brown fox jumps over the lazy dog 0123456789";
    for (auto _ : state) TextOutA(s.screen, 10, 10, line, int(std::strlen(line)));
    SelectObject(s.screen, old);
    DeleteObject(font);
}
BENCHMARK(BM_TextOutLine)->Unit(benchmark::kMicrosecond);

void BM_DrawTextParagraph(benchmark::State &state) {
    Stage s;
    HFONT font = CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
    HGDIOBJ old = SelectObject(s.screen, font);
    SetBkMode(s.screen, TRANSPARENT);
    const char *text =
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs; how vexingly quick "
        "daft zebras jump! Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly.";
    for (auto _ : state) {
        RECT r{10, 10, 310, 400};
        DrawTextA(s.screen, text, -1, &r, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    }
    SelectObject(s.screen, old);
    DeleteObject(font);
}
BENCHMARK(BM_DrawTextParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
