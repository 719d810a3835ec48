// A GIF parser and LZW decoder for the animation builder. Every length read from the file is
// checked against what is there; pixels a short image stream leaves out stay index 0.
#include "tools/gif_reader.h"

#include <cstring>

namespace vexa::tools {
namespace {

// Reads forward through the file bytes, which it refers to and does not copy. A read past the end
// gives 0 and clears ok_ for good, so a caller can read several fields and test once.
class Cursor {
public:
    Cursor(const std::vector<std::uint8_t> &b) : b_(b) {}
    // Compares by subtraction, so a large n cannot overflow the sum.
    bool Has(std::size_t n) const { return at_ <= b_.size() && b_.size() - at_ >= n; }
    std::uint8_t U8() { return Has(1) ? b_[at_++] : (ok_ = false, 0); }
    int U16() {
        // Separate initialisers fix the order, low byte first: bytes 0x40 0x01 give 320.
        int lo = U8(), hi = U8();
        return lo | hi << 8;
    }
    bool Take(std::size_t n, std::vector<std::uint8_t> *out) {
        if (!Has(n)) return ok_ = false;
        if (out) out->insert(out->end(), b_.begin() + (long)at_, b_.begin() + (long)(at_ + n));
        at_ += n;
        return true;
    }
    // The data sub-blocks up to their terminator, joined (or skipped when `out` is null).
    bool SubBlocks(std::vector<std::uint8_t> *out) {
        for (;;) {
            std::uint8_t n = U8();
            // A length of 0 can be the terminator or a read past the end, so ok_ has to be looked
            // at first.
            if (!ok_) return false;
            if (n == 0) return true;
            if (!Take(n, out)) return false;
        }
    }
    bool ok() const { return ok_; }

private:
    const std::vector<std::uint8_t> &b_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Decodes the LZW stream into `count` indices.
bool Decode(const std::vector<std::uint8_t> &data, int minsize, std::size_t count, std::vector<std::uint8_t> *out) {
    if (minsize < 2 || minsize > 8) return false;
    out->assign(count, 0);
    const int clear = 1 << minsize, stop = clear + 1;
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096), stack(4097);
    for (int i = 0; i < clear; i++) suffix[i] = (std::uint8_t)i;
    // For minsize 2 the literals are 0 to 3, clear is 4, stop is 5, the first free code is 6 and
    // codes start 3 bits wide.
    int codesize = minsize + 1, next = stop + 1, previous = -1;
    std::uint8_t first = 0;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t at = 0, written = 0;
    while (written < count) {
        while (bits < codesize) {
            if (at >= data.size()) return true;  // a short stream leaves the rest at 0
            // Codes are packed from the low bit up and may straddle bytes. At most 11 bits are
            // left over when a byte is added, so the buffer never overflows.
            buffer |= (std::uint32_t)data[at++] << bits;
            bits += 8;
        }
        int code = (int)(buffer & ((1u << codesize) - 1));
        buffer >>= codesize;
        bits -= codesize;
        if (code == clear) {
            codesize = minsize + 1;
            // Old table entries need no erasing, because codes above next are refused until they
            // are defined again.
            next = stop + 1;
            previous = -1;
            continue;
        }
        if (code == stop) break;
        int sp = 0, c = code;
        if (previous < 0) {
            // The first code after a clear must be a literal, as there is no earlier string to
            // extend; it adds no table entry.
            if (code >= clear) return false;
            (*out)[written++] = (std::uint8_t)code;
            first = (std::uint8_t)code;
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) return false;
        // The code may name the entry this very step defines: the previous string plus its own
        // first byte. With minsize 2, the codes 4, 1, 6 give index 1 and then 1, 1.
        if (code == next) {
            stack[sp++] = first;
            c = previous;
        }
        // Follows the chain from the string's last index to its first, hence the stack to turn it
        // round. Each prefix is a lower code than its entry, so the walk ends at a literal.
        while (c >= clear) {
            if (sp >= 4096) return false;
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        stack[sp++] = (std::uint8_t)c;
        first = (std::uint8_t)c;
        while (sp > 0 && written < count) (*out)[written++] = stack[--sp];
        // Once 4096 entries exist the table stays as it is, with 12-bit codes, until a clear.
        if (next < 4096) {
            prefix[next] = (std::uint16_t)previous;
            suffix[next] = first;
            next++;
            // Starting from 3 bits, defining code 7 moves next to 8, and the following code is
            // read with 4 bits.
            if (next == (1 << codesize) && codesize < 12) codesize++;
        }
        previous = code;
    }
    return true;
}

// Rows of an interlaced image in stored order, to their places.
std::vector<std::uint8_t> Deinterlace(const std::vector<std::uint8_t> &in, int w, int h) {
    std::vector<std::uint8_t> out(in.size());
    int row = 0;
    // For 10 rows the stored order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so stored row 2
    // belongs at row 4.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++)
        for (int y = starts[pass]; y < h; y += steps[pass], row++)
            std::memcpy(out.data() + (std::size_t)y * w, in.data() + (std::size_t)row * w, (std::size_t)w);
    return out;
}

}  // namespace

// Reads the header, then walks the blocks, adding an image for each descriptor. `out` is filled
// along the way, so after a false return it may hold part of the file.
bool ReadGif(const std::vector<std::uint8_t> &file, GifFile *out, std::string *error) {
    Cursor c(file);
    std::vector<std::uint8_t> signature;
    if (!c.Take(6, &signature) ||
        (std::memcmp(signature.data(), "GIF87a", 6) != 0 && std::memcmp(signature.data(), "GIF89a", 6) != 0)) {
        *error = "not a GIF file";
        return false;
    }
    out->width = c.U16();
    out->height = c.U16();
    int packed = c.U8();
    c.U8();  // background colour
    c.U8();  // aspect
    std::vector<std::uint8_t> global;
    int globalcolours = 0;
    if (packed & 0x80) {
        // The three low bits give a table of 2 to 256 colours: 0 means 2, 7 means 256.
        globalcolours = 2 << (packed & 7);
        c.Take((std::size_t)globalcolours * 3, &global);
    }
    GifImage pending;             // carries the graphic control of the next image
    while (c.ok() && c.Has(1)) {  // a stream that ends without its trailer ends there
        int kind = c.U8();
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            int label = c.U8();
            std::vector<std::uint8_t> body;
            if (!c.SubBlocks(&body)) break;
            if (label == 0xF9 && body.size() >= 4) {
                // A first byte of 0x09 gives disposal 2, and its low bit makes the fourth byte the
                // transparent index.
                pending.disposal = (body[0] >> 2) & 7;
                pending.transparent = (body[0] & 1) ? body[3] : -1;
                pending.delay = body[1] | body[2] << 8;
            } else if (label == 0xFF && body.size() >= 14 && std::memcmp(body.data(), "NETSCAPE2.0", 11) == 0 &&
                       body[11] == 1) {
                out->loops = body[12] | body[13] << 8;
            }
            continue;
        }
        if (kind != 0x2C) {
            *error = "unknown block in the GIF stream";
            return false;
        }
        GifImage image = pending;
        // Reset so that the delay, disposal and transparency apply to one image only.
        pending = GifImage{};
        image.x = c.U16();
        image.y = c.U16();
        image.width = c.U16();
        image.height = c.U16();
        int flags = c.U8();
        if (flags & 0x80) {
            image.colours = 2 << (flags & 7);
            c.Take((std::size_t)image.colours * 3, &image.palette);
        } else {
            image.colours = globalcolours;
            image.palette = global;
        }
        int minsize = c.U8();
        std::vector<std::uint8_t> data;
        // Truncated size fields read as 0, but this also fails then, so the file is reported as
        // cut short and not as an image without pixels.
        if (!c.SubBlocks(&data)) break;
        if (image.width < 1 || image.height < 1 || image.colours == 0) {
            *error = "a GIF image without pixels or colours";
            return false;
        }
        // Pictures of the tools are at most 16384 pixels a side; the pixels are asked for only then.
        if (image.width > 16384 || image.height > 16384 || out->width > 16384 || out->height > 16384) {
            *error = "a GIF image larger than 16384 pixels a side";
            return false;
        }
        if (!Decode(data, minsize, (std::size_t)image.width * image.height, &image.indices)) {
            *error = "a GIF image's pixel data is damaged";
            return false;
        }
        // An index beyond the table, such as 7 with 4 colours, counts as no transparency.
        if (image.transparent >= image.colours) image.transparent = -1;
        if (flags & 0x40) image.indices = Deinterlace(image.indices, image.width, image.height);
        out->images.push_back(std::move(image));
    }
    // Running out inside a block fails the whole file, even if earlier images were read; ending
    // between blocks does not.
    if (!c.ok()) {
        *error = "the GIF file is cut short";
        return false;
    }
    if (out->images.empty()) {
        *error = "the GIF file holds no image";
        return false;
    }
    return true;
}

}  // namespace vexa::tools
