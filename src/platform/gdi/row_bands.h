// Large pixel copies split into bands of rows done side by side: a few worker threads, started
// on first use, take a band each while the calling thread does the first. Only for work whose
// bands write disjoint rows and read nothing another band writes, so that the result is the
// one a single pass gives.
#pragma once

#include <cstdint>

namespace vexa::platform {

// At most this many bands.
constexpr int kMaxRowBands = 8;

// How many bands a copy of `pixels` pixels over `rows` rows takes (at most 4): 1 (the calling
// thread alone) for small work, on a machine of one core, or in a child forked after the
// workers started.
int RowBandsFor(int rows, std::int64_t pixels);
// As many bands as there are drawing threads, at most kMaxRowBands and `rows` (1 where
// RowBandsFor gives 1 whatever the work): for work that waits on the memory at scattered rows,
// which more cores keep more of in flight, however few its pixels.
int MostRowBands(int rows);

// Wakes the drawing threads ahead of work expected soon, so that it need not wait for them to
// wake; without work they sleep again after a millisecond.
void WakeRowBands();

// Calls run(context, band, first_row, end_row) for `bands` bands that split [top, bottom) in
// order, band 0 on the calling thread; returns when all are done.
using RowBandWork = void (*)(void *context, int band, int first_row, int end_row);
void RunRowBands(int top, int bottom, int bands, RowBandWork run, void *context);

// The same with a callable.
template <typename F>
void RunRowBands(int top, int bottom, int bands, F &&run) {
    RunRowBands(
        top, bottom, bands,
        [](void *context, int band, int first, int end) { (*static_cast<F *>(context))(band, first, end); },
        static_cast<void *>(&run));
}

}  // namespace vexa::platform
