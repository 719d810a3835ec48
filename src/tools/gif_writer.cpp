// A small GIF89a encoder: one image a frame with its own colour table, LZW-coded.
#include "tools/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "tools/gif_quantise.h"

#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// Turns frames held as packed DIBs into one GIF built up in memory, which reaches the disk in a
// single write at the end. WriteGif appends the header, then for each frame lets Index make
// palette indices and appends a control extension and the image data, and closes with the trailer.
// The append functions only add to the end of the same vector, so a caller that uses them one by
// one must keep that order. Lzw codes one image at a time and carries nothing over to the next.
std::uint32_t Get32(const std::uint8_t *p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The frame as palette indices: paletted DIBs keep their table; deeper ones keep their colours
// when they have few enough, else are quantised with dithering.
bool Index(const GifFrame &f, GifImage *out, std::string *error) {
    *error = "a frame's picture cannot be read";
    // The header takes 40 bytes and must fit before any of its fields is read.
    if (f.size < 40) return false;
    std::int32_t w = (std::int32_t)Get32(f.dib + 4), h = (std::int32_t)Get32(f.dib + 8);
    std::uint16_t bits;
    std::memcpy(&bits, f.dib + 14, 2);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::uint32_t colours = bits <= 8 ? 1u << bits : 0;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16.
    std::uint32_t stride = (std::uint32_t)(((std::uint64_t)bits * w + 31) / 32 * 4);
    // The needed size is summed in 64 bits, so large sides cannot wrap round and pass. GIF stores
    // sides in 16 bits, hence 65535; a negative height, which marks a top-down DIB, is refused as
    // well.
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || 40 + colours * 4 + (std::uint64_t)stride * h > f.size)
        return false;
    const std::uint8_t *px = f.dib + 40 + colours * 4;
    out->x = f.x;
    out->y = f.y;
    out->width = w;
    out->height = h;
    if (bits <= 8) {
        out->pixels.assign((std::size_t)w * h, 0);
        out->palette.assign(colours * 3, 0);
        for (std::uint32_t i = 0; i < colours; i++) {
            out->palette[i * 3] = f.dib[40 + i * 4 + 2];
            out->palette[i * 3 + 1] = f.dib[40 + i * 4 + 1];
            out->palette[i * 3 + 2] = f.dib[40 + i * 4];
        }
        for (int y = 0; y < h; y++) {
            // DIB rows run bottom-up, so picture row y is stored row h - 1 - y.
            const std::uint8_t *row = px + (std::size_t)stride * (h - 1 - y);
            for (int x = 0; x < w; x++) {
                // The leftmost pixel sits in the highest bits: at 4 bits the byte 0xA3 holds 10,
                // then 3.
                unsigned v = bits == 8   ? row[x]
                             : bits == 4 ? (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                         : (row[x / 8] >> (7 - x % 8)) & 1;
                out->pixels[(std::size_t)y * w + x] = (std::uint8_t)v;
            }
        }
        // A key beyond the colour table makes the image opaque instead of failing.
        out->transparent = f.transparent && f.key < colours ? (int)f.key : -1;
        return true;
    }
    const int n = bits / 8;
    std::vector<std::uint32_t> rgb((std::size_t)w * h);
    for (int y = 0; y < h; y++) {
        const std::uint8_t *row = px + (std::size_t)stride * (h - 1 - y);
        for (int x = 0; x < w; x++, row += n)
            rgb[(std::size_t)y * w + x] = (std::uint32_t)row[2] << 16 | (std::uint32_t)row[1] << 8 | row[0];
    }
    // The key is a colour reference, 0x00BBGGRR.
    const std::uint32_t key = (f.key & 0xFF) << 16 | (f.key & 0xFF00) | (f.key >> 16 & 0xFF);
    // The position is put back after the call, so it holds whatever QuantiseForGif writes to the
    // image.
    const int x = out->x, y = out->y;
    if (!QuantiseForGif(rgb.data(), (std::size_t)w, w, h, f.transparent ? &key : nullptr, out, error)) return false;
    out->x = x;
    out->y = y;
    return true;
}

// LZW codes of the indices, packed into GIF sub-blocks. The string table is an open-addressed
// hash of (prefix code, next index) pairs.
void Lzw(const std::vector<std::uint8_t> &pixels, int minsize, std::vector<std::uint8_t> *out) {
    const int clear = 1 << minsize, stop = clear + 1;
    constexpr std::uint32_t kSlots = 1 << 13;
    std::vector<std::int32_t> keys(kSlots, -1);
    std::vector<std::uint16_t> codes(kSlots);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() / 2);
    std::uint32_t buffer = 0;
    int bitcount = 0, codesize = minsize + 1, next = stop + 1;
    // Codes go in lowest bit first. Under 8 bits are left over from the last call and a code has
    // at most 12, so 32 bits are enough.
    auto emit = [&](int code) {
        buffer |= (std::uint32_t)code << bitcount;
        bitcount += codesize;
        while (bitcount >= 8) {
            bytes.push_back((std::uint8_t)buffer);
            buffer >>= 8;
            bitcount -= 8;
        }
    };
    emit(clear);
    int prefix = -1;
    for (std::uint8_t p : pixels) {
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        const std::int32_t key = prefix << 8 | p;
        // The shift keeps the top 13 bits, one of the 8192 slots. Codes stay below 4096, so at
        // least half the slots are free and the probe always ends.
        std::uint32_t slot = ((std::uint32_t)key * 2654435761u) >> 19;
        while (keys[slot] >= 0 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == key) {
            prefix = codes[slot];
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            keys[slot] = key;
            codes[slot] = (std::uint16_t)next++;
            // The width grows one code late because a decoder builds its table one entry behind.
            // With minsize 2, codes start at 6 and 3 bits wide; only after code 8 is stored does
            // next, now 9, pass 8 and make it 4 bits.
            if (next > (1 << codesize) && codesize < 12) codesize++;
        } else {
            // With all 4096 codes used, the clear code still goes out at the old width; only then
            // do both sides start afresh.
            emit(clear);
            std::fill(keys.begin(), keys.end(), -1);
            codesize = minsize + 1;
            next = stop + 1;
        }
        prefix = p;
    }
    // An empty image has no prefix and is coded as clear and stop alone.
    if (prefix >= 0) emit(prefix);
    emit(stop);
    if (bitcount > 0) bytes.push_back((std::uint8_t)buffer);
    out->push_back((std::uint8_t)minsize);
    // The length byte limits a sub-block to 255 bytes: 600 bytes become 255, 255 and 90, and a
    // zero length ends the list.
    for (std::size_t i = 0; i < bytes.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
        out->push_back((std::uint8_t)n);
        out->insert(out->end(), bytes.begin() + (long)i, bytes.begin() + (long)(i + n));
    }
    out->push_back(0);
}

void Put16(std::vector<std::uint8_t> *out, int v) {
    out->push_back((std::uint8_t)(v & 0xFF));
    out->push_back((std::uint8_t)(v >> 8 & 0xFF));
}

}  // namespace

void AppendGifHeader(std::vector<std::uint8_t> *out, int width, int height, int loops) {
    out->insert(out->end(), {'G', 'I', 'F', '8', '9', 'a'});
    Put16(out, width);
    Put16(out, height);
    out->insert(out->end(), {0x00, 0, 0});  // no global colour table
    out->insert(out->end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
    Put16(out, loops);
    out->push_back(0);
}

void AppendGifControl(std::vector<std::uint8_t> *out, int delay_cs, int disposal, int transparent) {
    out->insert(out->end(), {0x21, 0xF9, 4, (std::uint8_t)(disposal << 2 | (transparent >= 0 ? 1 : 0))});
    Put16(out, std::clamp(delay_cs, 0, 65535));
    out->push_back((std::uint8_t)(transparent >= 0 ? transparent : 0));
    out->push_back(0);
}

void AppendGifImageData(std::vector<std::uint8_t> *out, const GifImage &image) {
    // The colour table holds a power of two entries, at least two.
    int bits = 1;
    while ((std::size_t)(1 << bits) * 3 < image.palette.size()) bits++;
    out->push_back(0x2C);
    Put16(out, image.x);
    Put16(out, image.y);
    Put16(out, image.width);
    Put16(out, image.height);
    out->push_back((std::uint8_t)(0x80 | (bits - 1)));  // a local colour table
    out->insert(out->end(), image.palette.begin(), image.palette.end());
    // The table is filled up with black: 5 colours need bits = 3, so 15 bytes are padded to 24.
    // More than 256 colours would overflow the 3-bit size field.
    out->insert(out->end(), (std::size_t)(1 << bits) * 3 - image.palette.size(), 0);
    // GIF's smallest LZW code size is 2, even for a table of two colours.
    Lzw(image.pixels, std::max(2, bits), out);
}

bool WriteGif(const std::string &path, int width, int height, int loops, const std::vector<GifFrame> &frames,
              std::string *error) {
    std::vector<std::uint8_t> g;
    AppendGifHeader(&g, width, height, loops);
    for (std::size_t i = 0; i < frames.size(); i++) {
        const GifFrame &f = frames[i];
        GifImage image;
        if (!Index(f, &image, error)) return false;
        // A frame that restores the previous frame's rectangle first is, in a GIF, the
        // previous image disposed to the background (for the first frame: the last image).
        int disposal = frames[(i + 1) % frames.size()].restore ? 2 : 1;
        // Milliseconds are rounded to hundredths of a second: 14 gives 1 and 15 gives 2.
        AppendGifControl(&g, (f.delay + 5) / 10, disposal, image.transparent);
        AppendGifImageData(&g, image);
    }
    AppendGifTrailer(&g);
    std::string why;
    if (!WriteRegularFile(path, g.data(), g.size(), 0644, &why)) {
        *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vexa::tools
