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

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    if (!qrc || !GetDeviceContext(hdc)) return FALSE;
    // Diagonal edges are not drawn by this layer.
    if (grfFlags & BF_DIAGONAL) return FALSE;
    RECT rc{Far(qrc->left), Far(qrc->top), Far(qrc->right), Far(qrc->bottom)};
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
