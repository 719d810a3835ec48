// A small GIF89a encoder: one image a frame with its own colour table, LZW-coded.
#include "tools/gif_writer.h"

#include <cstring>
#include <fstream>
#include <map>

#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

struct Indexed {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;   // top-down
    std::vector<std::uint8_t> palette;  // RGB, 256 entries
    int transparent = -1;
};

std::uint32_t Get32(const std::uint8_t *p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The frame as palette indices: paletted DIBs keep their table; deeper ones keep their colours
// when there are at most 256 (one slot spare for the key), else go to 3-3-2 levels.
bool Index(const GifFrame &f, Indexed *out) {
    if (f.size < 40) return false;
    std::int32_t w = (std::int32_t)Get32(f.dib + 4), h = (std::int32_t)Get32(f.dib + 8);
    std::uint16_t bits;
    std::memcpy(&bits, f.dib + 14, 2);
    std::uint32_t colours = bits <= 8 ? 1u << bits : 0;
    std::uint32_t stride = (std::uint32_t)(((std::uint64_t)bits * w + 31) / 32 * 4);
    if (w < 1 || h < 1 || 40 + colours * 4 + (std::uint64_t)stride * h > f.size) return false;
    const std::uint8_t *px = f.dib + 40 + colours * 4;
    out->width = w;
    out->height = h;
    out->pixels.assign((std::size_t)w * h, 0);
    out->palette.assign(768, 0);
    if (bits <= 8) {
        for (std::uint32_t i = 0; i < colours; i++) {
            out->palette[i * 3] = f.dib[40 + i * 4 + 2];
            out->palette[i * 3 + 1] = f.dib[40 + i * 4 + 1];
            out->palette[i * 3 + 2] = f.dib[40 + i * 4];
        }
        for (int y = 0; y < h; y++) {
            const std::uint8_t *row = px + (std::size_t)stride * (h - 1 - y);
            for (int x = 0; x < w; x++) {
                unsigned v = bits == 8   ? row[x]
                             : bits == 4 ? (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                         : (row[x / 8] >> (7 - x % 8)) & 1;
                out->pixels[(std::size_t)y * w + x] = (std::uint8_t)v;
            }
        }
        if (f.transparent && f.key < colours) out->transparent = (int)f.key;
        return true;
    }
    int n = bits / 8;
    auto colour = [&](int x, int y) {
        const std::uint8_t *p = px + (std::size_t)stride * (h - 1 - y) + (std::size_t)x * n;
        return (std::uint32_t)p[0] << 16 | p[1] << 8 | p[2];  // 0x00BBGGRR
    };
    std::map<std::uint32_t, int> table;
    bool fits = true;
    for (int y = 0; y < h && fits; y++)
        for (int x = 0; x < w && fits; x++)
            if (!table.count(colour(x, y))) {
                if (table.size() == 255)
                    fits = false;
                else
                    table.emplace(colour(x, y), (int)table.size());
            }
    if (!fits) {
        table.clear();
        for (int i = 0; i < 256; i++) {
            out->palette[i * 3] = (std::uint8_t)((i >> 5) * 255 / 7);
            out->palette[i * 3 + 1] = (std::uint8_t)((i >> 2 & 7) * 255 / 7);
            out->palette[i * 3 + 2] = (std::uint8_t)((i & 3) * 255 / 3);
        }
    } else {
        for (auto &[c, i] : table) {
            out->palette[i * 3] = (std::uint8_t)(c & 0xFF);
            out->palette[i * 3 + 1] = (std::uint8_t)(c >> 8 & 0xFF);
            out->palette[i * 3 + 2] = (std::uint8_t)(c >> 16);
        }
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            int v = fits ? table[c] : (int)(((c & 0xFF) >> 5) << 5 | ((c >> 8 & 0xFF) >> 5) << 2 | (c >> 16) >> 6);
            if (f.transparent && c == f.key) {
                v = 255;
                out->transparent = 255;
            }
            out->pixels[(std::size_t)y * w + x] = (std::uint8_t)v;
        }
    return true;
}

// LZW codes of 8-bit indices, packed into GIF sub-blocks.
void Lzw(const std::vector<std::uint8_t> &pixels, std::vector<std::uint8_t> *out) {
    const int minsize = 8, clear = 256, stop = 257;
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int bitcount = 0, codesize = minsize + 1, next = stop + 1;
    auto emit = [&](int code) {
        buffer |= (std::uint32_t)code << bitcount;
        bitcount += codesize;
        while (bitcount >= 8) {
            bytes.push_back((std::uint8_t)buffer);
            buffer >>= 8;
            bitcount -= 8;
        }
    };
    std::map<std::pair<int, int>, int> dict;
    emit(clear);
    int prefix = -1;
    for (std::uint8_t p : pixels) {
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        auto it = dict.find({prefix, p});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            dict[{prefix, p}] = next++;
            if (next > (1 << codesize) && codesize < 12) codesize++;
        } else {
            emit(clear);
            dict.clear();
            codesize = minsize + 1;
            next = stop + 1;
        }
        prefix = p;
    }
    if (prefix >= 0) emit(prefix);
    emit(stop);
    if (bitcount > 0) bytes.push_back((std::uint8_t)buffer);
    out->push_back(minsize);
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

bool WriteGif(const std::string &path, int width, int height, int loops, const std::vector<GifFrame> &frames,
              std::string *error) {
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(&g, width);
    Put16(&g, height);
    g.insert(g.end(), {0x00, 0, 0});  // no global colour table
    g.insert(g.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
    Put16(&g, loops);
    g.push_back(0);
    for (std::size_t i = 0; i < frames.size(); i++) {
        const GifFrame &f = frames[i];
        Indexed image;
        if (!Index(f, &image)) {
            *error = "a frame's picture cannot be read";
            return false;
        }
        // A frame that restores the previous frame's rectangle first is, in a GIF, the
        // previous image disposed to the background (for the first frame: the last image).
        int disposal = frames[(i + 1) % frames.size()].restore ? 2 : 1;
        int delay = (f.delay + 5) / 10;
        g.insert(g.end(), {0x21, 0xF9, 4, (std::uint8_t)(disposal << 2 | (image.transparent >= 0 ? 1 : 0))});
        Put16(&g, delay);
        g.push_back((std::uint8_t)(image.transparent >= 0 ? image.transparent : 0));
        g.push_back(0);
        g.push_back(0x2C);
        Put16(&g, f.x);
        Put16(&g, f.y);
        Put16(&g, image.width);
        Put16(&g, image.height);
        g.push_back(0x87);  // local colour table of 256 entries
        g.insert(g.end(), image.palette.begin(), image.palette.end());
        Lzw(image.pixels, &g);
    }
    g.push_back(0x3B);
    std::string why;
    if (!WriteRegularFile(path, g.data(), g.size(), 0644, &why)) {
        *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vexa::tools
