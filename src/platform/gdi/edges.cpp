// DrawEdge: the three-dimensional borders of the classic scheme.
#include "platform/gdi/gdi_state.h"

namespace vexa::platform {
namespace {

void Line(HDC hdc, LONG l, LONG t, LONG r, LONG b, int colour_index) {
    RECT rc{l, t, r, b};
    if (l < r && t < b) FillRect(hdc, &rc, static_cast<HBRUSH>(colour_index + 1));
}

// One ring of the border: the top and left lines in one colour, the bottom and right lines
// (which own the top-right and bottom-left corners) in the other.
void Ring(HDC hdc, RECT &rc, UINT flags, int top_left, int bottom_right) {
    if (flags & BF_TOP) Line(hdc, rc.left, rc.top, rc.right - 1, rc.top + 1, top_left);
    if (flags & BF_LEFT) Line(hdc, rc.left, rc.top, rc.left + 1, rc.bottom - 1, top_left);
    if (flags & BF_BOTTOM) Line(hdc, rc.left, rc.bottom - 1, rc.right, rc.bottom, bottom_right);
    if (flags & BF_RIGHT) Line(hdc, rc.right - 1, rc.top, rc.right, rc.bottom, bottom_right);
    if (flags & BF_LEFT) ++rc.left;
    if (flags & BF_TOP) ++rc.top;
    if (flags & BF_RIGHT) --rc.right;
    if (flags & BF_BOTTOM) --rc.bottom;
}

// A diagonal edge line from (x0, y0) to (x1, y1), end point included, in a system colour.
void Diagonal(HDC hdc, LONG x0, LONG y0, LONG x1, LONG y1, int colour_index) {
    COLORREF colour = GetSysColor(colour_index);
    LONG dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    LONG sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    LONG steps = dx > dy ? dx : dy;
    if (steps > 65536) return;  // no edge on the screen is longer
    for (LONG i = 0; i <= steps; ++i) {
        LONG x = steps ? x0 + sx * (dx * i + steps / 2) / steps : x0;
        LONG y = steps ? y0 + sy * (dy * i + steps / 2) / steps : y0;
        SetPixel(hdc, x, y, colour);
    }
}

// The diagonal kinds: a line across the rectangle towards the corner the side flags name, the
// outer ring's colour on the rectangle's diagonal, the inner one a pixel further in.
void DiagonalEdge(HDC hdc, const RECT &rc, UINT edge, UINT flags) {
    if (rc.right - rc.left < 1 || rc.bottom - rc.top < 1) return;
    bool to_top = flags & BF_TOP, to_right = flags & BF_RIGHT;
    if (!(flags & (BF_TOP | BF_BOTTOM))) to_top = true;
    if (!(flags & (BF_LEFT | BF_RIGHT))) to_right = true;
    LONG l = rc.left, t = rc.top, r = rc.right - 1, b = rc.bottom - 1;
    LONG x0 = to_right ? l : r, y0 = to_top ? b : t, x1 = to_right ? r : l, y1 = to_top ? t : b;
    bool soft = flags & BF_SOFT;
    auto colours = [&](UINT part, int *light_side, int *dark_side) {
        if (flags & BF_MONO) return *light_side = *dark_side = COLOR_WINDOWFRAME, true;
        if (flags & BF_FLAT) return *light_side = *dark_side = COLOR_3DSHADOW, true;
        if (part & (BDR_RAISEDOUTER | BDR_RAISEDINNER))
            return *light_side = (soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT), *dark_side = COLOR_3DDKSHADOW, true;
        if (part & (BDR_SUNKENOUTER | BDR_SUNKENINNER))
            return *light_side = COLOR_3DSHADOW, *dark_side = COLOR_3DHIGHLIGHT, true;
        return false;
    };
    int light, dark;
    // A line ending at the top belongs with the top and left sides, one ending at the bottom
    // with the bottom and right sides.
    if (colours(edge & BDR_OUTER, &light, &dark)) Diagonal(hdc, x0, y0, x1, y1, to_top ? light : dark);
    // The inner ring runs a pixel below the outer one, within the rectangle.
    if (colours(edge & BDR_INNER, &light, &dark) && b > t) {
        LONG down0 = y0 < b ? y0 + 1 : y0, down1 = y1 < b ? y1 + 1 : y1;
        Diagonal(hdc, x0, down0, x1, down1, to_top ? light : dark);
    }
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    if (!qrc || !GetDeviceContext(hdc)) return FALSE;
    RECT rc{Far(qrc->left), Far(qrc->top), Far(qrc->right), Far(qrc->bottom)};
    if (grfFlags & BF_DIAGONAL) {
        DiagonalEdge(hdc, rc, edge, grfFlags);
        return TRUE;
    }
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    if (grfFlags & BF_MONO) {
        if (outer || inner) Ring(hdc, rc, grfFlags, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    } else if (grfFlags & BF_FLAT) {
        if (outer) Ring(hdc, rc, grfFlags, COLOR_3DSHADOW, COLOR_3DSHADOW);
        if (inner) Ring(hdc, rc, grfFlags, COLOR_3DFACE, COLOR_3DFACE);
    } else {
        bool soft = grfFlags & BF_SOFT;
        if (outer & BDR_RAISEDOUTER)
            Ring(hdc, rc, grfFlags, soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        else if (outer & BDR_SUNKENOUTER)
            Ring(hdc, rc, grfFlags, soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
        if (inner & BDR_RAISEDINNER)
            Ring(hdc, rc, grfFlags, soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
        else if (inner & BDR_SUNKENINNER)
            Ring(hdc, rc, grfFlags, soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (grfFlags & BF_MIDDLE) Line(hdc, rc.left, rc.top, rc.right, rc.bottom, (grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE);
    if (grfFlags & BF_ADJUST) *qrc = rc;
    return TRUE;
}
