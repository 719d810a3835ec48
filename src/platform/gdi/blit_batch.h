// Copies between colour surfaces as they are made and as the batch keeps them: a caller that
// raises the batch limit (GdiSetBatchLimit) has its bitmap-to-screen copies queued, and they
// land together on the next GdiFlush, the limit, or any other drawing or look-up, whichever
// comes first; a large batch is split across threads by bands of screen rows.
#pragma once

#include <cstdint>

#include "platform/screen.h"
#include "platform/win32.h"

namespace vexa::platform {

// A SRCCOPY of `dest` (destination surface coordinates, clipped) from the source at dest +
// (ox, oy); rows are `dst_width` and `src_width` pixels.
struct ColourCopy {
    std::uint32_t *dst = nullptr;
    int dst_width = 0;
    const std::uint32_t *src = nullptr;
    int src_width = 0;
    RECT dest{};
    int ox = 0, oy = 0;
};

// What a copy changed: its first and last changed row (none: first > last), and the columns
// to mark (a cell's whole width, or within a wider copy the span of its changed pixels).
struct RowMarks {
    int first = 0, last = -1, left = 0, right = 0;
};
inline RowMarks Unmarked(const ColourCopy &c) {
    const int w = c.dest.right - c.dest.left;
    const bool cell = w == 1 || w == 8 || w == 16;
    return RowMarks{c.dest.bottom, c.dest.top - 1, cell ? c.dest.left : c.dest.right,
                    cell ? c.dest.right : c.dest.left};
}
// The marks of a copy's parts taken together.
inline void Widen(RowMarks *to, const RowMarks &part) {
    if (part.first < to->first) to->first = part.first;
    if (part.last > to->last) to->last = part.last;
    if (part.left < to->left) to->left = part.left;
    if (part.right > to->right) to->right = part.right;
}
inline void MarkCopy(const RowMarks &m) {
    if (m.first <= m.last) TheScreen().MarkDirtyInside(m.left, m.first, m.right, m.last + 1);
}

// Copies the rows [top, bottom) of `c` (inside its `dest`), writing only the rows (and in a
// wide copy the spans) that differ, and widens `marks` by them.
void CopyColourBand(const ColourCopy &c, int top, int bottom, RowMarks *marks);

// Queues a copy onto the screen from a bitmap while a batch is open: false when none is.
bool QueueScreenCopy(const ColourCopy &c);
// Applies the queued copies and marks what they changed; nothing when none wait.
void FlushGdiBatch();
// Back to no batching, nothing queued (the layer's reset).
void ResetGdiBatch();
// The least pixels a batch holds to land on several threads; tests lower it (the reset
// restores it).
void SetThreadedBatchPixels(std::int64_t pixels);
// How many bands the last batch landed in (1: on the calling thread alone).
int LastBatchBands();

}  // namespace vexa::platform
