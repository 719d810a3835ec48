// The GDI object table: stock objects, deletion, GetObjectA and rectangle regions.
#include <cstring>

#include "platform/fault_injection.h"
#include "platform/gdi/blit_batch.h"
#include "platform/gdi/gdi_state.h"

namespace vexa::platform {

// Holds the single GDI state and governs how long its objects live. Objects enter the table
// through InsertObject, and device contexts count the ones they hold. DeleteObject removes an
// unheld object at once but only marks a held one, which DropReference removes when the count
// reaches zero. Stock objects are built on demand, cached by index and left alone by DeleteObject.
GdiState gdi_state;

void ResetGdi() {
    // Gdi() applies any waiting copies, so the batch is reset before the surfaces they work on are
    // replaced.
    ResetGdiBatch();
    ResetText();
    ResetPalettes();
    bool smooth = Gdi().smooth;
    // The assignment destroys both tables with their contents and zeroes the cached stock, brush
    // and icon handles. `smooth` is a setting rather than an object, so it is carried across.
    Gdi() = GdiState{};
    Gdi().smooth = smooth;
}

void SetSmoothDrawing(bool on) { Gdi().smooth = on; }
bool SmoothDrawing() { return Gdi().smooth; }

HGDIOBJ InsertObject(std::unique_ptr<GdiObject> object) {
    // An injected fault returns 0 and frees the object with its unique_ptr. Stock objects are
    // exempt, so `stock` must be set before this call.
    if (!object->stock && InjectedFault(FaultKind::GdiObject)) return 0;
    return Gdi().objects.Insert(std::move(object));
}

// A handle that does not resolve is ignored, here and in DropReference, so unset members of a
// DcState need no check.
void AddReference(HGDIOBJ h) {
    if (GdiObject *o = Gdi().objects.Get(h)) ++o->references;
}

void DropReference(HGDIOBJ h) {
    GdiObject *o = Gdi().objects.Get(h);
    if (!o) return;
    // The guard keeps an unmatched drop from taking the count below zero.
    if (o->references > 0) --o->references;
    // An object deleted while a DC held it goes when the last DC lets it go.
    if (o->references == 0 && o->delete_pending) Gdi().objects.Remove(h);
}

// Must be paired with DropStateReferences on the same handles; a handle changed in between would
// leave one count too high and another too low.
void AddStateReferences(const DcState &s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap, s.palette}) AddReference(h);
}

void DropStateReferences(const DcState &s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap, s.palette}) DropReference(h);
}

namespace {

// Builds a new object at each call; GetStockObject does the caching.
HGDIOBJ MakeStock(int i) {
    std::unique_ptr<GdiObject> object;
    auto brush = [](UINT style, COLORREF colour) {
        auto b = std::make_unique<Brush>();
        b->log = LOGBRUSH{style, colour, 0};
        return b;
    };
    auto pen = [](UINT style, COLORREF colour) {
        auto p = std::make_unique<Pen>();
        p->log = LOGPEN{style, POINT{1, 0}, colour};
        return p;
    };
    auto font = [](LONG height, LONG weight, BYTE pitch, const char *face) {
        auto f = std::make_unique<Font>();
        f->log.lfHeight = height;
        f->log.lfWeight = weight;
        f->log.lfPitchAndFamily = pitch;
        // The record starts zeroed and the last byte is never written, so the name stays
        // terminated.
        std::strncpy(f->log.lfFaceName, face, LF_FACESIZE - 1);
        return f;
    };
    switch (i) {
    case WHITE_BRUSH: object = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: object = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: object = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: object = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: object = brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: object = brush(BS_NULL, 0); break;
    case WHITE_PEN: object = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: object = pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: object = pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    // A positive height is that of the character cell, while a negative one, such as -11 below, is
    // that of the characters without internal leading.
    case SYSTEM_FIXED_FONT: object = font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New"); break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: object = font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: object = font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"); break;
    case DEFAULT_PALETTE: {
        // The 20 static colours of a palette display.
        auto p = std::make_unique<Palette>();
        static const BYTE rgb[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (auto &c : rgb) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        object = std::move(p);
        break;
    }
    // An index that names no object ends here, and its slot stays 0.
    default: return 0;
    }
    object->stock = true;
    return InsertObject(std::move(object));
}

}  // namespace

}  // namespace vexa::platform

using namespace vexa::platform;

HGDIOBJ GetStockObject(int i) {
    if (i < 0 || i > DEFAULT_GUI_FONT) return 0;
    // A reference into the state's array, so the new handle is stored for the next call. Inserting
    // into the object table does not move it.
    HGDIOBJ &slot = Gdi().stock[i];
    if (!Gdi().objects.Get(slot)) slot = MakeStock(i);
    return slot;
}

BOOL DeleteObject(HGDIOBJ ho) {
    GdiObject *o = Gdi().objects.Get(ho);
    if (!o) return FALSE;
    if (o->stock) return TRUE;  // stock objects are never deleted
    if (o->references > 0) {
        // The handle keeps resolving until the last holder drops it. With two references, the
        // first drop leaves 1 and the second removes the object.
        o->delete_pending = true;
        return TRUE;
    }
    Gdi().objects.Remove(ho);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    // The enumerators equal the platform's OBJ_ values and can be cast, except Icon, whose 100 is
    // internal and is reported as 0.
    if (GdiObject *o = Gdi().objects.Get(h)) return o->Type() == ObjectType::Icon ? 0 : static_cast<DWORD>(o->Type());
    if (DeviceContext *dc = GetDeviceContext(h); dc) return dc->memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

int GetObjectA(HANDLE h, int c, LPVOID pv) {
    GdiObject *o = Gdi().objects.Get(h);
    // A negative size would become a huge count once cast for memcpy.
    if (!o || c < 0) return 0;
    // With a null buffer it returns the full size and copies nothing. Otherwise it copies what
    // fits and returns that count, so a 4-byte buffer gets the first 4 bytes of a LOGPEN.
    auto give = [&](const void *record, int size) {
        if (!pv) return size;
        int n = c < size ? c : size;
        std::memcpy(pv, record, static_cast<std::size_t>(n));
        return n;
    };
    switch (o->Type()) {
    case ObjectType::Pen: return give(&static_cast<Pen *>(o)->log, sizeof(LOGPEN));
    case ObjectType::Brush: return give(&static_cast<Brush *>(o)->log, sizeof(LOGBRUSH));
    case ObjectType::Font: return give(&static_cast<Font *>(o)->log, sizeof(LOGFONTA));
    case ObjectType::Palette: {
        // A palette's record is its entry count, not the entries: the default palette gives 20 in
        // two bytes.
        WORD count = static_cast<WORD>(static_cast<Palette *>(o)->entries.size());
        return give(&count, sizeof(WORD));
    }
    case ObjectType::Bitmap: {
        const Bitmap *b = static_cast<Bitmap *>(o);
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bits);
        // Device-dependent rows are padded to 16 bits.
        bm.bmWidthBytes = ((b->width * b->bits + 15) / 16) * 2;
        bm.bmBits = nullptr;
        return give(&bm, sizeof(BITMAP));
    }
    case ObjectType::Region:
    case ObjectType::Icon: return 0;
    }
    return 0;
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    auto r = std::make_unique<Region>();
    // The corners may come in any order.
    r->rect = RECT{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    return InsertObject(std::move(r));
}

HRGN CreateRectRgnIndirect(const RECT *lprect) {
    if (!lprect) return 0;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}
