// The shape commands: boxes, ellipses and rounded boxes framed or filled, lines, edges, single
// pixels, polygons and curves from arrays, arcs and pie slices by angle, and gradients.
#include <math.h>
#include <stdint.h>

#include "applet/drawing_context.h"

// Decodes `count` integer arguments (0 by default); 0 when the count was not accepted.
static int Integers(APPLET *applet, APPLETFRAME *frame, LONG *values, int count) {
    // The array is cleared even when the count is refused, because APPLETSetPixel reads its values
    // after a failure.
    for (int i = 0; i < count; ++i) values[i] = 0;
    if (!frame->countok) return 0;
    for (int i = 0; i < count; ++i) values[i] = APPLETDecodeInt(applet, frame, i, 0);
    return 1;
}

enum BoxShape { BOX_RECTANGLE, BOX_ELLIPSE, BOX_ROUNDED };

// The box family: fill commands paint with the brush and the null pen, frame commands outline
// with the pen and the null brush.
static int Box(APPLET *applet, HWND hwnd, BoxShape shape, int fill) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[6];
    // A rounded box has two more arguments, the width and height of the corner ellipse. They are
    // sizes, so they are passed on without the drawing offset.
    if (Integers(applet, &frame, v, shape == BOX_ROUNDED ? 6 : 4)) {
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            APPLETSELECTION keep;
            // With the null pen, GDI's Rectangle is one pixel smaller each way. From 0 to 10 a
            // frame reaches pixel 9, and a fill reaches pixel 8.
            if (fill)
                APPLETSelect(dc, &keep, GetStockObject(NULL_PEN), applet->hbrush, 0);
            else
                APPLETSelect(dc, &keep, applet->hpen, GetStockObject(NULL_BRUSH), 0);
            const int left = APPLETAddOffset(v[0], applet->offsetx);
            const int top = APPLETAddOffset(v[1], applet->offsety);
            const int right = APPLETAddOffset(v[2], applet->offsetx);
            const int bottom = APPLETAddOffset(v[3], applet->offsety);
            switch (shape) {
                case BOX_RECTANGLE:
                    Rectangle(dc, left, top, right, bottom);
                    break;
                case BOX_ELLIPSE:
                    Ellipse(dc, left, top, right, bottom);
                    break;
                case BOX_ROUNDED:
                    RoundRect(dc, left, top, right, bottom, v[4], v[5]);
                    break;
            }
            // Commands that select objects give the DC back through this call with keep. Those
            // that select nothing use plain ReleaseDC.
            APPLETReleaseDC(hwnd, dc, &keep);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// These wrappers only fix the shape and the fill flag, so a change to frame or DC handling belongs
// in Box.
int APPLETFillRect(APPLET *a, HWND w) { return Box(a, w, BOX_RECTANGLE, 1); }
int APPLETFrameRect(APPLET *a, HWND w) { return Box(a, w, BOX_RECTANGLE, 0); }
int APPLETFillEllipse(APPLET *a, HWND w) { return Box(a, w, BOX_ELLIPSE, 1); }
int APPLETFrameEllipse(APPLET *a, HWND w) { return Box(a, w, BOX_ELLIPSE, 0); }
int APPLETFillRoundRect(APPLET *a, HWND w) { return Box(a, w, BOX_ROUNDED, 1); }
int APPLETFrameRoundRect(APPLET *a, HWND w) { return Box(a, w, BOX_ROUNDED, 0); }

int APPLETLine(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[4];
    if (Integers(applet, &frame, v, 4)) {
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            APPLETSELECTION keep;
            APPLETSelect(dc, &keep, applet->hpen, 0, 0);
            MoveToEx(dc, APPLETAddOffset(v[0], applet->offsetx), APPLETAddOffset(v[1], applet->offsety), nullptr);
            // LineTo leaves out the end point, so joined lines do not draw the shared pixel twice.
            LineTo(dc, APPLETAddOffset(v[2], applet->offsetx), APPLETAddOffset(v[3], applet->offsety));
            APPLETReleaseDC(hwnd, dc, &keep);
        }
        // The end point is stored as the script gave it, without the offset, and even when no DC
        // was available.
        applet->x = v[2];
        applet->y = v[3];
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETDrawEdge(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[6];
    if (Integers(applet, &frame, v, 6)) {
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            RECT box{APPLETAddOffset(v[0], applet->offsetx), APPLETAddOffset(v[1], applet->offsety),
                     APPLETAddOffset(v[2], applet->offsetx), APPLETAddOffset(v[3], applet->offsety)};
            // The last two arguments go to Windows as its edge and border flags. Some flags make
            // DrawEdge change the rectangle, which here is only a local copy.
            DrawEdge(dc, &box, static_cast<UINT>(v[4]), static_cast<UINT>(v[5]));
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETSetPixel(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[3];
    if (Integers(applet, &frame, v, 3)) {
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            SetPixel(dc, APPLETAddOffset(v[0], applet->offsetx), APPLETAddOffset(v[1], applet->offsety),
                     static_cast<COLORREF>(v[2]));
            ReleaseDC(hwnd, dc);
        }
    }
    // Returns the colour asked for, not the one the device chose. After a refused count it is 0,
    // from the clearing in Integers.
    return APPLETEndFrame(applet, &frame, v[2]);
}

int APPLETGetPixel(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[2];
    // 0 is the result when no DC is available. GetPixel gives CLR_INVALID outside the clipping
    // region, which reaches the script as -1, so that case differs from black.
    LONG colour = 0;
    if (Integers(applet, &frame, v, 2)) {
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            colour = static_cast<LONG>(
                GetPixel(dc, APPLETAddOffset(v[0], applet->offsetx), APPLETAddOffset(v[1], applet->offsety)));
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, colour);
}

enum PointShape { POINTS_FRAME, POINTS_FILL, POINTS_BEZIER };

// The point-list family: points from an integer array, element 2k and 2k + 1 being point k.
static int PointList(APPLET *applet, HWND hwnd, PointShape shape) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG n = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_ARRAY);
        n = APPLETDecodeInt(applet, &frame, 1, 0);
        VALUE array;
        // The name starts as the key with its lowest bit flipped. If the lookup leaves the record
        // untouched, the comparison below is sure to fail and the variable counts as missing.
        APPLETMakeValue(&array, 0, 0, key ^ 1);
        APPLETFindVariable(applet, &array, key);
        if (array.name != key) {
            APPLETSetError(applet, APPLETERR_NOVARIABLE);
        } else {
            // Only an array with all its elements in its buffer gives points.
            const LONG *elements = reinterpret_cast<const LONG *>(array.value);
            // The element count sits in the upper 16 bits of the type. A value of 12 there means
            // six points.
            LONG count = static_cast<LONG>(array.type >> 16);
            // The buffer must hold 4 bytes for each element. Otherwise the count becomes 0, which
            // ends in the value error below before any element is read.
            if (!(array.type & VALUE_ARRAY) || !elements || APPLETBufferSize(elements) < static_cast<size_t>(count) * 4)
                count = 0;
            // A request for more points than the array holds is cut down: 10 points from 12
            // elements become 6.
            if (n > count / 2) n = count / 2;
            // A Bézier curve needs a start, two control points and an end. The test also stops a
            // negative n before it is cast to size_t for calloc.
            if (n < (shape == POINTS_BEZIER ? 4 : 2)) {
                APPLETSetError(applet, APPLETERR_VALUE);
            } else {
                // The points go into a separate buffer because the offset is added to each one and
                // the script's array must stay unchanged.
                POINT *points = static_cast<POINT *>(calloc(static_cast<size_t>(n), sizeof(POINT)));
                if (!points) {
                    APPLETSetError(applet, APPLETERR_MEMORY);
                } else {
                    for (LONG k = 0; k < n; ++k) {
                        points[k].x = APPLETAddOffset(elements[2 * k], applet->offsetx);
                        points[k].y = APPLETAddOffset(elements[2 * k + 1], applet->offsety);
                    }
                    HDC dc = APPLETGetDC(hwnd);
                    if (dc) {
                        APPLETSELECTION keep;
                        if (shape == POINTS_FILL)
                            APPLETSelect(dc, &keep, GetStockObject(NULL_PEN), applet->hbrush, 0);
                        else
                            APPLETSelect(dc, &keep, applet->hpen, GetStockObject(NULL_BRUSH), 0);
                        if (shape == POINTS_BEZIER)
                            PolyBezier(dc, points, static_cast<DWORD>(n));
                        else
                            Polygon(dc, points, n);
                        APPLETReleaseDC(hwnd, dc, &keep);
                    }
                    free(points);
                }
            }
        }
    }
    // The result is n after the cut above, even if no DC was available. It is 0 when the argument
    // count was refused.
    return APPLETEndFrame(applet, &frame, n);
}

int APPLETFramePolygon(APPLET *a, HWND w) { return PointList(a, w, POINTS_FRAME); }
int APPLETFillPolygon(APPLET *a, HWND w) { return PointList(a, w, POINTS_FILL); }
int APPLETBezierCurve(APPLET *a, HWND w) { return PointList(a, w, POINTS_BEZIER); }

// The limits are tested before the cast, so 3000000000 gives 2147483647 and does not wrap to a
// negative number.
static LONG Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(v);
}

// r × b / (90 − b) cut toward zero, held to the 32-bit range.
static int64_t Reach(int64_t r, int b) {
    // b must stay from 0 to 89, as 90 would divide by zero; the caller handles 90 and 270 itself.
    // This is a ratio, not a tangent. With r = 100, 45 degrees gives 100 and 30 degrees gives 50,
    // where a tangent would give 57.
    const double k = static_cast<double>(b) / static_cast<double>(90 - b);
    const double v = trunc(static_cast<double>(r) * k);
    // Casting a double beyond the int64_t range is undefined, so the value is held first. The
    // limit leaves room to add the centre, and Clamp32 does the narrowing to 32 bits later.
    if (v > 4e18) return INT64_C(4000000000000000000);
    if (v < -4e18) return -INT64_C(4000000000000000000);
    return static_cast<int64_t>(v);
}

// The point on the box's left or right edge that marks angle `a` (whole degrees, 0 to 359,
// counterclockwise from three o'clock). At exactly 90 and 270 degrees the edge point lies at
// infinity; the point straight above or below the centre gives that direction.
void APPLETRadialPoint(LONG left, LONG top, LONG right, LONG bottom, LONG a, LONG *px, LONG *py) {
    // The centre is worked out in 64 bits because right - left can overflow a LONG when a script
    // passes extreme coordinates.
    const int64_t cx = left + (static_cast<int64_t>(right) - left) / 2;
    const int64_t cy = top + (static_cast<int64_t>(bottom) - top) / 2;
    int64_t r = static_cast<int64_t>(right) - cx;
    // r is the larger of the two half sizes. A box from (0, 0) to (200, 100) has its centre at
    // (100, 50) and r = 100.
    if (static_cast<int64_t>(bottom) - cy > r) r = static_cast<int64_t>(bottom) - cy;
    int64_t x, y;
    if (a == 90 || a == 270) {
        // At least 1, so that the point differs from the centre and still gives a direction when
        // the box is empty or reversed.
        const int64_t reach = r > 0 ? r : 1;
        x = cx;
        y = a == 90 ? cy - reach : cy + reach;
    } else if (a < 90) {
        // In that same box, 45 degrees gives (200, -50). Device y grows downward, so angles in the
        // upper half subtract from cy. The point may lie outside the box, since GDI uses only its
        // direction from the centre.
        x = right;
        y = cy - Reach(r, static_cast<int>(a));
    } else if (a < 180) {
        // Each later quarter is mirrored to an angle below 90. In the same box 135 becomes 45 and
        // gives (0, -50), 225 gives (0, 150) and 315 gives (200, 150).
        x = left;
        y = cy - Reach(r, static_cast<int>(180 - a));
    } else if (a < 270) {
        x = left;
        y = cy + Reach(r, static_cast<int>(a - 180));
    } else {
        x = right;
        y = cy + Reach(r, static_cast<int>(360 - a));
    }
    *px = Clamp32(x);
    *py = Clamp32(y);
}

enum ArcShape { ARC_OPEN, ARC_FRAMEPIE, ARC_FILLPIE };

// Angles are clamped, not wrapped: 360 becomes 359 and -90 becomes 0. This keeps APPLETRadialPoint
// within the range its branches expect.
static LONG Degrees(LONG a) { return a < 0 ? 0 : (a > 359 ? 359 : a); }

static int ArcFamily(APPLET *applet, HWND hwnd, ArcShape shape) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[6];
    if (Integers(applet, &frame, v, 6)) {
        LONG sx, sy, ex, ey;
        // Both radial points are computed from the box before the offset. The box and the points
        // are then moved by the same amount, which keeps the angles unchanged.
        APPLETRadialPoint(v[0], v[1], v[2], v[3], Degrees(v[4]), &sx, &sy);
        APPLETRadialPoint(v[0], v[1], v[2], v[3], Degrees(v[5]), &ex, &ey);
        HDC dc = APPLETGetDC(hwnd);
        if (dc) {
            APPLETSELECTION keep;
            // Only a filled pie uses the brush. The open arc and the framed pie share the pen and
            // the null brush.
            if (shape == ARC_FILLPIE)
                APPLETSelect(dc, &keep, GetStockObject(NULL_PEN), applet->hbrush, 0);
            else
                APPLETSelect(dc, &keep, applet->hpen, GetStockObject(NULL_BRUSH), 0);
            const LONG ox = applet->offsetx, oy = applet->offsety;
            const int l = APPLETAddOffset(v[0], ox), t = APPLETAddOffset(v[1], oy);
            const int r = APPLETAddOffset(v[2], ox), b = APPLETAddOffset(v[3], oy);
            const int x3 = APPLETAddOffset(sx, ox), y3 = APPLETAddOffset(sy, oy);
            const int x4 = APPLETAddOffset(ex, ox), y4 = APPLETAddOffset(ey, oy);
            // The first radial point is the start and the second the end, and GDI draws
            // counterclockwise between them by default. Swapping the two angles draws the rest of
            // the ellipse.
            if (shape == ARC_OPEN)
                Arc(dc, l, t, r, b, x3, y3, x4, y4);
            else
                Pie(dc, l, t, r, b, x3, y3, x4, y4);
            APPLETReleaseDC(hwnd, dc, &keep);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETArc(APPLET *a, HWND w) { return ArcFamily(a, w, ARC_OPEN); }
int APPLETFramePie(APPLET *a, HWND w) { return ArcFamily(a, w, ARC_FRAMEPIE); }
int APPLETFillPie(APPLET *a, HWND w) { return ArcFamily(a, w, ARC_FILLPIE); }

// Paints a box as up to 256 solid bands that step from the first colour to the second. The bands
// are stacked from top to bottom when the last argument is nonzero, otherwise they run from left
// to right.
int APPLETDrawGradient(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG v[7];
    if (Integers(applet, &frame, v, 7)) {
        const LONG left = APPLETAddOffset(v[2], applet->offsetx), top = APPLETAddOffset(v[3], applet->offsety);
        const LONG right = APPLETAddOffset(v[4], applet->offsetx), bottom = APPLETAddOffset(v[5], applet->offsety);
        const int vertical = v[6] != 0;
        // Converted to double before subtracting, so far-apart edges cannot overflow. An empty or
        // reversed span is not above 0, and then no DC is taken and nothing is drawn.
        const double span = vertical ? static_cast<double>(bottom) - top : static_cast<double>(right) - left;
        HDC dc = span > 0 ? APPLETGetDC(hwnd) : 0;
        if (dc) {
            const double step = span / 256;
            double c[3], d[3];
            for (int i = 0; i < 3; ++i) {
                // Takes red, green and blue in turn from the low three bytes of each colour.
                const int from = (v[0] >> (8 * i)) & 255, to = (v[1] >> (8 * i)) & 255;
                c[i] = from;
                // There are 256 steps, and the last band is one step short of the end colour. From
                // 0 to 255 the step is 0.99609375, so band 255 has 254.
                d[i] = (to - from) / 256.0;
            }
            const LONG start = vertical ? top : left;
            // The steps add up exactly (span / 256 is a binary fraction); the count guards it.
            int band = 0;
            for (double pos = 0; pos < span && band < 256; pos += step, ++band) {
                // The start is cut down and the end rounded up so that no gap shows. A span of 100
                // has a step of 0.390625: band 0 covers 0 to 1 and band 2 covers 0 to 2. Later
                // bands paint over earlier ones, and the last ends exactly at the span.
                const LONG from = Clamp32(static_cast<int64_t>(start) + static_cast<int64_t>(trunc(pos)));
                const LONG to = Clamp32(static_cast<int64_t>(start) + static_cast<int64_t>(ceil(pos + step)));
                // This rectangle hides the counter of the same name inside the loop body. The loop
                // header still tests and advances the counter.
                RECT band = vertical ? RECT{left, from, right, to} : RECT{from, top, to, bottom};
                const COLORREF colour =
                    static_cast<COLORREF>(static_cast<int>(trunc(c[0])) | (static_cast<int>(trunc(c[1])) << 8) |
                                          (static_cast<int>(trunc(c[2])) << 16));
                HBRUSH brush = CreateSolidBrush(colour);
                if (brush) {
                    FillRect(dc, &band, brush);
                    // Each band has its own brush, so without this one gradient could leak 256 GDI
                    // handles.
                    DeleteObject(brush);
                }
                // The colour advances even when a brush could not be made, so later bands keep
                // their proper shade.
                for (int i = 0; i < 3; ++i) c[i] += d[i];
            }
            ReleaseDC(hwnd, dc);
        }
    }
    // The result is 0 whether or not anything was drawn.
    return APPLETEndFrame(applet, &frame, 0);
}
