// Rectangle helpers. A rectangle holds the points with left <= x < right, top <= y < bottom.
#include <algorithm>
#include <cstdint>

#include "platform/win32.h"

namespace {

// Coordinates move with 32-bit wrap-around, as on the platform the savers were made for:
// a rectangle pushed past the range comes out inverted (and so empty), never undefined.
LONG Moved(LONG v, std::int64_t by) {
    // The sum is made in unsigned arithmetic, where overflow is defined: 2147483647 moved by 1
    // becomes -2147483648.
    return static_cast<LONG>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(by));
}

}  // namespace

// The edges are stored as given, not put in order; a left beyond the right makes an empty
// rectangle.
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT lprcDst, const RECT *lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

BOOL IsRectEmpty(const RECT *lprc) { return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top; }

// Compares edges, not areas: two empty rectangles at different places are unequal.
BOOL EqualRect(const RECT *a, const RECT *b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT *lprc, POINT pt) {
    return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left = Moved(lprc->left, dx), lprc->right = Moved(lprc->right, dx);
    lprc->top = Moved(lprc->top, dy), lprc->bottom = Moved(lprc->bottom, dy);
    return TRUE;
}

// Negative amounts shrink. Taking 6 from each side of 0..10 gives 6..4, which counts as empty.
BOOL InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    // Widened before the negation, because the negative of the smallest int does not fit in an
    // int.
    lprc->left = Moved(lprc->left, -static_cast<std::int64_t>(dx)), lprc->right = Moved(lprc->right, dx);
    lprc->top = Moved(lprc->top, -static_cast<std::int64_t>(dy)), lprc->bottom = Moved(lprc->bottom, dy);
    return TRUE;
}

BOOL IntersectRect(LPRECT lprcDst, const RECT *a, const RECT *b) {
    if (!lprcDst || !a || !b) return FALSE;
    // Built in a local first, so the destination may be one of the sources. Rectangles that only
    // touch, such as 0..10 and 10..20, give 10..10 and so do not intersect.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(lprcDst);
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT lprcDst, const RECT *a, const RECT *b) {
    if (!lprcDst || !a || !b) return FALSE;
    // An empty rectangle is left out whatever its position: 0,0,0,0 joined with 50,50,60,60 gives
    // the second, not one stretched to the origin. Two empty ones zero the destination and return
    // FALSE.
    if (IsRectEmpty(a)) return IsRectEmpty(b) ? (SetRectEmpty(lprcDst), FALSE) : (*lprcDst = *b, TRUE);
    if (IsRectEmpty(b)) return *lprcDst = *a, TRUE;
    *lprcDst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return TRUE;
}
