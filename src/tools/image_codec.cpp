// Image files to DIBs (stb_image, libpng for palette PNGs) and DIBs to PNG (libpng).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include "tools/image_codec.h"

#include <png.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "tools/jpeg_check.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// Converts between image files, RGBA pixels and packed DIBs. LoadPictureFile first tries a palette
// PNG, which libpng reads so that indices and palette survive; other pictures are decoded by
// stb_image to RGBA and passed to RgbaToDib, which builds a colour table or stores true colour.
// Both ways fill a zeroed DIB from MakeDib through Row, which hides the bottom-up order.
// WriteDibAsPng goes the other way through EncodePng. The side limit keeps a full 32-bit picture
// at 16384 * 16384 * 4 = 2^30 bytes, within the DIB's 32-bit size field.
constexpr int kMaxSide = 16384;

// Bytes in a row, rounded up to a multiple of 4: 9 pixels of 1 bit give (9 + 31) / 32 * 4 = 4. The
// product is taken in 64 bits before it is narrowed.
std::uint32_t Stride(int bits, int width) { return (std::uint32_t)(((std::uint64_t)bits * width + 31) / 32 * 4); }

// An empty DIB with its header and a table of 2^bits entries.
Bytes MakeDib(int width, int height, int bits) {
    std::uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    std::uint32_t stride = Stride(bits, width);
    // The zero fill matters: PutIndex only sets bits, and unused table entries and row padding are
    // left as they are here.
    Bytes dib(40 + colours * 4 + (std::size_t)stride * height, 0);
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
    auto put16 = [&](int at, std::uint16_t v) { std::memcpy(dib.data() + at, &v, 2); };
    put32(0, 40);
    put32(4, (std::uint32_t)width);
    put32(8, (std::uint32_t)height);
    put16(12, 1);
    put16(14, (std::uint16_t)bits);
    put32(20, stride * (std::uint32_t)height);
    // The table is declared at its full 2^bits entries, used or not, so the pixels start at the
    // same offset for a given depth.
    put32(32, colours);
    put32(36, colours);
    return dib;
}

// Takes y counted from the top and returns its place in the bottom-up rows: y = 0 is the last row
// stored. The size and depth must be the ones MakeDib was given.
std::uint8_t *Row(Bytes &dib, int bits, int width, int height, int y) {
    std::uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    return dib.data() + 40 + colours * 4 + (std::size_t)Stride(bits, width) * (height - 1 - y);
}

// Depths of 4 and 1 bit are ORed into the byte, so each pixel may be set only once in a zeroed
// row. For x = 3 that is the low half of byte 1 at 4 bits, and the bit 0x80 >> 3 = 0x10 of byte 0
// at 1 bit.
void PutIndex(std::uint8_t *row, int bits, int x, unsigned v) {
    if (bits == 8)
        row[x] = (std::uint8_t)v;
    else if (bits == 4)
        row[x / 2] |= (std::uint8_t)((v & 15) << (x % 2 == 0 ? 4 : 0));
    else if (bits == 1 && v)
        row[x / 8] |= (std::uint8_t)(0x80 >> (x % 8));
}

// libpng's messages go into the error text, not onto the terminal.
void PngError(png_structp png, png_const_charp message) {
    // The pointer is null until png_set_error_fn hands over the caller's string. libpng does not
    // allow an error handler to return, hence the jump.
    std::string *text = (std::string *)png_get_error_ptr(png);
    if (text != nullptr) *text = message;
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Frees the libpng structures on each way out of ReadPalettePng, also when only the first of the
// two was made.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Memory {
    const Bytes *bytes;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    Memory *m = (Memory *)png_get_io_ptr(png);
    // png_error does not return, so the copy below runs only when all n bytes are there.
    if (m->at + n > m->bytes->size()) png_error(png, "truncated PNG");
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
}

// A palette PNG: its palette and one index a pixel. False (no error) when it is not one.
bool ReadPalettePng(const Bytes &file, Rgba *image, std::vector<std::uint8_t> *indices,
                    std::vector<std::uint8_t> *palette, int *depth, std::string *error) {
    // Leaving error empty here tells LoadPictureFile to go on to the other decoders; a filled one
    // makes it stop.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return false;
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    Memory m{&file, 0};
    png_set_error_fn(r.png, error, PngError, PngWarning);
    // Errors in the libpng calls below come back to this point with a nonzero value, usually with
    // the message already stored by PngError.
    if (setjmp(png_jmpbuf(r.png))) {
        if (error->empty()) *error = "cannot read PNG";
        return false;
    }
    png_set_read_fn(r.png, &m, ReadFromMemory);
    png_read_info(r.png, r.info);
    if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_PALETTE) return false;
    png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        *error = "picture larger than 16384 x 16384";
        return false;
    }
    *depth = png_get_bit_depth(r.png, r.info);
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(r.png, r.info, &plte, &count);
    // The table has 256 entries even when the file holds fewer; the rest are black, so a caller
    // can copy 2^bits entries without asking for the count.
    palette->assign(256 * 3, 0);
    for (int i = 0; i < count && i < 256; i++) {
        (*palette)[i * 3] = plte[i].red;
        (*palette)[i * 3 + 1] = plte[i].green;
        (*palette)[i * 3 + 2] = plte[i].blue;
    }
    // Spreads indices of 1, 2 and 4 bits over a byte each, which is what the rows of w bytes set
    // up below need.
    png_set_packing(r.png);
    png_read_update_info(r.png, r.info);
    indices->assign((std::size_t)w * h, 0);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = indices->data() + (std::size_t)y * w;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    image->width = (int)w;
    image->height = (int)h;
    return true;
}

// The first colour not in `used`, searched from magenta down, as a key for transparency.
std::uint32_t FreeColour(const std::map<std::uint32_t, unsigned> &used) {
    // If magenta 0xFF00FF is taken, 0xFF00FE is tried next, and 0 wraps to 0xFFFFFF. The search
    // needs at least one of the 2^24 colours to be free.
    for (std::uint32_t c = 0xFF00FF;; c = (c - 1) & 0xFFFFFF)
        if (!used.count(c)) return c;
}

}  // namespace

int DibBits(const std::uint8_t *dib, std::size_t size) {
    if (size < 40) return 0;
    std::uint16_t bits;
    std::memcpy(&bits, dib + 14, 2);
    return bits;
}

// Works in two passes: the first numbers the distinct colours, the second writes pixels by those
// numbers or as plain colours. The depth can be chosen, and too many colours refused, before the
// DIB is made.
bool RgbaToDib(const Rgba &image, int bits, Bytes *dib, std::string *error, bool *hastransparent,
               std::uint32_t *transparent) {
    int w = image.width, h = image.height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        *error = "picture dimensions must be 1 to 16384";
        return false;
    }
    // Colours in order of first appearance (0xRRGGBB); transparent pixels counted apart.
    std::map<std::uint32_t, unsigned> colours;
    std::vector<std::uint32_t> order;
    bool anytransparent = false;
    for (std::size_t i = 0; i < (std::size_t)w * h; i++) {
        const std::uint8_t *p = &image.pixels[i * 4];
        // Alpha decides only when the caller asked for a transparent colour; the second pass
        // repeats this test and must stay the same.
        if (transparent != nullptr && p[3] < 128) {
            anytransparent = true;
            continue;
        }
        std::uint32_t c = (std::uint32_t)p[0] << 16 | p[1] << 8 | p[2];
        // The number offered is the colour's future position in order. emplace ignores a colour
        // seen before, so map and list stay in step.
        if (colours.emplace(c, (unsigned)order.size()).second) order.push_back(c);
    }
    std::uint32_t key = 0;
    // The key takes a table entry of its own. A picture with 256 opaque colours and some
    // transparent pixels thus counts 257 and gets 24 bits when bits is 0.
    if (anytransparent) {
        key = FreeColour(colours);
        colours.emplace(key, (unsigned)order.size());
        order.push_back(key);
    }
    if (bits == 0) bits = order.size() <= 256 ? 8 : 24;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        *error = "bits must be 1, 4, 8, 24 or 32";
        return false;
    }
    // Colours are never merged to fit: 17 of them at 4 bits are an error.
    if (bits <= 8 && order.size() > (1u << bits)) {
        *error = "picture has " + std::to_string(order.size()) + " colours, more than " + std::to_string(1u << bits) +
                 " of " + std::to_string(bits) + " bits";
        return false;
    }
    *dib = MakeDib(w, h, bits);
    if (bits <= 8) {
        for (std::size_t i = 0; i < order.size(); i++) {
            (*dib)[40 + i * 4] = (std::uint8_t)(order[i] & 0xFF);
            (*dib)[40 + i * 4 + 1] = (std::uint8_t)(order[i] >> 8 & 0xFF);
            (*dib)[40 + i * 4 + 2] = (std::uint8_t)(order[i] >> 16 & 0xFF);
        }
    }
    for (int y = 0; y < h; y++) {
        std::uint8_t *row = Row(*dib, bits, w, h, y);
        for (int x = 0; x < w; x++) {
            const std::uint8_t *p = &image.pixels[((std::size_t)y * w + x) * 4];
            std::uint32_t c = (std::uint32_t)p[0] << 16 | p[1] << 8 | p[2];
            if (transparent != nullptr && p[3] < 128) c = key;
            if (bits <= 8) {
                PutIndex(row, bits, x, colours[c]);
            } else {
                int n = bits / 8;
                row[x * n] = (std::uint8_t)(c & 0xFF);
                row[x * n + 1] = (std::uint8_t)(c >> 8 & 0xFF);
                row[x * n + 2] = (std::uint8_t)(c >> 16);
                // The fourth byte keeps the pixel's own alpha, even where the colour was replaced
                // by the key.
                if (n == 4) row[x * 4 + 3] = p[3];
            }
        }
    }
    if (hastransparent != nullptr) *hastransparent = anytransparent;
    // Deeper pictures get the key with red and blue swapped: 0xFF00FE becomes 0xFE00FF. Without
    // transparent pixels the key is 0 and means nothing, so hastransparent has to be looked at
    // first.
    if (transparent != nullptr)
        *transparent = bits <= 8 ? colours[key] : ((key & 0xFF) << 16 | (key & 0xFF00) | key >> 16);
    return true;
}

bool LoadPictureFile(const std::string &path, int bits, Bytes *dib, std::string *error, bool *hastransparent,
                     std::uint32_t *transparent) {
    Bytes file;
    if (std::string why; !ReadRegularFile(path, &file, &why)) {
        *error = "cannot read " + path + ": " + why;
        return false;
    }
    Rgba image;
    std::vector<std::uint8_t> indices, palette;
    int depth = 0;
    std::string pngerror;
    // This path yields no alpha, so it is left out when the caller wants transparency; such a PNG
    // then goes through stb_image.
    if (transparent == nullptr && (bits == 0 || bits <= 8) &&
        ReadPalettePng(file, &image, &indices, &palette, &depth, &pngerror)) {
        if (bits == 0) bits = 8;
        int w = image.width, h = image.height;
        // The indices are tested, not the number of palette entries: a PNG with a long palette
        // still fits 4 bits if no pixel uses an index above 15.
        for (std::uint8_t v : indices)
            if (v >= (1u << bits)) {
                *error =
                    path + ": palette index " + std::to_string(v) + " does not fit " + std::to_string(bits) + " bits";
                return false;
            }
        *dib = MakeDib(w, h, bits);
        for (unsigned i = 0; i < (1u << bits); i++) {
            (*dib)[40 + i * 4] = palette[i * 3 + 2];
            (*dib)[40 + i * 4 + 1] = palette[i * 3 + 1];
            (*dib)[40 + i * 4 + 2] = palette[i * 3];
        }
        for (int y = 0; y < h; y++) {
            std::uint8_t *row = Row(*dib, bits, w, h, y);
            for (int x = 0; x < w; x++) PutIndex(row, bits, x, indices[(std::size_t)y * w + x]);
        }
        if (hastransparent != nullptr) *hastransparent = false;
        return true;
    }
    // The file is a PNG that libpng failed on, so its message is reported and no other decoder is
    // tried.
    if (!pngerror.empty()) {
        *error = path + ": " + pngerror;
        return false;
    }
    // Has to come before both stb_image calls, so that a file it rejects is never decoded.
    if (std::string why; !JpegTablesSound(file, &why)) {
        *error = path + ": malformed JPEG: " + why;
        return false;
    }
    int w = 0, h = 0, n = 0;
    // Reads the dimensions only, so that an oversized picture is refused before memory for its
    // pixels is taken.
    if (!stbi_info_from_memory(file.data(), (int)file.size(), &w, &h, &n)) {
        *error = path + ": not a picture stb_image can read (" + stbi_failure_reason() + ")";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        *error = path + ": picture dimensions must be 1 to 16384";
        return false;
    }
    // The last argument asks for four channels whatever the file has; n still reports the file's
    // own count.
    std::uint8_t *pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 4);
    if (pixels == nullptr) {
        *error = path + ": " + stbi_failure_reason();
        return false;
    }
    image.width = w;
    image.height = h;
    image.pixels.assign(pixels, pixels + (std::size_t)w * h * 4);
    stbi_image_free(pixels);
    if (!RgbaToDib(image, bits, dib, error, hastransparent, transparent)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

namespace {

struct PngLayout {
    std::int32_t width, height;
    int bits;
    std::uint32_t colours, stride;
    const std::uint8_t *dib, *pixels;
};

// The libpng calls, apart so that nothing of the caller lives across libpng's longjmp.
bool EncodePng(std::FILE *out, const PngLayout &l) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Both vectors are built before setjmp, so they exist when an error jumps back and are freed
    // by the return.
    std::vector<std::uint8_t> row(l.bits <= 8 ? l.stride : (std::size_t)l.width * (l.bits / 8));
    std::vector<png_color> plte(l.colours);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    if (l.bits <= 8) {
        png_set_IHDR(png, info, (png_uint_32)l.width, (png_uint_32)l.height, l.bits, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // DIB table entries are blue, green, red and a spare byte; PNG wants red first.
        for (std::uint32_t i = 0; i < l.colours; i++)
            plte[i] = png_color{l.dib[40 + i * 4 + 2], l.dib[40 + i * 4 + 1], l.dib[40 + i * 4]};
        png_set_PLTE(png, info, plte.data(), (int)l.colours);
    } else {
        png_set_IHDR(png, info, (png_uint_32)l.width, (png_uint_32)l.height, 8,
                     l.bits == 32 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    for (int y = 0; y < l.height; y++) {
        // PNG rows go out top-down, so the DIB is walked from its last stored row.
        const std::uint8_t *src = l.pixels + (std::size_t)l.stride * (l.height - 1 - y);
        if (l.bits <= 8) {
            // Packed rows of 1 and 4 bits have the PNG's own order: leftmost pixel highest.
            std::memcpy(row.data(), src, l.stride);
        } else {
            int n = l.bits / 8;
            for (int x = 0; x < l.width; x++) {
                row[x * n] = src[x * n + 2];
                row[x * n + 1] = src[x * n + 1];
                row[x * n + 2] = src[x * n];
                if (n == 4) row[x * 4 + 3] = src[x * 4 + 3];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WriteDibAsPng(const std::string &path, const std::uint8_t *dib, std::size_t size, std::string *error) {
    PngLayout l;
    std::memcpy(&l.width, dib + 4, 4);
    std::memcpy(&l.height, dib + 8, 4);
    l.bits = DibBits(dib, size);
    l.colours = l.bits <= 8 ? (1u << l.bits) : 0;
    l.stride = Stride(l.bits, l.width);
    l.dib = dib;
    // The rows follow the header and table: at 8 bits they start at 40 + 256 * 4 = 1064.
    l.pixels = dib + 40 + l.colours * 4;
    std::string why;
    const int fd = CreateRegularFile(path, 0644, &why);
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; if it fails, the
    // descriptor is still ours to close.
    std::FILE *out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) ::close(fd);
        *error = "cannot write " + path + (why.empty() ? "" : ": " + why);
        return false;
    }
    bool ok = EncodePng(out, l);
    // Buffered bytes may only reach the disk here, so a failed close counts as a failed write. It
    // must run even when encoding failed.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) *error = "cannot write PNG " + path;
    return ok;
}

}  // namespace vexa::tools
