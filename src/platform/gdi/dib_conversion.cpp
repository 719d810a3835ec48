// Device-independent bitmaps to and from device-dependent ones: CreateDIBitmap, SetDIBits and
// GetDIBits for 1-, 4-, 8-, 16-, 24- and 32-bit uncompressed DIBs, bottom-up and top-down.
// A DIB is untrusted input: every field is checked, sizes are computed without overflow, and
// rows and colour tables are checked against the extent of the memory holding them.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_state.h"

namespace vexa::platform {
namespace {

struct DibFormat {
    int width = 0, height = 0;  // height positive; `top_down` tells the row order
    bool top_down = false;
    int bits = 0;
    std::size_t stride = 0;
    std::vector<std::uint32_t> table;  // colour table as 0x00RRGGBB
};

std::size_t DibStride(int width, int bits) { return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4; }

// Reads and checks the header and colour table. The table holds biClrUsed entries when that is
// smaller than 2^bits (indices past it are black), except in a packed DIB whose pixel rows
// start right after a table of 2^bits entries: every entry there is the table, as the saver
// format keeps it whatever biClrUsed says, so such a picture looks the same on every display.
bool ParseDib(const BITMAPINFO *bmi, UINT usage, const DeviceContext *dc, DibFormat *f, const void *bits) {
    if (!bmi || !MemoryAvailable(bmi, sizeof(BITMAPINFOHEADER))) return false;
    const BITMAPINFOHEADER &h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biPlanes != 1) return false;
    if (h.biCompression != BI_RGB) return false;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    f->width = h.biWidth;
    f->top_down = h.biHeight < 0;
    f->height = f->top_down ? -h.biHeight : h.biHeight;
    if (std::int64_t{f->width} * f->height > kMaxBitmapPixels) return false;
    f->bits = h.biBitCount;
    f->stride = DibStride(f->width, f->bits);
    if (f->bits > 8) return true;
    std::size_t entries = std::size_t{1} << f->bits;
    const BYTE *table = reinterpret_cast<const BYTE *>(bmi) + h.biSize;
    std::size_t entry_size = usage == DIB_PAL_COLORS ? 2 : 4;
    bool full_table_packed = bits == table + entries * entry_size;
    if (h.biClrUsed != 0 && h.biClrUsed < entries && !full_table_packed) entries = h.biClrUsed;
    if (!MemoryAvailable(bmi, h.biSize + entries * entry_size)) return false;
    f->table.assign(std::size_t{1} << f->bits, 0);
    for (std::size_t i = 0; i < entries; ++i) {
        if (usage == DIB_PAL_COLORS) {
            // Indices into the DC's logical palette.
            WORD index;
            std::memcpy(&index, table + 2 * i, 2);
            f->table[i] = dc ? PixelOf(*dc, PALETTEINDEX(index)) : 0;
        } else {
            const BYTE *q = table + 4 * i;
            f->table[i] = (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
        }
    }
    return true;
}

std::uint32_t DecodePixel(const DibFormat &f, const BYTE *row, int x) {
    switch (f.bits) {
    case 1: return f.table[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4: return f.table[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
    case 8: return f.table[row[x]];
    case 16: {
        // 5-5-5, each component widened to 8 bits.
        unsigned v = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
        unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case 24: return (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    default: return (std::uint32_t{row[4 * x + 2]} << 16) | (std::uint32_t{row[4 * x + 1]} << 8) | row[4 * x];
    }
}

// Writes DIB scan lines [start, start + lines) (scan 0 is the bottom row of a bottom-up DIB)
// into the bitmap; returns the number of lines written.
int WriteLines(Bitmap &b, const DibFormat &f, UINT start, UINT lines, const void *bits) {
    if (f.width != b.width || start >= static_cast<UINT>(f.height)) return 0;
    UINT count = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
    if (!bits || !MemoryAvailable(bits, f.stride * count)) return 0;
    const BYTE *data = static_cast<const BYTE *>(bits);
    int rows = std::min(f.height, b.height);
    for (UINT i = 0; i < count; ++i) {
        UINT scan = start + i;
        int y = f.top_down ? static_cast<int>(scan) : f.height - 1 - static_cast<int>(scan);
        if (y >= rows) continue;
        const BYTE *row = data + f.stride * i;
        std::size_t base = static_cast<std::size_t>(y) * b.width;
        if (b.Mono()) {
            for (int x = 0; x < b.width; ++x) b.mono[base + x] = MonoOf(DecodePixel(f, row, x));
        } else if (f.bits == 32) {
            for (int x = 0; x < b.width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                b.colour[base + x] = v & 0xFFFFFF;
            }
        } else if (f.bits == 8) {
            for (int x = 0; x < b.width; ++x) b.colour[base + x] = f.table[row[x]];
        } else if (f.bits == 24) {
            // Photos: blue, green, red bytes, read little-endian so that each pixel's three bytes
            // are its 0x00RRGGBB value; four pixels from three words.
            std::uint32_t *out = b.colour.data() + base;
            int x = 0;
            for (; x + 4 <= b.width; x += 4, row += 12) {
                std::uint32_t w[3];
                std::memcpy(w, row, 12);
                out[x] = w[0] & 0xFFFFFF;
                out[x + 1] = (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
                out[x + 2] = (w[1] >> 16) | ((w[2] & 0xFF) << 16);
                out[x + 3] = w[2] >> 8;
            }
            for (; x < b.width; ++x, row += 3)
                out[x] = (std::uint32_t{row[2]} << 16) | (std::uint32_t{row[1]} << 8) | row[0];
        } else {
            for (int x = 0; x < b.width; ++x) b.colour[base + x] = DecodePixel(f, row, x);
        }
    }
    return static_cast<int>(count);
}

// The colour table GetDIBits gives for a depth of 8 or fewer bits: black and white; the 16
// VGA colours; for 8 bits the DC's own logical palette, or the 20 static colours and a
// 6 x 6 x 6 colour cube when the DC has the default palette.
std::vector<std::uint32_t> OutputTable(const DeviceContext &dc, const Bitmap &b, int bits) {
    std::size_t n = std::size_t{1} << bits;
    std::vector<std::uint32_t> table(n, 0);
    if (bits == 1 || b.Mono()) {
        table[0] = 0;
        if (n > 1) table[n - 1] = 0xFFFFFF;
        if (bits == 1) table[1] = 0xFFFFFF;
        return table;
    }
    if (bits == 4) {
        static const std::uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        std::copy(vga, vga + 16, table.begin());
        return table;
    }
    const Palette *p = GetPalette(dc.state.palette);
    if (p && !p->stock) {
        for (std::size_t i = 0; i < n && i < p->entries.size(); ++i) {
            const PALETTEENTRY &e = p->entries[i];
            table[i] = (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
        }
        return table;
    }
    const Palette *def = GetPalette(GetStockObject(DEFAULT_PALETTE));
    for (int i = 0; i < 10; ++i) {
        auto px = [&](const PALETTEENTRY &e) {
            return (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
        };
        table[i] = px(def->entries[i]);
        table[246 + i] = px(def->entries[10 + i]);
    }
    for (int i = 0; i < 216; ++i)
        table[10 + i] = (std::uint32_t(i / 36 * 51) << 16) | (std::uint32_t(i / 6 % 6 * 51) << 8) | std::uint32_t(i % 6 * 51);
    return table;
}

std::size_t NearestIndex(const std::vector<std::uint32_t> &table, std::uint32_t pixel) {
    std::size_t best = 0;
    int best_d = 1 << 30;
    for (std::size_t i = 0; i < table.size(); ++i) {
        int dr = int((table[i] >> 16) & 0xFF) - int((pixel >> 16) & 0xFF);
        int dg = int((table[i] >> 8) & 0xFF) - int((pixel >> 8) & 0xFF);
        int db = int(table[i] & 0xFF) - int(pixel & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best_d = d, best = i;
        if (d == 0) break;
    }
    return best;
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits,
                       const BITMAPINFO *pbmi, UINT iUsage) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!pbmih || !MemoryAvailable(pbmih, sizeof(BITMAPINFOHEADER))) return 0;
    if (pbmih->biWidth <= 0 || pbmih->biHeight == 0 || pbmih->biHeight == INT32_MIN) return 0;
    int width = pbmih->biWidth, height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    // The bitmap is compatible with the DC: colour for a window or screen DC (or none), like the
    // held bitmap for a memory DC.
    bool mono = false;
    if (dc && dc->memory)
        if (const Bitmap *held = GetBitmap(dc->state.bitmap)) mono = held->Mono();
    auto b = MakeBitmap(width, height, mono);
    if (!b) return 0;
    if (flInit & CBM_INIT) {
        DibFormat f;
        if (!pjBits || !ParseDib(pbmi, iUsage, dc, &f, pjBits) || f.width != width) return 0;
        if (WriteLines(*b, f, 0, static_cast<UINT>(f.height), pjBits) != f.height) return 0;
    }
    return InsertObject(std::move(b));
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void *lpBits, const BITMAPINFO *lpbmi,
              UINT ColorUse) {
    Bitmap *b = GetBitmap(hbm);
    DibFormat f;
    if (!b || !ParseDib(lpbmi, ColorUse, GetDeviceContext(hdc), &f, lpBits)) return 0;
    return WriteLines(*b, f, start, cLines, lpBits);
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
    DeviceContext *dc = GetDeviceContext(hdc);
    const Bitmap *b = GetBitmap(hbm);
    if (!dc || !b || !lpbmi || !MemoryAvailable(lpbmi, sizeof(BITMAPINFOHEADER))) return 0;
    BITMAPINFOHEADER &h = lpbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (h.biBitCount == 0) {
        // Only the format is asked for: the bitmap's own.
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bits);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(b->width, b->bits) * b->height);
        h.biClrUsed = h.biClrImportant = 0;
        return b->height;
    }
    int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    if (h.biCompression != BI_RGB || usage != DIB_RGB_COLORS) return 0;
    bool top_down = h.biHeight < 0;
    h.biWidth = b->width;
    h.biHeight = top_down ? -b->height : b->height;
    h.biPlanes = 1;
    std::size_t stride = DibStride(b->width, bits);
    h.biSizeImage = static_cast<DWORD>(stride * b->height);
    std::vector<std::uint32_t> table;
    if (bits <= 8) {
        table = OutputTable(*dc, *b, bits);
        if (!MemoryAvailable(lpbmi, h.biSize + 4 * table.size())) return 0;
        BYTE *q = reinterpret_cast<BYTE *>(lpbmi) + h.biSize;
        for (std::size_t i = 0; i < table.size(); ++i) {
            q[4 * i] = BYTE(table[i]), q[4 * i + 1] = BYTE(table[i] >> 8), q[4 * i + 2] = BYTE(table[i] >> 16);
            q[4 * i + 3] = 0;
        }
        h.biClrUsed = h.biClrImportant = 0;
    }
    if (!lpvBits) return b->height;
    if (start >= static_cast<UINT>(b->height)) return 0;
    UINT count = std::min<UINT>(cLines, static_cast<UINT>(b->height) - start);
    if (!MemoryAvailable(lpvBits, stride * count)) return 0;
    BYTE *out = static_cast<BYTE *>(lpvBits);
    std::uint32_t last_pixel = ~0u;
    std::size_t last_index = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT scan = start + i;
        int y = top_down ? static_cast<int>(scan) : b->height - 1 - static_cast<int>(scan);
        BYTE *row = out + stride * i;
        std::memset(row, 0, stride);
        std::size_t base = static_cast<std::size_t>(y) * b->width;
        for (int x = 0; x < b->width; ++x) {
            std::uint32_t pixel = b->Mono() ? (b->mono[base + x] ? 0xFFFFFF : 0) : b->colour[base + x];
            if (bits <= 8) {
                std::size_t index;
                if (b->Mono()) index = b->mono[base + x] ? table.size() - 1 : 0;
                else if (pixel == last_pixel) index = last_index;
                else last_pixel = pixel, index = last_index = NearestIndex(table, pixel);
                if (bits == 1) row[x >> 3] |= BYTE(index << (7 - (x & 7)));
                else if (bits == 4) row[x >> 1] |= BYTE((x & 1) ? index : index << 4);
                else row[x] = BYTE(index);
            } else if (bits == 16) {
                unsigned v = ((pixel >> 19) & 31) << 10 | ((pixel >> 11) & 31) << 5 | ((pixel >> 3) & 31);
                row[2 * x] = BYTE(v), row[2 * x + 1] = BYTE(v >> 8);
            } else if (bits == 24) {
                row[3 * x] = BYTE(pixel), row[3 * x + 1] = BYTE(pixel >> 8), row[3 * x + 2] = BYTE(pixel >> 16);
            } else {
                row[4 * x] = BYTE(pixel), row[4 * x + 1] = BYTE(pixel >> 8), row[4 * x + 2] = BYTE(pixel >> 16);
                row[4 * x + 3] = 0;
            }
        }
    }
    return static_cast<int>(count);
}
