// Device-dependent bitmaps: colour (32-bit) and monochrome, CreateBitmap and
// CreateCompatibleBitmap.
#include "platform/gdi/gdi_state.h"

namespace vexa::platform {
namespace {

MemoryExtentQuery &Query() {
    static MemoryExtentQuery query = nullptr;
    return query;
}

HBITMAP DefaultMonoBitmap() {
    // A zero-sized request gives the 1 x 1 monochrome bitmap that a new memory DC holds.
    HDC dc = CreateCompatibleDC(0);
    HBITMAP b = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    DeleteDC(dc);
    return b;
}

}  // namespace

void SetMemoryExtentQuery(MemoryExtentQuery query) { Query() = query; }

bool MemoryAvailable(const void *p, std::size_t needed) {
    if (!p) return false;
    std::size_t available = 0;
    if (!Query() || !Query()(p, &available)) return true;  // nothing known: trust the header checks
    return needed <= available;
}

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, bool mono) {
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxBitmapPixels) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->width = width;
    b->height = height;
    b->bits = mono ? 1 : 32;
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (mono) b->mono.assign(count, 0);
    else b->colour.assign(count, 0);
    return b;
}

}  // namespace vexa::platform

using namespace vexa::platform;

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits) {
    if (nWidth == 0 || nHeight == 0) return DefaultMonoBitmap();
    if (nPlanes != 1 || nBitCount == 0 || nBitCount > 32) return 0;
    bool mono = nBitCount == 1;
    auto b = MakeBitmap(nWidth, nHeight, mono);
    if (!b) return 0;
    if (lpBits) {
        // Device-dependent rows are padded to 16 bits; 1-bit rows leftmost pixel in the top bit,
        // 32-bit rows blue, green, red, unused; 24-bit rows blue, green, red.
        const auto *bytes = static_cast<const BYTE *>(lpBits);
        std::size_t stride = ((static_cast<std::size_t>(nWidth) * nBitCount + 15) / 16) * 2;
        if (!MemoryAvailable(lpBits, stride * static_cast<std::size_t>(nHeight))) return 0;
        for (int y = 0; y < nHeight; ++y) {
            const BYTE *row = bytes + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < nWidth; ++x) {
                std::size_t i = static_cast<std::size_t>(y) * nWidth + x;
                if (mono) b->mono[i] = (row[x / 8] >> (7 - x % 8)) & 1;
                else if (nBitCount == 32)
                    b->colour[i] = (std::uint32_t{row[4 * x + 2]} << 16) | (std::uint32_t{row[4 * x + 1]} << 8) | row[4 * x];
                else if (nBitCount == 24)
                    b->colour[i] = (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
            }
        }
    }
    return InsertObject(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc) return 0;
    if (cx == 0 || cy == 0) return DefaultMonoBitmap();
    // A memory DC gives bitmaps like the one it holds (monochrome for a fresh one); a window
    // or screen DC gives colour bitmaps.
    bool mono = false;
    if (dc->memory)
        if (const Bitmap *held = GetBitmap(dc->state.bitmap)) mono = held->Mono();
    auto b = MakeBitmap(cx, cy, mono);
    return b ? InsertObject(std::move(b)) : 0;
}
