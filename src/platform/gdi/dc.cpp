// Device contexts: window and memory DCs, selected objects, saved states, origins, clipping,
// attributes and device capabilities; and where a DC's drawing lands.
#include <algorithm>

#include "platform/fault_injection.h"
#include "platform/gdi/gdi_state.h"
#include "platform/screen.h"
#include "platform/user/window_access.h"

namespace vexa::platform {

namespace {

// Keeps the device contexts and works out which pixels their drawing reaches. A DC holds a
// reference on the objects in its current state and in each saved one, so selecting, saving,
// restoring and freeing must keep those references paired. Drawing uses a Target worked out from
// the window or bitmap, the clip and the origin; it is kept in the DC, stamped with the screen's
// layout generation. Code that changes the bitmap, clip or origin must therefore call Unresolve.
HBITMAP DefaultBitmap() {
    HBITMAP &h = Gdi().default_bitmap;
    // The stored handle is looked up on every call and the bitmap made again when it names
    // nothing, as on first use.
    if (!Gdi().objects.Get(h)) {
        auto b = std::make_unique<Bitmap>();
        b->width = b->height = 1;
        b->bits = 1;
        b->mono.assign(1, 0);
        // The stock mark lets many memory DCs hold this bitmap at once: SelectObject and RestoreDC
        // skip the one-DC rule for it and leave selected_in alone.
        b->stock = true;
        h = InsertObject(std::move(b));
    }
    return h;
}

// The injected failure comes before anything is taken, so a failed call leaves no object or
// reference behind. Only a memory DC is given a bitmap.
HDC NewDc(bool memory, HWND hwnd) {
    if (InjectedFault(FaultKind::DeviceContext)) return 0;
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = memory;
    dc->hwnd = hwnd;
    dc->state.pen = GetStockObject(BLACK_PEN);
    dc->state.brush = GetStockObject(WHITE_BRUSH);
    dc->state.font = GetStockObject(SYSTEM_FONT);
    dc->state.palette = GetStockObject(DEFAULT_PALETTE);
    if (memory) dc->state.bitmap = DefaultBitmap();
    // Taken once the slots are filled, as one reference for each object the state names; FreeDc
    // drops the same ones.
    AddStateReferences(dc->state);
    return Gdi().dcs.Insert(std::move(dc));
}

void FreeDc(HDC hdc) {
    std::unique_ptr<DeviceContext> dc = Gdi().dcs.Remove(hdc);
    if (!dc) return;
    // Done while the DC's reference still holds the bitmap. The mark is cleared only when it names
    // this DC; otherwise the bitmap would stay refused to other DCs.
    if (Bitmap *b = GetBitmap(dc->state.bitmap); b && b->selected_in == hdc) b->selected_in = 0;
    for (const DcState &s : dc->saved) DropStateReferences(s);
    DropStateReferences(dc->state);
}

// A clip here is a single rectangle, so COMPLEXREGION is not among the answers. Touching edges
// count as empty: left 5 and right 5 give NULLREGION.
int RegionKind(const RECT &r) { return (r.left >= r.right || r.top >= r.bottom) ? NULLREGION : SIMPLEREGION; }

// The clip in device coordinates, or the whole device when none is set.
RECT DeviceClip(const DeviceContext &dc) {
    RECT area;
    if (!DeviceArea(dc, &area)) return RECT{};
    // The clip is kept relative to the device's own corner, so the area is moved there first: a
    // client area from x = 100 to 740 becomes 0 to 640.
    RECT device{0, 0, area.right - area.left, area.bottom - area.top};
    return dc.state.has_clip ? IntersectRects(device, dc.state.clip) : device;
}

}  // namespace

// Gives the area in surface coordinates: the whole bitmap, the whole screen for window 0, or the
// window's client area on the screen. False when the bitmap or window can't be found.
bool DeviceArea(const DeviceContext &dc, RECT *out) {
    if (dc.memory) {
        const Bitmap *b = GetBitmap(dc.state.bitmap);
        if (!b) return false;
        *out = RECT{0, 0, b->width, b->height};
        return true;
    }
    const Screen &screen = TheScreen();
    if (dc.hwnd == 0) {
        *out = RECT{0, 0, screen.Width(), screen.Height()};
        return true;
    }
    return GetClientScreenRect(dc.hwnd, out);
}

// The answer is one rectangle, so other uncovered parts are given up. With a clip of 0, 0, 100,
// 100 and a hole of 60, 20, 200, 200, the strip above has 2,000 pixels and the one to the left
// 6,000, so the result is 0, 0, 60, 100. On a tie the earlier strip wins.
RECT LargestPartOutside(const RECT &clip, const RECT &hole) {
    RECT overlap = IntersectRects(clip, hole);
    if (overlap.left >= overlap.right || overlap.top >= overlap.bottom) return clip;
    const RECT parts[4] = {
        {clip.left, clip.top, clip.right, overlap.top},      // above the hole
        {clip.left, overlap.bottom, clip.right, clip.bottom},  // below it
        {clip.left, clip.top, overlap.left, clip.bottom},     // left of it
        {overlap.right, clip.top, clip.right, clip.bottom},   // right of it
    };
    // Stays as this empty rectangle when the hole covers the whole clip, so nothing is drawn.
    RECT best{clip.left, clip.top, clip.left, clip.top};
    long long best_area = 0;
    for (const RECT &p : parts) {
        long long area = static_cast<long long>(std::max<LONG>(0, p.right - p.left)) * std::max<LONG>(0, p.bottom - p.top);
        if (area > best_area) best = p, best_area = area;
    }
    return best;
}

namespace {

// Single-pixel access to `r` (surface coordinates, inside the surface) from logical
// coordinates; none when there are no colour pixels or the rectangle is empty.
PixelWindow WindowOn(std::uint32_t *colour, int width, const RECT &r, int dx, int dy) {
    PixelWindow p;
    if (!colour || r.left >= r.right || r.top >= r.bottom) return p;
    // Adding ox to a logical x gives the column within `r`: with dx = 100 and r.left = 120, x = 30
    // is surface column 130 and window column 10. The subtraction is done in 64 bits so that
    // extreme origins do not overflow.
    p.ox = std::int64_t{dx} - r.left;
    p.oy = std::int64_t{dy} - r.top;
    p.w = static_cast<std::uint64_t>(r.right - r.left);
    p.h = static_cast<std::uint64_t>(r.bottom - r.top);
    p.stride = static_cast<std::size_t>(width);
    p.corner = colour + static_cast<std::size_t>(r.top) * p.stride + r.left;
    p.dx = dx;
    p.dy = dy;
    return p;
}

// Where a DC's drawing lands, worked out from the windows and the DC as they stand.
bool ResolveNow(const DeviceContext *dc, Target *t) {
    RECT area;
    // This also fails for a memory DC whose bitmap is gone, which is why the bitmap looked up
    // below is used without a null check.
    if (!DeviceArea(*dc, &area)) return false;
    *t = Target{};
    RECT bounds;
    if (dc->memory) {
        Bitmap *b = GetBitmap(dc->state.bitmap);
        t->width = b->width;
        t->height = b->height;
        // The target borrows these pixels and does not own them, so it must not outlive the bitmap
        // or be used after another one is selected.
        if (b->Mono()) t->mono = b->mono.data();
        else t->colour = b->colour.data();
    } else {
        Screen &screen = TheScreen();
        t->colour = screen.Pixels();
        t->width = screen.Width();
        t->height = screen.Height();
        t->screen = true;
    }
    bounds = RECT{0, 0, t->width, t->height};
    // Window DCs draw on the client area, children not cut out.
    RECT clip = IntersectRects(area, bounds);
    // Kept before the DC's clip and the windows above cut it down: `read` is built on this wider
    // area, `write` on the final clip.
    t->device = clip;
    if (dc->state.has_clip) {
        // From device to surface coordinates: a clip from 10 to 50 in a client area that starts at
        // 200 becomes 210 to 250.
        RECT user = dc->state.clip;
        user.left += area.left, user.right += area.left;
        user.top += area.top, user.bottom += area.top;
        clip = IntersectRects(clip, user);
    }
    // Top-level windows above this one keep its drawing out: the clip shrinks to the largest
    // part of itself that none of them covers.
    if (!dc->memory && dc->hwnd)
        for (const RECT &above : ObscuringWindows(dc->hwnd)) clip = LargestPartOutside(clip, above);
    t->clip = clip;
    t->ox = area.left;
    t->oy = area.top;
    // What to add to a logical x to reach the surface: with the area at 200 and the window origin
    // at 20, dx is 180 and logical 30 lands at 210.
    t->dx = Far(std::int64_t{area.left} - dc->state.window_org.x);
    t->dy = Far(std::int64_t{area.top} - dc->state.window_org.y);
    // Writes on the palette display are mapped to the system palette: not single stores.
    const bool mapped = t->screen && TheScreen().Bits() <= 8;
    // A null pointer makes WindowOn return its default window, so single-pixel writes get no
    // direct access on a palette display, while reads keep theirs.
    t->write = WindowOn(mapped ? nullptr : t->colour, t->width, t->clip, t->dx, t->dy);
    t->read = WindowOn(t->colour, t->width, t->device, t->dx, t->dy);
    return true;
}

}  // namespace

// Returns a pointer into the DC, good only until the DC is resolved again or freed. The generation
// is read before resolving, so a layout change in between would leave the older stamp and not pass
// for current.
const Target *ResolveTargetOf(DeviceContext &dc) {
    const std::uint64_t now = TheScreen().LayoutGeneration();
    if (!ResolveNow(&dc, &dc.resolved)) {
        // After a failure `resolved` still holds the earlier target, so its stamp must go.
        dc.resolved_at = 0;
        return nullptr;
    }
    dc.resolved_at = now;
    return &dc.resolved;
}

// Hands out a copy, which a later resolve of the DC does not alter, though its pixel pointers are
// still borrowed. On failure `*t` is left as it was.
bool ResolveTarget(HDC hdc, Target *t) {
    DeviceContext *dc = GetDeviceContext(hdc);
    const Target *resolved = dc ? TargetOf(*dc) : nullptr;
    if (!resolved) return false;
    *t = *resolved;
    return true;
}

// Keeps the low 24 bits, so 0xAB123456 becomes 0x00123456. The area may hang over the surface's
// edges, as it is clipped first; a monochrome target has no such byte.
void ClearUnusedByte(const Target &t, const RECT &area) {
    if (!t.colour) return;
    RECT r = IntersectRects(area, RECT{0, 0, t.width, t.height});
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t *row = t.colour + static_cast<std::size_t>(y) * t.width;
        for (int x = r.left; x < r.right; ++x) row[x] &= 0xFFFFFF;
    }
}

// Unlike ClearUnusedByte, this does not clip: `r` must already lie inside a colour surface.
void MapScreenToPalette(const Target &t, const RECT &r) {
    for (int y = r.top; y < r.bottom; ++y)
        MapToSystemPalette(t.colour + static_cast<std::size_t>(y) * t.width + r.left, r.right - r.left);
}

// The index is the low 16 bits, so 0x01000005 means entry 5; one past the end falls back to entry
// 0. The result has red in the high byte, the reverse of a COLORREF: pure red is 0xFF0000.
std::uint32_t PaletteIndexPixel(const DeviceContext &dc, COLORREF colour) {
    const Palette *p = GetPalette(dc.state.palette);
    std::size_t i = colour & 0xFFFF;
    if (!p || p->entries.empty()) return 0;
    if (i >= p->entries.size()) i = 0;
    const PALETTEENTRY &e = p->entries[i];
    return (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
}

}  // namespace vexa::platform

using namespace vexa::platform;

HDC GetDC(HWND hWnd) {
    if (hWnd != 0) {
        RECT r;
        // Only checks that the window can be found. The rectangle is thrown away because the
        // position is looked up afresh when the target is resolved.
        if (!GetClientScreenRect(hWnd, &r)) return 0;
    }
    return NewDc(false, hWnd);
}

// The window argument is not compared with the DC's own. Memory DCs are refused and left to
// DeleteDC.
int ReleaseDC(HWND hWnd, HDC hDC) {
    DeviceContext *dc = GetDeviceContext(hDC);
    if (!dc || dc->memory) return 0;
    FreeDc(hDC);
    return 1;
}

// The given DC is only checked, and nothing is copied from it: the new one starts with the default
// attributes and the 1 x 1 monochrome bitmap.
HDC CreateCompatibleDC(HDC hdc) {
    if (hdc != 0 && !GetDeviceContext(hdc)) return 0;
    return NewDc(true, 0);
}

BOOL DeleteDC(HDC hdc) {
    if (!GetDeviceContext(hdc)) return FALSE;
    FreeDc(hdc);
    return TRUE;
}

// Returns the handle that was selected before, so that the caller can put it back, or 0 when
// nothing changed because of a bad handle or an object awaiting deletion.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DeviceContext *dc = GetDeviceContext(hdc);
    GdiObject *o = Gdi().objects.Get(h);
    if (!dc || !o || o->delete_pending) return 0;
    HGDIOBJ *slot = nullptr;
    switch (o->Type()) {
    case ObjectType::Pen: slot = &dc->state.pen; break;
    case ObjectType::Brush: slot = &dc->state.brush; break;
    case ObjectType::Font: slot = &dc->state.font; break;
    // A region is copied into the clip and not held, so the result is a region kind, not a handle,
    // and no reference changes.
    case ObjectType::Region: return static_cast<HGDIOBJ>(SelectClipRgn(hdc, h));
    case ObjectType::Palette: return 0;  // SelectPalette's job
    case ObjectType::Icon: return 0;
    case ObjectType::Bitmap: {
        if (!dc->memory) return 0;
        Bitmap *b = static_cast<Bitmap *>(o);
        // A bitmap is in one memory DC at a time (the shared default one excepted).
        if (!b->stock && b->selected_in != 0 && b->selected_in != hdc) return 0;
        // The old bitmap is released before the new one is claimed. When the same bitmap is
        // selected again, the other order would leave it marked as free.
        if (Bitmap *old = GetBitmap(dc->state.bitmap); old && old->selected_in == hdc) old->selected_in = 0;
        if (!b->stock) b->selected_in = hdc;
        slot = &dc->state.bitmap;
        dc->Unresolve();
        break;
    }
    }
    HGDIOBJ previous = *slot;
    // The DC already holds its one reference on this object; a second would never be dropped.
    if (previous == h) return previous;
    AddReference(h);
    *slot = h;
    // Dropped only after the slot names the new object, so the DC never points at something it no
    // longer holds.
    DropReference(previous);
    return previous;
}

// The handle comes without a reference of its own. DefaultMonoBitmap can still use it after
// deleting the DC because the default bitmap is a stock object kept in the GDI state.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return 0;
    switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_PAL: return dc->state.palette;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return 0;
    }
}

// Returns the depth, 1 for the first save, which RestoreDC accepts as a positive number. The copy
// takes its own references, so its objects stay held when others are selected later.
int SaveDC(HDC hdc) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return 0;
    AddStateReferences(dc->state);
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // Positive: that saved state; negative: relative to the latest.
    int index = nSavedDC > 0 ? nSavedDC : count + nSavedDC + 1;
    // With three states saved, -1 gives 3 and -3 gives 1; 0 gives 4 and is refused.
    if (index < 1 || index > count) return FALSE;
    DcState restored = dc->saved[static_cast<std::size_t>(index - 1)];
    Bitmap *now = GetBitmap(dc->state.bitmap);
    Bitmap *then = GetBitmap(restored.bitmap);
    // Another DC may have taken the bitmap since the save. This is checked before anything is
    // changed, so a refusal leaves the DC whole.
    if (dc->memory && then && !then->stock && then->selected_in != 0 && then->selected_in != hdc) return FALSE;
    // Release first, then claim, so that a bitmap in both states ends up marked as held.
    if (now && now->selected_in == hdc) now->selected_in = 0;
    if (then && !then->stock) then->selected_in = hdc;
    // The states above the restored one are dropped; the restored one moves into the DC.
    for (int i = count - 1; i >= index; --i) DropStateReferences(dc->saved[static_cast<std::size_t>(i)]);
    // The restored state brings the references SaveDC took for it, so none are added here and its
    // entry is cut off without a drop. Restoring 2 of 3 drops state 3, moves 2 into the DC and
    // leaves 1 saved.
    DropStateReferences(dc->state);
    dc->saved.resize(static_cast<std::size_t>(index - 1));
    dc->state = restored;
    dc->Unresolve();
    return TRUE;
}

// Describes the screen whichever DC is given, even a memory DC with a monochrome bitmap; 0 is
// accepted as well.
int GetDeviceCaps(HDC hdc, int index) {
    if (hdc != 0 && !GetDeviceContext(hdc)) return 0;
    const Screen &screen = TheScreen();
    bool palette = screen.Bits() <= 8;
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 pixels an inch, in whole numbers: 1920 * 254 / 960 = 508.
    case HORZSIZE: return screen.Width() * 254 / 960;
    case VERTSIZE: return screen.Height() * 254 / 960;
    case HORZRES: return screen.Width();
    case VERTRES: return screen.Height();
    case BITSPIXEL: return screen.Bits();
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    // An 8-bit display reports its 20 reserved colours, a 4-bit one all 16, and deeper ones -1.
    case NUMCOLORS: return palette ? (screen.Bits() == 8 ? 20 : (1 << screen.Bits())) : -1;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return palette ? (1 << screen.Bits()) : 0;
    case NUMRESERVED: return palette ? 20 : 0;
    case COLORRES: return palette ? 18 : 24;
    default: return 0;
    }
}

int SetMapMode(HDC hdc, int iMode) {
    DeviceContext *dc = GetDeviceContext(hdc);
    // Only MM_TEXT, one logical unit a pixel, is provided.
    if (!dc || iMode != MM_TEXT) return 0;
    int previous = dc->state.map_mode;
    dc->state.map_mode = iMode;
    return previous;
}

int GetMapMode(HDC hdc) {
    DeviceContext *dc = GetDeviceContext(hdc);
    return dc ? dc->state.map_mode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.window_org;
    dc->state.window_org = POINT{x, y};
    // The resolved dx and dy were worked out from the old origin. The clip does not move with the
    // origin, since it is kept in device coordinates.
    dc->Unresolve();
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppt) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->state.window_org;
    return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return ERROR;
    // Logical to device coordinates.
    std::int64_t ox = -std::int64_t{dc->state.window_org.x};
    std::int64_t oy = -std::int64_t{dc->state.window_org.y};
    // The corners may come in either order: with the origin at 10, left 50 and right 20 become 10
    // to 40.
    RECT r{ToSurface(std::min(left, right), ox), ToSurface(std::min(top, bottom), oy), ToSurface(std::max(left, right), ox),
           ToSurface(std::max(top, bottom), oy)};
    // With no clip set, the rectangle is stored as it is, even beyond the device; DeviceClip and
    // ResolveNow cut it to the device later.
    dc->state.clip = dc->state.has_clip ? IntersectRects(dc->state.clip, r) : r;
    if (dc->state.clip.left >= dc->state.clip.right || dc->state.clip.top >= dc->state.clip.bottom)
        dc->state.clip = RECT{0, 0, 0, 0};
    // Stays set for an empty clip too, which then stops all drawing; false would mean the whole
    // device.
    dc->state.has_clip = true;
    dc->Unresolve();
    return RegionKind(DeviceClip(*dc));
}

int SelectClipRgn(HDC hdc, HRGN hrgn) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return ERROR;
    dc->Unresolve();
    if (hrgn == 0) {
        dc->state.has_clip = false;
        return SIMPLEREGION;
    }
    // A bad region handle leaves the earlier clip in force.
    const Region *r = GetRegion(hrgn);
    if (!r) return ERROR;
    // The region is copied, in device coordinates.
    dc->state.has_clip = true;
    // Taken without the window origin, unlike the logical corners given to IntersectClipRect.
    dc->state.clip = r->rect;
    return RegionKind(DeviceClip(*dc));
}

int GetClipBox(HDC hdc, LPRECT lprect) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !lprect) return ERROR;
    // What drawing reaches: the clip as resolved, held to the screen and to the part of it
    // that no window above covers.
    const Target *t = TargetOf(*dc);
    RECT r = t ? IntersectRects(t->clip, t->clip) : RECT{};  // an empty clip as 0, 0, 0, 0
    // Back to logical coordinates: surface 210 with dx = 180 is 30. An empty box skips this, or
    // the origin would shift its zeros. A DC that can't be resolved also gives the empty box and
    // NULLREGION, not ERROR.
    if (r.left < r.right)
        r = RECT{ToSurface(r.left, -std::int64_t{t->dx}), ToSurface(r.top, -std::int64_t{t->dy}),
                 ToSurface(r.right, -std::int64_t{t->dx}), ToSurface(r.bottom, -std::int64_t{t->dy})};
    *lprect = r;
    return RegionKind(r);
}

// These setters store the value unchecked and need no Unresolve, as no part of a Target depends on
// it. `fail` is returned only for a bad DC.
#define VEXA_DC_ATTRIBUTE(Type, Set, Get, field, fail)        \
    Type Set(HDC hdc, Type value) {                            \
        DeviceContext *dc = GetDeviceContext(hdc);             \
        if (!dc) return fail;                                  \
        Type previous = static_cast<Type>(dc->state.field);    \
        dc->state.field = value;                               \
        return previous;                                       \
    }                                                          \
    Type Get(HDC hdc) {                                        \
        DeviceContext *dc = GetDeviceContext(hdc);             \
        return dc ? static_cast<Type>(dc->state.field) : fail; \
    }

VEXA_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, text_colour, CLR_INVALID)
VEXA_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bk_colour, CLR_INVALID)
VEXA_DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, text_align, GDI_ERROR)
#undef VEXA_DC_ATTRIBUTE

int SetBkMode(HDC hdc, int mode) {
    DeviceContext *dc = GetDeviceContext(hdc);
    // The two modes are 1 and 2, so a returned 0 can't be mistaken for a previous mode.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = dc->state.bk_mode;
    dc->state.bk_mode = mode;
    return previous;
}

int GetBkMode(HDC hdc) {
    DeviceContext *dc = GetDeviceContext(hdc);
    return dc ? dc->state.bk_mode : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    int previous = dc->state.poly_fill;
    dc->state.poly_fill = mode;
    return previous;
}
