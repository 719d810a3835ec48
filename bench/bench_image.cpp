// Colour reduction of a full-HD true-colour picture and cropping of a picture twice the
// screen's width, each against the memory-bandwidth floor: one pass reading and writing the
// same bytes (a copy of the source object), measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "image/colour_reduction.h"
#include "image/dib.h"
#include "image/placement.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

// Each benchmark declares this before it makes its picture, so the destructor shuts the platform
// down only after the source handle has been freed.
struct Platform {
    Platform() {
        std::string error;
        vexa::platform::Options options;
        options.screen_width = 1920;
        options.screen_height = 1080;
        vexa::platform::Initialize(options, &error);
    }
    ~Platform() { vexa::platform::Shutdown(); }
};

// The caller owns the returned handle and frees it with GlobalFree. The seed is fixed, so pictures
// of the same size hold the same bytes in every benchmark.
HGLOBAL Picture(LONG w, LONG h) {
    HGLOBAL handle = CreateDib(w, h, nullptr, 24);
    auto *dib = (BITMAPINFOHEADER *)GlobalLock(handle);
    BYTE *p = DibPixels(dib);
    DWORD seed = 1;
    for (DWORD i = 0; i < dib->biSizeImage; i++) {
        // Unsigned arithmetic wraps modulo 2^32, and only the top four bits become noise, 0 to 15.
        // The gradient reaches at most 1919 / 8 = 239, so the sum stays within a byte (254). For i
        // = 0 the seed becomes 1103527590, its top bits give 4, and the first byte is 4.
        seed = seed * 1103515245u + 12345u;
        // Smooth gradients with noise, as photographs have.
        p[i] = (BYTE)((i / 3 % 1920) / 8 + (seed >> 28));
    }
    GlobalUnlock(handle);
    return handle;
}

// Milliseconds of one pass copying the object's bytes (best of several).
double FloorMs(HGLOBAL handle) {
    // The size is that of the whole memory object, header included, not just the pixels.
    SIZE_T size = GlobalSize(handle);
    std::vector<BYTE> to(size);
    const BYTE *from = (const BYTE *)GlobalLock(handle);
    double best = 1e9;
    for (int i = 0; i < 10; i++) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from, size);
        // Nothing reads the copy, so without these two barriers the compiler could drop the
        // memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    GlobalUnlock(handle);
    return best;
}

// `reduce` must return a new handle and leave `source` alive: the result is freed in each
// iteration, while the source is used again in the next.
template <class F>
void Run(benchmark::State &state, HGLOBAL source, F reduce) {
    double floor = FloorMs(source);
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HGLOBAL result = reduce(source);
        // The clock is read before GlobalFree, so `ms` leaves out the cost of freeing, which the
        // library's own loop time includes.
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        GlobalFree(result);
    }
    double ms = total / (double)state.iterations();
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floor;
    // A mean over the iterations is divided by the fastest of ten copies.
    state.counters["ratio"] = ms / floor;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)GlobalSize(source));
}

void BM_DitherDib1920x1080(benchmark::State &state) {
    Platform platform;
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 6);
    HGLOBAL source = Picture(1920, 1080);
    Run(state, source, [&](HGLOBAL h) { return DitherDib(h, palette, 8, 0); });
    GlobalFree(source);
}
BENCHMARK(BM_DitherDib1920x1080)->Unit(benchmark::kMillisecond);

void BM_RemapDib1920x1080(benchmark::State &state) {
    Platform platform;
    BYTE palette[768];
    GetDefaultPalette(palette, nullptr, 6);
    HGLOBAL source = Picture(1920, 1080);
    Run(state, source, [&](HGLOBAL h) { return RemapDib(h, palette, 8, 0); });
    GlobalFree(source);
}
BENCHMARK(BM_RemapDib1920x1080)->Unit(benchmark::kMillisecond);

void BM_CropImageTwiceScreenWidth(benchmark::State &state) {
    Platform platform;
    // Read after Platform has set the screen size, which these metrics depend on.
    LONG W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    HGLOBAL source = Picture(2 * W, H);
    // The middle half of the picture: with W = 1920, columns 960 up to 2880 of 3840, so both sides
    // are cut.
    RECT screen{W / 2, 0, W / 2 + W, H};
    Run(state, source, [&](HGLOBAL h) { return CropImage(h, &screen); });
    GlobalFree(source);
}
BENCHMARK(BM_CropImageTwiceScreenWidth)->Unit(benchmark::kMillisecond);

}  // namespace
