// The drawing layer's state: GDI objects and device contexts in their handle tables, and what
// the files of this folder share about them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/handles.h"
#include "platform/screen.h"
#include "platform/win32/gdi.h"

namespace vexa::platform {

// Frees every object and device context; stock objects are made again on their next use.
void ResetGdi();

// Antialiased shapes and text (the `smooth` setting); aliased by default for the classic look.
void SetSmoothDrawing(bool on);
bool SmoothDrawing();

enum class ObjectType { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Palette = OBJ_PAL, Font = OBJ_FONT,
                        Bitmap = OBJ_BITMAP, Region = OBJ_REGION, Icon = 100 };

class GdiObject {
public:
    explicit GdiObject(ObjectType type) : type_(type) {}
    virtual ~GdiObject() = default;
    ObjectType Type() const { return type_; }
    bool stock = false;
    // Device contexts (and their saved states) holding the object; deletion waits for zero.
    int references = 0;
    bool delete_pending = false;

private:
    ObjectType type_;
};

class Pen : public GdiObject {
public:
    Pen() : GdiObject(ObjectType::Pen) {}
    LOGPEN log{};
};

class Brush : public GdiObject {
public:
    Brush() : GdiObject(ObjectType::Brush) {}
    LOGBRUSH log{};
};

struct FontFace;  // the resolved pango font (fonts.cpp)

class Font : public GdiObject {
public:
    Font() : GdiObject(ObjectType::Font) {}
    LOGFONTA log{};
    std::shared_ptr<FontFace> face;  // made on first use
};

class Bitmap : public GdiObject {
public:
    Bitmap() : GdiObject(ObjectType::Bitmap) {}
    int width = 0, height = 0;
    int bits = 32;  // 1 (monochrome, one byte 0 or 1 a pixel) or 32 (0x00RRGGBB)
    std::vector<std::uint32_t> colour;
    std::vector<std::uint8_t> mono;
    HDC selected_in = 0;
    bool Mono() const { return bits == 1; }
};

class Palette : public GdiObject {
public:
    Palette() : GdiObject(ObjectType::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

class Region : public GdiObject {
public:
    Region() : GdiObject(ObjectType::Region) {}
    RECT rect{};  // empty when left >= right or top >= bottom
};

// A 32 x 32 icon: colour pixels and a mask (true where the icon covers what is beneath).
class Icon : public GdiObject {
public:
    Icon() : GdiObject(ObjectType::Icon) {}
    static constexpr int kSize = 32;
    std::uint32_t pixels[kSize * kSize] = {};
    bool opaque[kSize * kSize] = {};
};

// The attributes that SaveDC keeps.
struct DcState {
    HGDIOBJ pen = 0, brush = 0, font = 0, bitmap = 0, palette = 0;
    COLORREF text_colour = RGB(0, 0, 0);
    COLORREF bk_colour = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int poly_fill = ALTERNATE;
    int map_mode = MM_TEXT;
    UINT text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    POINT position{0, 0};
    POINT window_org{0, 0};
    bool has_clip = false;
    RECT clip{};  // device coordinates
};

// A rectangle of a colour surface made ready for single pixels at logical coordinates, so that
// SetPixel and a 1 x 1 BitBlt pay one add and one unsigned compare an axis: (x, y) lies inside
// when x + ox and y + oy, in 64 bits, fall in [0, w) and [0, h). `corner` is the rectangle's
// top-left pixel, null when single pixels take the general path (a monochrome surface, or
// writes on the palette display, which maps every write).
struct PixelWindow {
    std::int64_t ox = 0, oy = 0;
    std::uint64_t w = 0, h = 0;
    std::uint32_t *corner = nullptr;
    std::size_t stride = 0;
    int dx = 0, dy = 0;  // surface = logical + (dx, dy)
    bool Contains(int x, int y) const {
        return static_cast<std::uint64_t>(x + ox) < w && static_cast<std::uint64_t>(y + oy) < h;
    }
    // The pixel at logical (x, y), which the window contains.
    std::uint32_t *At(int x, int y) const {
        return corner + static_cast<std::uint64_t>(y + oy) * stride + static_cast<std::uint64_t>(x + ox);
    }
    // Surface coordinates of the pixel at logical (x, y), which the window contains.
    int SurfaceX(int x) const { return x + dx; }
    int SurfaceY(int y) const { return y + dy; }
};

// Where a DC's drawing lands: a colour (screen or bitmap) or monochrome surface, with the
// clip rectangle and the logical-to-surface offset resolved at the time of the call.
struct Target {
    std::uint32_t *colour = nullptr;
    std::uint8_t *mono = nullptr;
    int width = 0, height = 0;  // of the surface; rows are `width` pixels
    bool screen = false;
    RECT clip{};                // surface coordinates, inside the surface
    RECT device{};              // the device area on the surface, clip aside (what a source offers)
    int dx = 0, dy = 0;         // surface = logical + (dx, dy)
    int ox = 0, oy = 0;         // the device origin on the surface (brush patterns start there)
    PixelWindow write;          // the clip, for writing single pixels
    PixelWindow read;           // the device area, for reading them as a source
    bool Mono() const { return mono != nullptr; }
    bool Empty() const { return clip.left >= clip.right || clip.top >= clip.bottom; }
};

class DeviceContext {
public:
    bool memory = false;
    HWND hwnd = 0;  // window DCs; 0 with !memory: the whole screen
    DcState state;
    std::vector<DcState> saved;
    // Where the drawing lands, as last resolved; valid while `resolved_at` is the screen's
    // layout generation. Whatever changes the DC's own part of it (its bitmap, window origin
    // or clip) calls Unresolve.
    Target resolved;
    std::uint64_t resolved_at = 0;
    void Unresolve() { resolved_at = 0; }
};

struct GdiState {
    HandleTable<GdiObject> objects{HandleKind::GdiObject};
    HandleTable<DeviceContext> dcs{HandleKind::DeviceContext};
    HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
    HBRUSH sys_brushes[COLOR_INFOBK + 1] = {};
    HICON icons[6] = {};  // IDI_APPLICATION ... IDI_WINLOGO
    HBITMAP default_bitmap = 0;  // the 1 x 1 monochrome bitmap of a new memory DC
    bool smooth = false;
};

// At namespace scope, reached through an inline accessor, as the screen is: every drawing
// call looks its device context up here.
extern GdiState gdi_state;
// Copies wait in the open batch (blit_batch.h): every look-up through Gdi() applies them
// first, so no other call reads or draws on a surface before they have landed.
extern bool gdi_batch_pending;
extern bool gdi_batch_open;  // a caller raised the batch limit above 1
void FlushGdiBatch();
inline GdiState &Gdi() {
    if (gdi_batch_pending) [[unlikely]]
        FlushGdiBatch();
    return gdi_state;
}
// The same, leaving the batch waiting: for a copy that may join it.
inline GdiState &GdiKeepingBatch() { return gdi_state; }

// Typed lookups; null for a stale handle or one of another kind.
template <typename T>
T *GetObjectOf(HGDIOBJ handle, ObjectType type) {
    GdiObject *object = Gdi().objects.Get(handle);
    return object && object->Type() == type ? static_cast<T *>(object) : nullptr;
}
inline Pen *GetPen(HGDIOBJ h) { return GetObjectOf<Pen>(h, ObjectType::Pen); }
inline Brush *GetBrush(HGDIOBJ h) { return GetObjectOf<Brush>(h, ObjectType::Brush); }
inline Bitmap *GetBitmap(HGDIOBJ h) { return GetObjectOf<Bitmap>(h, ObjectType::Bitmap); }
inline Palette *GetPalette(HGDIOBJ h) { return GetObjectOf<Palette>(h, ObjectType::Palette); }
inline Region *GetRegion(HGDIOBJ h) { return GetObjectOf<Region>(h, ObjectType::Region); }
inline Font *GetFont(HGDIOBJ h) { return GetObjectOf<Font>(h, ObjectType::Font); }
inline DeviceContext *GetDeviceContext(HDC h) { return Gdi().dcs.Get(h); }

HGDIOBJ InsertObject(std::unique_ptr<GdiObject> object);
// Reference counting of objects held by device contexts.
void AddReference(HGDIOBJ h);
void DropReference(HGDIOBJ h);
void AddStateReferences(const DcState &s);
void DropStateReferences(const DcState &s);

inline std::uint32_t RgbToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// 0x00BBGGRR colour reference to a 0x00RRGGBB pixel (palette indices through the DC's palette).
std::uint32_t PaletteIndexPixel(const DeviceContext &dc, COLORREF colour);
inline std::uint32_t PixelOf(const DeviceContext &dc, COLORREF colour) {
    if ((colour >> 24) == 0x01) [[unlikely]]
        return PaletteIndexPixel(dc, colour);
    return RgbToPixel(colour & 0xFFFFFF);
}
inline COLORREF PixelToRgb(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }
// A colour on a monochrome surface: 1 (white) for light colours, 0 for dark ones.
inline std::uint8_t MonoOf(std::uint32_t pixel) {
    unsigned sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 384 ? 1 : 0;
}


// False when the DC is unknown or has nothing to draw on.
bool ResolveTarget(HDC hdc, Target *out);
// The same for a DC already looked up: the kept target, resolved again only when something
// it depends on changed; null when the DC has nothing to draw on. The check is inline, so a
// drawing call on an unchanged DC pays a compare for it.
const Target *ResolveTargetOf(DeviceContext &dc);
inline const Target *TargetOf(DeviceContext &dc) {
    if (dc.resolved_at == TheScreen().LayoutGeneration()) [[likely]]
        return &dc.resolved;
    return ResolveTargetOf(dc);
}
// The kept target when it is current, else null: for the single-pixel paths, which leave
// resolving to the general path so that they make no call of their own.
inline const Target *KeptTarget(const DeviceContext &dc) {
    return dc.resolved_at == TheScreen().LayoutGeneration() ? &dc.resolved : nullptr;
}
// Device origin of a DC in surface coordinates (a window's client corner) and its device area.
bool DeviceArea(const DeviceContext &dc, RECT *surface_area);
inline RECT IntersectRects(const RECT &a, const RECT &b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
           a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
    return r;
}
// The palette display emulation maps screen pixels in `area` to the system palette.
void MapScreenToPalette(const Target &t, const RECT &area);
// After drawing into `area` (surface coordinates) of a target: palette mapping and dirty mark.
inline void CommitTarget(const Target &t, const RECT &area) {
    if (!t.screen) return;
    RECT r = IntersectRects(area, t.clip);
    if (r.left >= r.right) return;
    Screen &screen = TheScreen();
    if (screen.Bits() <= 8) MapScreenToPalette(t, r);
    screen.MarkDirtyInside(r.left, r.top, r.right, r.bottom);
}
// The same for one pixel inside the target's clip.
inline void CommitPixel(const Target &t, int x, int y) {
    if (!t.screen) return;
    Screen &screen = TheScreen();
    if (screen.Bits() <= 8) MapScreenToPalette(t, RECT{x, y, x + 1, y + 1});
    screen.MarkDirtyInside(x, y, x + 1, y + 1);
}
// Cairo leaves the unused top byte of its RGB24 pixels set; our pixels keep it 0.
void ClearUnusedByte(const Target &t, const RECT &area);
// The largest rectangle of `clip` outside `hole` (all of `clip` when they do not meet).
RECT LargestPartOutside(const RECT &clip, const RECT &hole);
// A coordinate plus an offset in 64 bits, held to a range beyond every surface, so that extreme
// coordinates clip instead of overflowing.
constexpr std::int64_t kFarAway = std::int64_t{1} << 29;
inline LONG Far(std::int64_t v) { return static_cast<LONG>(v < -kFarAway ? -kFarAway : (v > kFarAway ? kFarAway : v)); }
inline LONG ToSurface(std::int64_t v, std::int64_t offset) { return Far(v + offset); }

// A brush as it fills: one colour, or an 8 x 8 pattern (hatches; the hatch background is left
// out under TRANSPARENT). `none` for the null brush.
struct BrushFill {
    bool none = true;
    bool solid = true;
    std::uint32_t pixel = 0;
    std::uint32_t cells[64] = {};
    bool opaque[64] = {};
    std::uint32_t At(int sx, int sy, const Target &t) const { return solid ? pixel : cells[((sy - t.oy) & 7) * 8 + ((sx - t.ox) & 7)]; }
    bool Covers(int sx, int sy, const Target &t) const { return solid || opaque[((sy - t.oy) & 7) * 8 + ((sx - t.ox) & 7)]; }
};
// The brush handle may be a system colour index plus one; false for an unknown handle.
bool ResolveBrush(const DeviceContext &dc, HBRUSH brush, BrushFill *out);
// Fills a surface rectangle (already clipped) with a brush.
void FillSurface(const Target &t, const RECT &r, const BrushFill &fill);

// The palette display emulation: maps screen pixels in `area` to the current system palette.
bool PaletteDisplay();
void MapToSystemPalette(std::uint32_t *row, int count);
std::uint32_t NearestSystemColour(std::uint32_t pixel);
void ResetPalettes();

// Bytes that can be read from `p` on, or false when unknown. DIBs handed to the platform are
// untrusted: when the owner of the memory can tell the extent of a buffer (the global memory
// table), the DIB calls check every row and colour table against it.
using MemoryExtentQuery = bool (*)(const void *p, std::size_t *available);
void SetMemoryExtentQuery(MemoryExtentQuery query);
bool MemoryAvailable(const void *p, std::size_t needed);

// Largest bitmap the layer makes, in pixels (a 16384 x 16384 surface).
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;
// A new bitmap of that size, black (colour) or 0 (monochrome); null when too big.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, bool mono);

// Text state cleanup (font caches).
void ResetText();

}  // namespace vexa::platform
