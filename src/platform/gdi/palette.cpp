// Logical palettes, the system palette and the palette display emulation: on a display of
// 8 bits or fewer, every pixel written to the screen becomes the nearest system palette colour
// (20 static colours plus the entries of the palette realised last), so the screen shows what a
// 256-colour display would show.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gdi/gdi_state.h"
#include "platform/screen.h"

namespace vexa::platform {
namespace {

constexpr int kStaticHalf = 10;

struct SystemPalette {
    std::array<std::uint32_t, 256> colours{};  // 0x00RRGGBB
    std::array<bool, 256> used{};
    int bits = 0;  // the depth the palette was built for
    // Direct-mapped cache of nearest colours: key is the colour plus one (0 = empty).
    std::vector<std::uint32_t> cache_key, cache_value;
};

SystemPalette &Sys() {
    static SystemPalette s;
    return s;
}

std::uint32_t EntryPixel(const PALETTEENTRY &e) {
    return (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
}

void ClearCache() {
    SystemPalette &s = Sys();
    s.cache_key.assign(1u << 16, 0);
    s.cache_value.assign(1u << 16, 0);
}

// Builds the static part for the screen's depth: 1 bit black and white, 4 bits the 16 VGA
// colours, 8 bits the 20 static colours at both ends of the 256 entries.
void BuildStatic(int bits) {
    SystemPalette &s = Sys();
    s.bits = bits;
    s.used.fill(false);
    s.colours.fill(0);
    if (bits <= 1) {
        s.colours[0] = 0, s.colours[1] = 0xFFFFFF;
        s.used[0] = s.used[1] = true;
    } else if (bits <= 4) {
        static const std::uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        for (int i = 0; i < 16; ++i) s.colours[i] = vga[i], s.used[i] = true;
    } else {
        const Palette *def = GetPalette(GetStockObject(DEFAULT_PALETTE));
        for (int i = 0; i < kStaticHalf; ++i) {
            s.colours[i] = EntryPixel(def->entries[i]);
            s.colours[255 - i] = EntryPixel(def->entries[19 - i]);
            s.used[i] = s.used[255 - i] = true;
        }
    }
    ClearCache();
}

void EnsureBuilt() {
    int bits = TheScreen().Bits();
    if (Sys().bits != bits || Sys().cache_key.empty()) BuildStatic(bits);
}

std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
    int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// Index of the nearest entry; ties go to the lowest index.
template <typename Get>
std::size_t NearestIndex(std::size_t count, std::uint32_t pixel, Get get) {
    std::size_t best = 0;
    std::uint32_t best_distance = ~0u;
    for (std::size_t i = 0; i < count; ++i) {
        auto [ok, colour] = get(i);
        if (!ok) continue;
        std::uint32_t d = Distance(pixel, colour);
        if (d < best_distance) best_distance = d, best = i;
        if (d == 0) break;
    }
    return best;
}

}  // namespace

bool PaletteDisplay() { return TheScreen().Bits() <= 8; }

std::uint32_t NearestSystemColour(std::uint32_t pixel) {
    EnsureBuilt();
    SystemPalette &s = Sys();
    pixel &= 0xFFFFFF;
    std::uint32_t slot = ((pixel * 2654435761u) >> 16) & 0xFFFF;
    if (s.cache_key[slot] == pixel + 1) return s.cache_value[slot];
    std::size_t i = NearestIndex(256, pixel, [&](std::size_t k) { return std::pair{s.used[k], s.colours[k]}; });
    s.cache_key[slot] = pixel + 1;
    s.cache_value[slot] = s.colours[i];
    return s.colours[i];
}

void MapToSystemPalette(std::uint32_t *row, int count) {
    std::uint32_t last_in = ~0u, last_out = 0;
    for (int i = 0; i < count; ++i) {
        if (row[i] != last_in) last_in = row[i], last_out = NearestSystemColour(row[i]);
        row[i] = last_out;
    }
}

void ResetPalettes() { Sys() = SystemPalette{}; }

}  // namespace vexa::platform

using namespace vexa::platform;

HPALETTE CreatePalette(const LOGPALETTE *plpal) {
    if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0) return 0;
    auto p = std::make_unique<Palette>();
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return InsertObject(std::move(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !GetPalette(hPal) || Gdi().objects.Get(hPal)->delete_pending) return 0;
    HPALETTE previous = dc->state.palette;
    if (previous == hPal) return previous;
    AddReference(hPal);
    dc->state.palette = hPal;
    DropReference(previous);
    return previous;
}

UINT RealizePalette(HDC hdc) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return GDI_ERROR;
    const Palette *p = GetPalette(dc->state.palette);
    if (!p || p->stock || !PaletteDisplay() || TheScreen().Bits() != 8) return 0;
    EnsureBuilt();
    SystemPalette &s = Sys();
    // The realised palette takes the free middle entries; colours the system palette already
    // holds are shared instead (unless the entry asks not to be collapsed).
    std::array<std::uint32_t, 256> colours = s.colours;
    std::array<bool, 256> used{};
    for (int i = 0; i < kStaticHalf; ++i) used[i] = used[255 - i] = true;
    int next = kStaticHalf;
    UINT placed = 0;
    for (const PALETTEENTRY &e : p->entries) {
        std::uint32_t c = EntryPixel(e);
        bool present = false;
        if (!(e.peFlags & PC_NOCOLLAPSE))
            for (int i = 0; i < 256 && !present; ++i) present = used[i] && colours[i] == c;
        if (present) continue;
        if (next > 255 - kStaticHalf) break;
        colours[next] = c;
        used[next] = true;
        ++next, ++placed;
    }
    if (colours != s.colours || used != s.used) {
        s.colours = colours;
        s.used = used;
        ClearCache();
    }
    return placed;
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
    const Palette *p = GetPalette(hpal);
    if (!p) return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (!pPalEntries) return size;
    if (iStart >= size) return 0;
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(p->entries.begin() + iStart, n, pPalEntries);
    return n;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
    if (!GetDeviceContext(hdc) || !PaletteDisplay()) return 0;
    EnsureBuilt();
    UINT size = 1u << TheScreen().Bits();
    if (!pPalEntries) return size;
    if (iStart >= size) return 0;
    UINT n = std::min(cEntries, size - iStart);
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t c = Sys().colours[iStart + i];
        pPalEntries[i] = PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
    }
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    const Palette *p = GetPalette(h);
    if (!p) return CLR_INVALID;
    std::uint32_t pixel = RgbToPixel(color & 0xFFFFFF);
    return static_cast<UINT>(NearestIndex(p->entries.size(), pixel,
                                          [&](std::size_t i) { return std::pair{true, EntryPixel(p->entries[i])}; }));
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return CLR_INVALID;
    std::uint32_t pixel = PixelOf(*dc, color);
    // On a palette display the colour the screen would show; otherwise every colour exists.
    if (PaletteDisplay()) pixel = NearestSystemColour(pixel);
    return PixelToRgb(pixel);
}
