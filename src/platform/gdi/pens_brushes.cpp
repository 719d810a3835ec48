// Pens and brushes, FillRect and its companions, SetPixel and GetPixel.
#include <algorithm>

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/row_bands.h"

namespace vexa::platform {
namespace {

// Answers for one cell of an 8 x 8 tile, with x and y from 0 to 7, so both diagonals run corner to
// corner and join up with the next tile: HS_BDIAGONAL sets (0, 7), (1, 6) and so on to (7, 0). An
// unknown style sets no cell.
bool HatchCell(int style, int x, int y) {
    switch (style) {
    case HS_HORIZONTAL: return y == 3;
    case HS_VERTICAL: return x == 4;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 4 || y == 3;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

// The edges are neither swapped nor clipped here; callers deal with empty rectangles themselves.
RECT LogicalToSurface(const Target &t, const RECT &r) {
    return RECT{ToSurface(r.left, t.dx), ToSurface(r.top, t.dy), ToSurface(r.right, t.dx), ToSurface(r.bottom, t.dy)};
}

}  // namespace

// Reduces a brush handle to one pixel value or an 8 x 8 tile, using the DC's colours as they are
// at this moment, so the result must not outlive a change to them. False means the handle is no
// brush; a null brush succeeds and leaves the fill at its defaults.
bool ResolveBrush(const DeviceContext &dc, HBRUSH handle, BrushFill *out) {
    *out = BrushFill{};
    // FillRect takes a system colour index plus one in place of a brush.
    if (handle >= 1 && handle <= COLOR_INFOBK + 1) {
        out->none = false;
        // Handle 1 means colour index 0. The range is tested before the brush lookup, so handles
        // this small are read as colours, while 0 goes on to the lookup.
        out->pixel = RgbToPixel(GetSysColor(static_cast<int>(handle) - 1));
        return true;
    }
    const Brush *b = GetBrush(handle);
    if (!b) return false;
    switch (b->log.lbStyle) {
    case BS_NULL: return true;
    case BS_HATCHED: {
        out->none = false;
        out->solid = false;
        std::uint32_t fore = PixelOf(dc, b->log.lbColor), back = PixelOf(dc, dc.state.bk_colour);
        bool opaque = dc.state.bk_mode == OPAQUE;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchCell(static_cast<int>(b->log.lbHatch), x, y);
                out->cells[y * 8 + x] = on ? fore : back;
                // Under a transparent background the gaps keep their colour in cells but are not
                // opaque, which is how a fill knows to skip them.
                out->opaque[y * 8 + x] = on || opaque;
            }
        return true;
    }
    case BS_PATTERN: {
        // An 8 x 8 tile of a bitmap; monochrome bits take the DC's text (0) and background (1) colours.
        const Bitmap *tile = GetBitmap(static_cast<HGDIOBJ>(b->log.lbHatch));
        out->none = false;
        out->solid = false;
        std::uint32_t fore = PixelOf(dc, dc.state.text_colour), back = PixelOf(dc, dc.state.bk_colour);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint32_t p = 0;
                // The brush holds only the bitmap's handle, so the bitmap is looked up at each
                // use; if it is not found or is empty, the whole tile becomes 0, black.
                if (tile && tile->width > 0 && tile->height > 0) {
                    // A bitmap smaller than the tile repeats inside it: with width 3, x from 0 to
                    // 7 reads columns 0 1 2 0 1 2 0 1. Of a larger one only the top left 8 x 8
                    // pixels are used.
                    std::size_t i = static_cast<std::size_t>(y % tile->height) * tile->width + (x % tile->width);
                    p = tile->Mono() ? (tile->mono[i] ? back : fore) : tile->colour[i];
                }
                out->cells[y * 8 + x] = p;
                out->opaque[y * 8 + x] = true;
            }
        return true;
    }
    default:
        out->none = false;
        out->pixel = PixelOf(dc, b->log.lbColor);
        return true;
    }
}

// Takes surface coordinates, not logical ones, and clips them itself, so callers may pass
// rectangles that reach beyond the target.
void FillSurface(const Target &t, const RECT &area, const BrushFill &fill) {
    RECT r = IntersectRects(area, t.clip);
    if (fill.none || r.left >= r.right) return;
    if (fill.solid && !t.Mono()) {
        // Rows of one colour: a large fill in bands side by side.
        const int bands = RowBandsFor(r.bottom - r.top, std::int64_t{r.right - r.left} * (r.bottom - r.top));
        // Each band writes only its own rows, so the bands share no pixel and need no lock.
        RunRowBands(r.top, r.bottom, bands, [&](int, int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                std::uint32_t *row = t.colour + static_cast<std::size_t>(y) * t.width;
                std::fill(row + r.left, row + r.right, fill.pixel);
            }
        });
        CommitTarget(t, r);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        std::size_t row = static_cast<std::size_t>(y) * t.width;
        if (t.Mono()) {
            for (int x = r.left; x < r.right; ++x)
                if (fill.Covers(x, y, t)) t.mono[row + x] = MonoOf(fill.At(x, y, t));
        } else {
            for (int x = r.left; x < r.right; ++x)
                if (fill.Covers(x, y, t)) t.colour[row + x] = fill.At(x, y, t);
        }
    }
    CommitTarget(t, r);
}

}  // namespace vexa::platform

using namespace vexa::platform;

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    LOGPEN log{static_cast<UINT>(iStyle), POINT{cWidth, 0}, color};
    return CreatePenIndirect(&log);
}

HPEN CreatePenIndirect(const LOGPEN *plpen) {
    // Only the bits under the style mask are checked; the others are stored with the pen as given.
    if (!plpen || (plpen->lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) return 0;
    auto p = std::make_unique<Pen>();
    p->log = *plpen;
    // A negative width is stored as 0, not refused: -3 becomes 0.
    if (p->log.lopnWidth.x < 0) p->log.lopnWidth.x = 0;
    p->log.lopnWidth.y = 0;
    return InsertObject(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH log{BS_SOLID, color, 0};
    return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return 0;
    LOGBRUSH log{BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch)};
    return CreateBrushIndirect(&log);
}

// The meaning of lbHatch depends on the style: a hatch index for BS_HATCHED, a bitmap handle for
// BS_PATTERN. No reference to that bitmap is taken here.
HBRUSH CreateBrushIndirect(const LOGBRUSH *plbrush) {
    if (!plbrush) return 0;
    switch (plbrush->lbStyle) {
    case BS_SOLID:
    case BS_NULL: break;
    case BS_HATCHED:
        if (plbrush->lbHatch > HS_DIAGCROSS) return 0;
        break;
    case BS_PATTERN:
        if (!GetBitmap(static_cast<HGDIOBJ>(plbrush->lbHatch))) return 0;
        break;
    default: return 0;
    }
    auto b = std::make_unique<Brush>();
    b->log = *plbrush;
    return InsertObject(std::move(b));
}

HBRUSH GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex > COLOR_INFOBK) return 0;
    HBRUSH &slot = Gdi().sys_brushes[nIndex];
    // One test covers a slot not filled yet and a handle that no longer names a brush. As slot is
    // a reference, the new handle is kept for the next call.
    if (!GetBrush(slot)) {
        auto b = std::make_unique<Brush>();
        b->log = LOGBRUSH{BS_SOLID, GetSysColor(nIndex), 0};
        b->stock = true;
        slot = InsertObject(std::move(b));
    }
    return slot;
}

int FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
    DeviceContext *dc = GetDeviceContext(hDC);
    Target t;
    BrushFill fill;
    // The DC is tested first because ResolveBrush needs it. Once all four tests pass the result is
    // 1, even if the clip leaves nothing to draw.
    if (!dc || !lprc || !ResolveTarget(hDC, &t) || !ResolveBrush(*dc, hbr, &fill)) return 0;
    // The right and bottom edges are outside the rectangle.
    FillSurface(t, LogicalToSurface(t, *lprc), fill);
    return 1;
}

// Draws four strips one pixel thick, all inside the rectangle: for (10, 10, 20, 15) these are rows
// 10 and 14 and columns 10 and 19. The corners are filled twice with the same value.
int FrameRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
    DeviceContext *dc = GetDeviceContext(hDC);
    Target t;
    BrushFill fill;
    if (!dc || !lprc || !ResolveTarget(hDC, &t) || !ResolveBrush(*dc, hbr, &fill)) return 0;
    RECT r = LogicalToSurface(t, *lprc);
    // Without this test an empty rectangle would still draw: with top and bottom both 5, the
    // strips would be rows 5 and 4.
    if (r.left >= r.right || r.top >= r.bottom) return 1;
    FillSurface(t, RECT{r.left, r.top, r.right, r.top + 1}, fill);
    FillSurface(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, fill);
    FillSurface(t, RECT{r.left, r.top, r.left + 1, r.bottom}, fill);
    FillSurface(t, RECT{r.right - 1, r.top, r.right, r.bottom}, fill);
    return 1;
}

namespace {

// Every case but an RGB colour inside the clip of a colour surface.
[[gnu::noinline]] COLORREF SetPixelAny(DeviceContext *dc, int x, int y, COLORREF color) {
    const Target *target = dc ? TargetOf(*dc) : nullptr;
    if (!target) return CLR_INVALID;
    const Target &t = *target;
    // In 64 bits: extreme coordinates fall outside the clip instead of overflowing.
    const std::int64_t sx = std::int64_t{x} + t.dx, sy = std::int64_t{y} + t.dy;
    if (sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom) return CLR_INVALID;
    // Reached only after the clip test, so a negative coordinate is not cast to an unsigned index.
    std::size_t i = static_cast<std::size_t>(sy) * t.width + static_cast<std::size_t>(sx);
    std::uint32_t pixel = PixelOf(*dc, color);
    if (t.Mono()) {
        t.mono[i] = MonoOf(pixel);
        return t.mono[i] ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    t.colour[i] = pixel;
    // Must come before the read below, since the commit may change the stored pixel.
    CommitPixel(t, static_cast<int>(sx), static_cast<int>(sy));
    // The colour really set: on a palette display the nearest system colour.
    return PixelToRgb(t.colour[i]);
}

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DeviceContext *dc = GetDeviceContext(hdc);
    // A high byte of 0x01 marks a palette index, which needs the DC to become a colour, so it goes
    // to SetPixelAny.
    if (dc && (color >> 24) != 0x01) [[likely]] {
        const Target *t = KeptTarget(*dc);
        if (t && t->write.Contains(x, y)) {
            *t->write.At(x, y) = RgbToPixel(color & 0xFFFFFF);
            if (t->screen) TheScreen().MarkDirtyPixel(t->write.SurfaceX(x), t->write.SurfaceY(y));
            // Only the high byte is dropped: 0x02FF8000 returns 0xFF8000.
            return color & 0xFFFFFF;
        }
    }
    return SetPixelAny(dc, x, y, color);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Target t;
    if (!ResolveTarget(hdc, &t)) return CLR_INVALID;
    int sx = ToSurface(x, t.dx), sy = ToSurface(y, t.dy);
    // Reading obeys the clip as writing does, so a pixel that exists but is clipped away gives
    // CLR_INVALID.
    if (sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom) return CLR_INVALID;
    std::size_t i = static_cast<std::size_t>(sy) * t.width + sx;
    if (t.Mono()) return t.mono[i] ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return PixelToRgb(t.colour[i]);
}
