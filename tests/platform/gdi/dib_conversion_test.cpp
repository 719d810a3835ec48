// DIB -> bitmap -> DIB round trips for every depth and row order, stride padding, partial
// SetDIBits, and malformed headers.
#include <cstring>

#include "platform/gdi/gdi_fixture.h"
#include "platform/gdi/gdi_state.h"

namespace vexa::testing {
namespace {

// Builds device-independent bitmaps in memory, passes them to CreateDIBitmap and SetDIBits, and
// checks the result through GetDIBits or GetPixel. The header and its colour table share one
// buffer, as BITMAPINFO expects them back to back, while the pixel rows lie in another. Most tests
// take a well-formed DIB with a repeatable pattern from the builder and then replace its rows or
// spoil its header. The two tests of special colour tables lay out their bytes by hand.
struct Dib {
    std::vector<BYTE> header;  // BITMAPINFOHEADER + colour table
    std::vector<BYTE> bits;
    // Points into the header vector, so it goes stale if that vector is resized.
    BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(header.data()); }
};

// Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
// words, so 12 bytes.
std::size_t Stride(int w, int bits) { return ((std::size_t(w) * bits + 31) / 32) * 4; }

// A DIB with a deterministic pattern; palettes for <= 8 bits are the ones GetDIBits gives back
// (black/white, VGA 16, or a 256-entry table the DC has selected).
Dib MakeDib(int w, int h, int bits, const std::vector<RGBQUAD> &table) {
    Dib d;
    // Zero filling also sets biCompression to BI_RGB and biClrUsed to 0, which stands for a full
    // table of 2^bits entries.
    d.header.assign(sizeof(BITMAPINFOHEADER) + 4 * table.size(), 0);
    BITMAPINFOHEADER &bh = d.info()->bmiHeader;
    bh.biSize = sizeof(BITMAPINFOHEADER);
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = WORD(bits);
    // Without a table there is nothing to copy, and an empty vector may hand memcpy a null
    // pointer.
    if (!table.empty()) std::memcpy(d.header.data() + sizeof(BITMAPINFOHEADER), table.data(), 4 * table.size());
    // A negative height marks rows stored top first; the number of rows is its magnitude.
    int rows = h < 0 ? -h : h;
    std::size_t stride = Stride(w, bits);
    d.bits.assign(stride * rows, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE *row = d.bits.data() + stride * y;
            // The first two pixels of row 0 get 5 and 12, which at 4 bits pack into the byte 0x5C.
            unsigned v = unsigned(x * 7 + y * 13 + 5);
            switch (bits) {
            // The leftmost pixel is the highest bit of its byte.
            case 1: row[x / 8] |= BYTE((v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= BYTE((x & 1) ? (v & 15) : (v & 15) << 4); break;
            case 8: row[x] = BYTE(v); break;
            // The bytes are blue, green, red, and the products wrap at 256.
            case 24: row[3 * x] = BYTE(v), row[3 * x + 1] = BYTE(v * 3), row[3 * x + 2] = BYTE(v * 5); break;
            // The fourth byte stays zero, and the round trip expects it back as zero.
            case 32: row[4 * x] = BYTE(v), row[4 * x + 1] = BYTE(v * 3), row[4 * x + 2] = BYTE(v * 5); break;
            }
        }
    return d;
}

std::vector<RGBQUAD> TableFor(int bits) {
    std::vector<RGBQUAD> t;
    if (bits == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
    if (bits == 4) {
        const BYTE vga[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
                                 {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},
                                 {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // The list above is red first and RGBQUAD is blue first, hence the reversed indices.
        for (auto &c : vga) t.push_back(RGBQUAD{c[2], c[1], c[0], 0});
        return t;
    }
    if (bits == 8) {
        // Blue equals the index, so no two entries share a colour and a pixel can come back as one
        // index only.
        for (int i = 0; i < 256; ++i) t.push_back(RGBQUAD{BYTE(i), BYTE(255 - i), BYTE((i * 37) & 0xFF), 0});
        return t;
    }
    return t;
}

class DibConversion : public GdiTest {};

TEST_F(DibConversion, RoundTripsEveryDepthAndRowOrder) {
    HDC screen = GetDC(0);
    // Rows with and without padding both occur: width 4 at 8 bits fills its 4 bytes, while width
    // 33 at 1 bit uses 5 of 8.
    for (int bits : {1, 4, 8, 24, 32})
        for (int w : {1, 3, 4, 7, 33})
            for (int h : {5, -5}) {
                SCOPED_TRACE(::testing::Message() << bits << " bits, " << w << " x " << h);
                std::vector<RGBQUAD> table = TableFor(bits);
                Dib in = MakeDib(w, h, bits, table);
                HPALETTE pal = 0, old = 0;
                if (bits == 8) {
                    // GetDIBits gives 8-bit colours through the DC's palette.
                    std::vector<BYTE> lp(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
                    auto *log = reinterpret_cast<LOGPALETTE *>(lp.data());
                    log->palVersion = 0x300;
                    log->palNumEntries = 256;
                    // Copied field by field because PALETTEENTRY starts with red and RGBQUAD with
                    // blue.
                    for (int i = 0; i < 256; ++i)
                        log->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
                    pal = CreatePalette(log);
                    old = SelectPalette(screen, pal, FALSE);
                }
                // CBM_INIT is what makes the call read the pixel rows; without it they would be
                // ignored.
                HBITMAP bm = CreateDIBitmap(screen, &in.info()->bmiHeader, CBM_INIT, in.bits.data(), in.info(), DIB_RGB_COLORS);
                ASSERT_NE(bm, 0u);
                BITMAP info{};
                ASSERT_EQ(GetObjectA(bm, sizeof info, &info), int(sizeof info));
                EXPECT_EQ(info.bmWidth, w);
                // The bitmap has 5 rows for a height of -5 too, since the sign only describes the
                // order of rows in the DIB.
                EXPECT_EQ(info.bmHeight, 5);
                // Carries the same format and row order as the input but a blank colour table, so
                // a matching table can only come from GetDIBits.
                Dib out = MakeDib(w, h, bits, std::vector<RGBQUAD>(table.size()));
                // A filler other than zero, so padding that GetDIBits left unwritten would show in
                // the comparison.
                std::fill(out.bits.begin(), out.bits.end(), 0xCD);
                EXPECT_EQ(GetDIBits(screen, bm, 0, 5, out.bits.data(), out.info(), DIB_RGB_COLORS), 5);
                // Padding bytes come back as zero, so whole buffers compare.
                Dib padded = in;
                std::size_t stride = Stride(w, bits), used = (std::size_t(w) * bits + 7) / 8;
                for (int y = 0; y < 5; ++y) {
                    for (std::size_t i = used; i < stride; ++i) padded.bits[stride * y + i] = 0;
                    // Below 8 bits the last used byte can end in spare bits. Width 3 at 4 bits is
                    // 12 bits, 12 % 8 is 4, and the mask 0xF0 keeps the one pixel in that byte.
                    if (bits < 8 && (w * bits) % 8)
                        padded.bits[stride * y + used - 1] &= BYTE(0xFF << (8 - (w * bits) % 8));
                }
                EXPECT_EQ(out.bits, padded.bits);
                if (bits <= 8) {
                    // The table starts at byte 40, right after the header.
                    EXPECT_EQ(0, std::memcmp(out.header.data() + 40, in.header.data() + 40, 4 * table.size()));
                }
                DeleteObject(bm);
                // The old palette goes back first so that the screen DC no longer holds the one
                // being deleted.
                if (pal) SelectPalette(screen, old, FALSE), DeleteObject(pal);
            }
    ReleaseDC(0, screen);
}

TEST_F(DibConversion, BottomUpRowsLandUpsideDown) {
    Dib d = MakeDib(1, 2, 24, {});
    // Each row is 3 bytes of blue, green, red and 1 of padding, so two rows take exactly these 8
    // bytes.
    d.bits = {0, 0, 255, 0, /* row 1 */ 255, 0, 0, 0};  // bottom row red, top row blue
    HDC dc = ColourDc(1, 2);
    HBITMAP bm = CreateDIBitmap(dc, &d.info()->bmiHeader, CBM_INIT, d.bits.data(), d.info(), DIB_RGB_COLORS);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(255, 0, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

TEST_F(DibConversion, SetDIBitsWritesSomeScanLines) {
    HDC dc = ColourDc(2, 4, RGB(9, 9, 9));
    // Stays selected throughout, so GetPixel on this DC reads what SetDIBits wrote through the
    // other one.
    HBITMAP bm = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    Dib d = MakeDib(2, 4, 32, {});
    std::fill(d.bits.begin(), d.bits.end(), 0xFF);
    HDC other = CreateCompatibleDC(0);
    // Scan lines 1 and 2 of a bottom-up DIB are rows 2 and 1 of the bitmap.
    EXPECT_EQ(SetDIBits(other, bm, 1, 2, d.bits.data(), d.info(), DIB_RGB_COLORS), 2);
    DeleteDC(other);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 3), RGB(9, 9, 9));
    EXPECT_EQ(SetDIBits(dc, bm, 4, 1, d.bits.data(), d.info(), DIB_RGB_COLORS), 0) << "start past the end";
}

TEST_F(DibConversion, MonochromeBitmapsFromDibs) {
    HDC mem = CreateCompatibleDC(0);
    Dib d = MakeDib(8, 1, 1, TableFor(1));
    // 0xA5 is 10100101 in binary, read from the left as the picture below; the other three bytes
    // are padding.
    d.bits = {0xA5, 0, 0, 0};
    HBITMAP bm = CreateDIBitmap(mem, &d.info()->bmiHeader, CBM_INIT, d.bits.data(), d.info(), DIB_RGB_COLORS);
    BITMAP info{};
    GetObjectA(bm, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1) << "compatible with a fresh memory DC: monochrome";
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_EQ(Picture(mem, 0, 0, 8, 1), "W.W..W.W\n");
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
}

TEST_F(DibConversion, GetDIBitsReportsTheFormat) {
    HBITMAP bm;
    HDC dc = ColourDc(5, 3, 0, &bm);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no pixel buffer and a bit count of 0 the call only describes the bitmap in the header.
    // The image size is 5 pixels of 4 bytes by 3 rows, 60.
    EXPECT_EQ(GetDIBits(dc, bm, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(bi.bmiHeader.biWidth, 5);
    EXPECT_EQ(bi.bmiHeader.biHeight, 3);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 60u);
}

TEST_F(DibConversion, MalformedHeadersAreRefused) {
    HDC dc = ColourDc(2, 2);
    struct Case {
        const char *what;
        void (*spoil)(BITMAPINFOHEADER &);
    } cases[] = {
        {"short header", [](BITMAPINFOHEADER &h) { h.biSize = 12; }},
        {"zero width", [](BITMAPINFOHEADER &h) { h.biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER &h) { h.biWidth = -4; }},
        {"zero height", [](BITMAPINFOHEADER &h) { h.biHeight = 0; }},
        {"huge", [](BITMAPINFOHEADER &h) { h.biWidth = 1 << 20, h.biHeight = 1 << 20; }},
        {"most negative height", [](BITMAPINFOHEADER &h) { h.biHeight = INT32_MIN; }},
        {"odd depth", [](BITMAPINFOHEADER &h) { h.biBitCount = 7; }},
        {"compressed", [](BITMAPINFOHEADER &h) { h.biCompression = BI_RLE8; }},
        {"two planes", [](BITMAPINFOHEADER &h) { h.biPlanes = 2; }},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so a refusal comes from that case's change alone. The huge one
        // would need 2^40 bytes, and the most negative height has no positive counterpart in 32
        // bits.
        Dib d = MakeDib(2, 2, 8, TableFor(8));
        c.spoil(d.info()->bmiHeader);
        EXPECT_EQ(CreateDIBitmap(dc, &d.info()->bmiHeader, CBM_INIT, d.bits.data(), d.info(), DIB_RGB_COLORS), 0u)
            << c.what;
    }
}

// With the extent of the memory known, a DIB whose rows reach past its buffer is refused.
TEST_F(DibConversion, RowsPastTheBufferAreRefused) {
    // Static because the lambda below captures nothing and can still name it.
    static std::vector<BYTE> *buffer = nullptr;
    Dib d = MakeDib(4, 4, 8, TableFor(8));
    // Four rows of 4 bytes need 16, and this copy has 15.
    std::vector<BYTE> short_bits(d.bits.begin(), d.bits.end() - 1);
    buffer = &short_bits;
    platform::SetMemoryExtentQuery([](const void *p, std::size_t *available) {
        auto *b = static_cast<const BYTE *>(p);
        // False means that the extent is not known, which is the answer for the header, as it lies
        // in another buffer.
        if (b < buffer->data() || b > buffer->data() + buffer->size()) return false;
        *available = static_cast<std::size_t>(buffer->data() + buffer->size() - b);
        return true;
    });
    HDC dc = ColourDc(1, 1);
    EXPECT_EQ(CreateDIBitmap(dc, &d.info()->bmiHeader, CBM_INIT, short_bits.data(), d.info(), DIB_RGB_COLORS), 0u);
    // Growing the vector may move it. The query reads its address at each call and the next call
    // fetches data() again, so both see the new place.
    short_bits.push_back(0);
    HBITMAP ok = CreateDIBitmap(dc, &d.info()->bmiHeader, CBM_INIT, short_bits.data(), d.info(), DIB_RGB_COLORS);
    EXPECT_NE(ok, 0u);
    DeleteObject(ok);
    // Must come before the return, since the query reads a vector that is local to this test.
    platform::SetMemoryExtentQuery(nullptr);
}

TEST_F(DibConversion, PaletteIndexColourTables) {
    HDC dc = ColourDc(2, 1);
    LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
    HPALETTE pal = CreatePalette(&lp);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 4, 0);
    auto *bi = reinterpret_cast<BITMAPINFO *>(header.data());
    bi->bmiHeader = BITMAPINFOHEADER{40, 2, 1, 1, 8, BI_RGB, 0, 0, 0, 1, 0};
    WORD index = 0;
    // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette instead of colours.
    // Pixel value 0 selects table entry 0, which names palette entry 0, the colour 10, 20, 30.
    std::memcpy(header.data() + 40, &index, 2);
    BYTE bits[4] = {0, 0, 0, 0};
    HBITMAP bm = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, bits, bi, DIB_PAL_COLORS);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ prev = SelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 1, 0), RGB(10, 20, 30));
    SelectObject(mem, prev);
    DeleteDC(mem);
    DeleteObject(bm);
    SelectPalette(dc, old, FALSE);
    DeleteObject(pal);
}

// A table shorter than 2^bits (biClrUsed) blacks out the indices past it, unless the pixel rows
// follow a full table in one packed DIB, as saver pictures are stored: then all entries count,
// on this display depth as through the palette path.
TEST_F(DibConversion, ShortColourTableCountsWholeInAPackedDib) {
    HDC dc = ColourDc(4, 1);
    // A 40-byte header, 16 table entries of 4 bytes, and one row: four 4-bit pixels take 2 bytes,
    // padded to 4.
    std::vector<BYTE> packed(40 + 16 * 4 + 4, 0);
    auto *bi = reinterpret_cast<BITMAPINFO *>(packed.data());
    // The header declares 2 colours used, although all 16 entries are filled in below.
    bi->bmiHeader = BITMAPINFOHEADER{40, 4, 1, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    // Offset 2 in an entry is red, so indices 0, 1, 5 and 15 give 15, 31, 95 and 255.
    for (int i = 0; i < 16; ++i) packed[40 + 4 * i + 2] = BYTE(16 * i + 15);  // red ramp
    BYTE *pixels = packed.data() + 40 + 16 * 4;
    pixels[0] = 0x01, pixels[1] = 0x5F;  // indices 0, 1, 5, 15
    BYTE apart[4];
    // The same row at another address, so the two cases differ only in where the pixels lie.
    std::memcpy(apart, pixels, 4);
    const struct {
        const char *name;
        const BYTE *bits;
        COLORREF third;
    } cases[] = {{"packed with the full table", pixels, RGB(95, 0, 0)}, {"rows apart from the table", apart, RGB(0, 0, 0)}};
    for (const auto &c : cases) {
        HBITMAP bm = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, c.bits, bi, DIB_RGB_COLORS);
        ASSERT_NE(bm, 0u) << c.name;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ prev = SelectObject(mem, bm);
        EXPECT_EQ(GetPixel(mem, 0, 0), RGB(15, 0, 0)) << c.name;
        EXPECT_EQ(GetPixel(mem, 1, 0), RGB(31, 0, 0)) << c.name;
        // Index 5 is past the 2 declared colours: red 95 when the rows follow the full table,
        // black when they do not.
        EXPECT_EQ(GetPixel(mem, 2, 0), c.third) << c.name;
        SelectObject(mem, prev);
        DeleteDC(mem);
        DeleteObject(bm);
    }
}

}  // namespace
}  // namespace vexa::testing
