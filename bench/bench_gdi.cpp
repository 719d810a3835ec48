// The drawing layer's costs: full-screen blits beside memcpy of the same bytes, DIB
// conversion, SetPixel, a full-screen ellipse, one line of text and one word-wrapped paragraph.
#include <benchmark/benchmark.h>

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

void BM_SetPixel(benchmark::State &state) {
    Stage s;
    int i = 0;
    for (auto _ : state) {
        SetPixel(s.screen, i % W, (i / W) % H, RGB(i, 0, 0));
        ++i;
    }
}
BENCHMARK(BM_SetPixel);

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
