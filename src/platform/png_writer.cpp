/*
 * Turns a frame of 32-bit pixels into PNG bytes in memory and puts bytes into a file. WritePng
 * joins the two halves: EncodePng fills a vector through libpng's write callback, and
 * WriteFileBytes stores it, so a frame that fails to encode never touches the disk. libpng reports
 * errors by a long jump back into EncodePng, which frees the structures and empties the output.
 */
#include "platform/png_writer.h"

#include <cstdio>
#include <png.h>
#include <zlib.h>

namespace vexa::platform {
namespace {

// libpng hands over the output in pieces, and the vector set by png_set_write_fn collects them in
// order.
void Append(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

}  // namespace

bool EncodePng(const std::uint32_t *pixels, int width, int height, std::vector<std::uint8_t> *out) {
    out->clear();
    if (width <= 0 || height <= 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The row lives outside the jump's reach so that an error frees it.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // setjmp gives 0 on the first pass and non-zero when libpng jumps back after an error, so this
    // block serves both failed creation and later failures.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out->clear();
        return false;
    }
    // Only a first guess at the size, a quarter byte per pixel; the vector grows if more comes.
    out->reserve(static_cast<std::size_t>(width) * height / 4);
    png_set_write_fn(png, out, Append, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t *in = pixels + static_cast<std::size_t>(y) * width;
        png_byte *o = row.data();
        for (int x = 0; x < width; ++x, o += 3) {
            // The casts keep the low byte: 0x00123456 gives 0x12, 0x34, 0x56, and the top byte is
            // dropped.
            o[0] = static_cast<png_byte>(in[x] >> 16);
            o[1] = static_cast<png_byte>(in[x] >> 8);
            o[2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteFileBytes(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string *error) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fwrite may only have filled a buffer, so a full disk can show up first when fclose flushes
    // it.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) {
        // A half-written file is removed, but only if it was opened here.
        if (file) std::remove(path.c_str());
        if (error) *error = "cannot write " + path;
    }
    return ok;
}

bool WritePng(const std::string &path, const std::uint32_t *pixels, int width, int height, std::string *error) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(pixels, width, height, &bytes)) {
        if (error) *error = "cannot encode " + path;
        return false;
    }
    return WriteFileBytes(path, bytes, error);
}

}  // namespace vexa::platform
