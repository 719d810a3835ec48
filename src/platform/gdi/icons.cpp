// The six predefined icons, drawn here in the classic style, and DrawIcon.
#include <cmath>

#include "platform/gdi/gdi_state.h"
#include "platform/win32/user.h"

namespace vexa::platform {
namespace {

// Paints six 32 x 32 icons in code and copies them onto device contexts. LoadIconA turns a
// resource id into an index from 0 to 5, and PredefinedIcon draws that icon on first request and
// keeps its handle in the shared GDI state. The drawing functions layer boxes, discs and rings
// through one pixel writer, so later shapes cover earlier ones and untouched pixels stay
// transparent. DrawIcon clips the opaque pixels against the resolved target, writes them and then
// commits the area.
constexpr int N = Icon::kSize;
constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kNavy = 0x000080,
                        kBlue = 0x0000FF, kYellow = 0xFFFF00, kGreen = 0x00C000, kGrey = 0xC0C0C0;

// Holds a reference, so the icon must outlive it.
struct Art {
    Icon &icon;
    void Put(int x, int y, std::uint32_t c) {
        // Pixels off the icon are dropped here, so the shapes need no bounds checks of their own.
        if (x < 0 || y < 0 || x >= N || y >= N) return;
        icon.pixels[y * N + x] = c;
        icon.opaque[y * N + x] = true;
    }
    // The right and bottom edges are exclusive: Box(3, 5, 29, 9) fills columns 3 to 28 and rows 5
    // to 8.
    void Box(int l, int t, int r, int b, std::uint32_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Put(x, y, c);
    }
    // A disc of radius r around the pixel-centre point (cx, cy), with an outline of `edge` pixels.
    void Disc(double cx, double cy, double r, std::uint32_t fill, std::uint32_t outline, double edge) {
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                // Distances run from pixel centres, so a centre of 16 lies on the border between
                // pixels 15 and 16 and the disc comes out symmetrical.
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= r) Put(x, y, d > r - edge ? outline : fill);
            }
    }
    // Paints the band between radii r1 and r2, both included, where `keep` agrees; `keep` cuts the
    // band open into an arc.
    void Ring(double cx, double cy, double r1, double r2, std::uint32_t c, bool (*keep)(int, int)) {
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d >= r1 && d <= r2 && keep(x, y)) Put(x, y, c);
            }
    }
};

void DrawApplication(Art &a) {
    a.Box(2, 4, 30, 28, kBlack);
    a.Box(3, 5, 29, 27, kWhite);
    a.Box(3, 5, 29, 9, kNavy);
    a.Box(25, 6, 28, 8, kGrey);
}

void DrawHand(Art &a) {
    a.Disc(16, 16, 15, kRed, kBlack, 1.2);
    // A white cross from corner to corner.
    for (int i = 9; i < 23; ++i)
        for (int w = -1; w <= 1; ++w) {
            a.Put(i + w, i, kWhite);
            a.Put(31 - i + w, i, kWhite);
        }
}

void DrawQuestion(Art &a) {
    a.Disc(16, 15, 14, kWhite, kBlack, 1.2);
    a.Box(11, 27, 16, 31, kBlack);  // the balloon's tail
    // Leaves one black column on each side and two black rows below, and opens the disc's outline
    // where the tail joins it, so it has to follow both shapes.
    a.Box(12, 27, 15, 29, kWhite);
    // Drops the lower left quarter, leaving the hook of the question mark.
    a.Ring(16, 11.5, 3.2, 6.2, kBlue, [](int x, int y) { return y < 12 || x > 16; });
    a.Box(15, 16, 19, 20, kBlue);
    a.Box(15, 21, 19, 25, kBlue);
}

void DrawExclamation(Art &a) {
    // A yellow triangle with a black edge, its apex at the top centre.
    for (int y = 2; y < 30; ++y) {
        // The half width grows from 0 at row 2 to about 14.5 at row 29. Row 2 is therefore empty,
        // row 3 spans columns 15 and 16, and row 29 spans columns 1 to 30.
        double half = (y - 2) * 15.0 / 28.0;
        int l = static_cast<int>(std::floor(16 - half)), r = static_cast<int>(std::ceil(16 + half));
        for (int x = l; x < r; ++x) a.Put(x, y, (x <= l || x >= r - 1 || y == 29) ? kBlack : kYellow);
    }
    a.Box(15, 10, 17, 22, kBlack);
    a.Box(14, 11, 18, 19, kBlack);
    a.Box(15, 24, 17, 27, kBlack);
}

void DrawAsterisk(Art &a) {
    a.Disc(16, 15, 14, kWhite, kBlack, 1.2);
    a.Box(11, 27, 16, 31, kBlack);
    a.Box(12, 27, 15, 29, kWhite);
    a.Box(14, 6, 18, 10, kBlue);   // the dot of the "i"
    a.Box(14, 12, 18, 23, kBlue);  // its stem
    a.Box(12, 12, 14, 14, kBlue);
    a.Box(12, 22, 20, 24, kBlue);
}

void DrawLogo(Art &a) {
    a.Box(3, 3, 15, 15, kRed);
    a.Box(17, 3, 29, 15, kGreen);
    a.Box(3, 17, 15, 29, kBlue);
    a.Box(17, 17, 29, 29, kYellow);
}

// The index must be 0 to 5, as nothing here checks it.
HICON PredefinedIcon(int index) {
    HICON &slot = Gdi().icons[index];
    // The handle is looked up rather than compared with 0, so an icon is drawn again once its
    // handle no longer resolves.
    if (Gdi().objects.Get(slot)) return slot;
    auto icon = std::make_unique<Icon>();
    Art art{*icon};
    void (*draw[6])(Art &) = {DrawApplication, DrawHand, DrawQuestion, DrawExclamation, DrawAsterisk, DrawLogo};
    draw[index](art);
    // Set before the insert, which exempts stock objects from injected faults; it also makes
    // DestroyIcon leave the shared icon in place.
    icon->stock = true;
    slot = InsertObject(std::move(icon));
    return slot;
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    // A name given as a string is a pointer, not an id, so it is sorted out before the cast below.
    if (!IS_INTRESOURCE(lpIconName)) return hInstance ? PredefinedIcon(0) : 0;
    auto id = static_cast<ULONG_PTR>(reinterpret_cast<std::uintptr_t>(lpIconName));
    if (hInstance == 0) {
        if (id < 32512 || id > 32517) return 0;
        // For example, 32515 gives index 3, the exclamation triangle.
        return PredefinedIcon(static_cast<int>(id - 32512));
    }
    // The program's own icon resources are not kept; it shows the application icon.
    return PredefinedIcon(0);
}

BOOL DestroyIcon(HICON hIcon) {
    GdiObject *o = Gdi().objects.Get(hIcon);
    if (!o || o->Type() != ObjectType::Icon) return FALSE;
    // A predefined icon stays in the table, yet the call still reports success.
    if (!o->stock) Gdi().objects.Remove(hIcon);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    const Icon *icon = GetObjectOf<Icon>(hIcon, ObjectType::Icon);
    Target t;
    if (!icon || !ResolveTarget(hDC, &t)) return FALSE;
    // The sums are held to 2^29 either way, so adding up to 32 below cannot overflow.
    int sx = ToSurface(X, t.dx), sy = ToSurface(Y, t.dy);
    for (int y = 0; y < N; ++y) {
        int py = sy + y;
        if (py < t.clip.top || py >= t.clip.bottom) continue;
        for (int x = 0; x < N; ++x) {
            int px = sx + x;
            if (px < t.clip.left || px >= t.clip.right || !icon->opaque[y * N + x]) continue;
            // The clip lies inside the surface, so the index stays in range.
            std::size_t i = static_cast<std::size_t>(py) * t.width + px;
            if (t.Mono()) t.mono[i] = MonoOf(icon->pixels[y * N + x]);
            else t.colour[i] = icon->pixels[y * N + x];
        }
    }
    // The whole square can be passed because CommitTarget cuts it to the clip, and does nothing
    // for a surface that is not the screen.
    CommitTarget(t, RECT{sx, sy, sx + N, sy + N});
    return TRUE;
}
