// `vexa extract FILE DIR`: every block of a saver file to ordinary files, and a manifest
// (DIR/manifest.toml) from which `vexa build` makes the same saver file again, byte for byte.
// What the manifest cannot carry is named: extract builds the manifest again in memory and
// compares the result with the file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "tools/commands.h"
#include "tools/gif_writer.h"
#include "tools/image_codec.h"
#include "tools/manifest.h"
#include "tools/manifest_assemble.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"
#include "tools/record_table.h"
#include "tools/regular_file.h"
#include "tools/saver_input.h"

namespace vexa::tools {
namespace {

namespace fs = std::filesystem;

// Thrown by the helpers below and caught once in RunExtract, which prints the message and returns
// 1. Files written before the throw stay in the folder.
struct Fail {
    std::string message;
};

// Copies with memcpy because `at` need not be aligned. It gives 0 when four bytes do not fit.
std::uint32_t U32(const Bytes &b, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Pads to at least two digits: 3 gives "03" and 120 gives "120".
std::string Two(std::size_t n) {
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%02zu", n);
    return buf;
}

// An uncompressed DIB of a depth PNG files hold, whose rows are all there: what the PNG and
// GIF writers can read.
bool PlainDib(const Bytes &dib) {
    int w, h, bits;
    if (!DibSize(dib, &w, &h, &bits)) return false;
    std::uint32_t compression;
    std::memcpy(&compression, dib.data() + 16, 4);
    // Compression 0 is plain RGB, the one layout for which the size calculation below holds.
    if (w < 1 || h < 1 || w > 16384 || h > 16384 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 4 words, so
    // 16 bytes. The 64-bit type keeps the product with the height from overflowing.
    std::uint64_t stride = ((std::uint64_t)bits * w + 31) / 32 * 4;
    // A 40-byte header, a full colour table of four bytes per entry for depths up to 8 (1024 bytes
    // at 8 bits), then the rows.
    return dib.size() >= 40 + (bits <= 8 ? 4u << bits : 0) + stride * h;
}

// Writes into one folder. Picture and Sound choose a file form, write it and return the manifest
// lines that name it, which the caller must place in the table they belong to.
class Extractor {
public:
    explicit Extractor(const fs::path &dir) : dir_(dir) {}

    void Write(const std::string &name, const void *bytes, std::size_t n) {
        // Never through a symbolic link: a name planted in the folder cannot send the bytes elsewhere.
        std::string error;
        if (!WriteRegularFile((dir_ / name).string(), bytes, n, 0644, &error))
            throw Fail{"cannot write " + (dir_ / name).string() + ": " + error};
    }
    // A picture as PNG when the PNG builds the same DIB again, else as a BMP holding the DIB
    // as it is (`stored = true`). Returns the manifest lines naming it.
    std::string Picture(const std::string &stem, const Bytes &dib) {
        if (dib.size() < 40) throw Fail{stem + ": the picture data is shorter than a picture header"};
        std::string error, name = stem + ".png";
        int bits = DibBits(dib.data(), dib.size());
        Bytes again;
        // The order matters: PlainDib guards the writer, and the PNG must be on disk before it is
        // loaded back at the same depth and compared byte for byte. The depth goes into the
        // manifest because the load needs it.
        if (PlainDib(dib) && WriteDibAsPng(Path(name), dib.data(), dib.size(), &error) &&
            LoadPictureFile(Path(name), bits, &again, &error) && again == dib)
            return "file = " + Quoted(name) + "\nbits = " + std::to_string(bits) + "\n";
        // A PNG that was written but did not give the same DIB must not stay beside the BMP.
        // Nothing happens when there is none.
        fs::remove(Path(name));
        name = stem + ".bmp";
        Bytes bmp = {'B', 'M'};
        // The rest of the 14-byte BMP file header after "BM": the file size, a reserved zero, and
        // the offset of the pixels.
        std::uint32_t head[3] = {(std::uint32_t)(14 + dib.size()), 0, 14 + 40};
        // The pixels start behind the colour table: 54 + 1024 = 1078 for 8 bits, and 54 for 24
        // bits.
        if (dib.size() >= 40 && bits <= 8) head[2] += 4u << bits;
        bmp.insert(bmp.end(), (const std::uint8_t *)head, (const std::uint8_t *)head + 12);
        bmp.insert(bmp.end(), dib.begin(), dib.end());
        Write(name, bmp.data(), bmp.size());
        return "file = " + Quoted(name) + "\nstored = true\n";
    }
    // A sound as a WAV or MIDI file when that builds the same data again, else its bytes as
    // they are with their kind. Returns the manifest lines naming it.
    std::string Sound(const std::string &stem, std::uint32_t kind, const Bytes &data) {
        // "MThd" opens a standard MIDI file, so such data is already a complete file and is
        // written unchanged.
        if (kind == KIND_MIDI && data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0) {
            Write(stem + ".mid", data.data(), data.size());
            return "file = " + Quoted(stem + ".mid") + "\n";
        }
        // The data must begin with a 16-byte format record whose little-endian format tag is 1,
        // which is PCM. The size test also keeps the subtraction in Wav from going below zero.
        if (kind == KIND_WAVE && data.size() >= 16 && data[0] == 1 && data[1] == 0) {
            Bytes wav = Wav(data);
            Write(stem + ".wav", wav.data(), wav.size());
            return "file = " + Quoted(stem + ".wav") + "\n";
        }
        // The extension .bin says nothing about the content, so the kind is written to the
        // manifest as well.
        Write(stem + ".bin", data.data(), data.size());
        return "file = " + Quoted(stem + ".bin") + "\nkind = " + JsonText(KeyText(kind)) + "\n";
    }
    // Takes text in code page 1252, writes it as UTF-8 and hands back the name, so a call can
    // stand inside the manifest line that names the file.
    std::string Text(const std::string &name, const std::string &cp1252) {
        std::string utf8 = Cp1252ToUtf8(cp1252);
        Write(name, utf8.data(), utf8.size());
        return name;
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

private:
    // The PCM format record and samples as a RIFF WAVE file.
    static Bytes Wav(const Bytes &data) {
        Bytes wav;
        auto put = [&](const void *p, std::size_t n) {
            wav.insert(wav.end(), (const std::uint8_t *)p, (const std::uint8_t *)p + n);
        };
        // The RIFF size counts everything behind its own first 8 bytes, including the pad byte.
        // Data of 117 bytes has 101 bytes of samples, so riff is 4 + 8 + 16 + 8 + 101 + 1 = 138
        // and the file is 146 bytes long.
        std::uint32_t samples = (std::uint32_t)(data.size() - 16), riff = 4 + 8 + 16 + 8 + samples + (samples & 1),
                      sixteen = 16;
        put("RIFF", 4);
        put(&riff, 4);
        put("WAVEfmt ", 8);
        put(&sixteen, 4);
        put(data.data(), 16);
        put("data", 4);
        put(&samples, 4);
        put(data.data() + 16, samples);
        // RIFF chunks are padded to an even length, but the size in the "data" chunk header leaves
        // the pad out.
        if (samples & 1) wav.push_back(0);
        return wav;
    }

    fs::path dir_;
};

// The zlib level that makes `stream` of `data` again (9 when none does).
int LevelOf(const Bytes &data, const std::uint8_t *stream, std::size_t n) {
    // The first level that repeats the stream is returned. Several levels can give the same bytes,
    // and then any of them serves. The sizes are compared first so that memcmp stays within both
    // buffers.
    for (int level : {9, 6, 1, 2, 3, 4, 5, 7, 8}) {
        SAVERBYTES made;
        if (DeflateBytes(data.data(), data.size(), level, &made) && made.size() == n &&
            std::memcmp(made.data(), stream, n) == 0)
            return level;
    }
    // No level fits, so a rebuild at 9 gives another stream, which Differences then reports.
    return 9;
}

// The manifest lines of a record's fields and flags that have keys; `skip` names flag bits the
// caller writes itself.
std::string RecordLines(const RecordKind &kind, const void *record, std::uint32_t skip = 0) {
    std::ostringstream m;
    // The third entry of a kind's field table must be its flags; ExtractBlock relies on the same
    // position.
    std::uint32_t flags = (std::uint32_t)FieldNumber(kind.fields[2], record);
    for (const RecordField &f : kind.fields) {
        // Fields without a key are not written here. Callers write those that the manifest needs
        // in another form.
        if (f.key == nullptr) continue;
        m << f.key << " = ";
        long long v = FieldNumber(f, record);
        if (f.kind == ValueKind::Text)
            m << JsonText(FieldText(f, record));
        else if (f.kind == ValueKind::Colour)
            m << Quoted(ColourText((std::uint32_t)v));
        else if (const char *name = ValueName(f.kind, v))
            m << Quoted(ManifestName(name));
        else
            m << v;
        m << "\n";
    }
    // Bits the builder sets itself: valid on every block, compressed from 'compression'.
    bool packs = kind.tag == TAG_IMAG || kind.tag == TAG_ANIM || kind.tag == TAG_APPL;
    // Collects the bits that need no mention in extra_flags; the loop below adds each flag that
    // gets a line of its own.
    std::uint32_t keyed = (kind.tag == TAG_HEAD ? 0 : SCRFLAG_VALID) | (packs ? SCRFLAG_COMPRESSED : 0) | skip;
    for (const RecordFlag &f : kind.flags) {
        if (f.key == nullptr) continue;
        keyed |= f.bit;
        m << f.key << " = " << ((flags & f.bit) ? "true" : "false") << "\n";
    }
    // What is left has no name in the manifest and is kept as a number: flags of binary 1101 with
    // keyed bits 0111 leave 8. No line is written when nothing is left.
    if (std::uint32_t extra = flags & ~keyed) m << "extra_flags = " << extra << "\n";
    return m.str();
}

// Borrows both the file and the block, so they must outlive it; RunExtract makes one for each
// ExtractBlock call.
struct Source {
    const Bytes &file;  // the whole file as stored
    const LoadedBlock &block;
    // The block's data as stored in the file (behind its record).
    const std::uint8_t *Stored(std::size_t recordsize, std::size_t *n) const {
        // A block at offset 100 with size 60 and a 40-byte record has its data at 140, 20 bytes
        // long. `*n` is 0 when the block is shorter than its record or does not lie wholly within
        // the file, and the pointer must not be read then.
        std::size_t at = (std::size_t)block.offset + recordsize;
        *n = block.offset >= 0 && block.size >= recordsize && at + (block.size - recordsize) <= file.size()
                 ? block.size - recordsize
                 : 0;
        return file.data() + at;
    }
};

void ExtractAnimation(Extractor &x, const std::string &stem, const LoadedBlock &b, std::ostringstream &m) {
    const Bytes &d = b.data;
    // The data is a 48-byte header, a table of 60-byte frame entries, and the pictures. The header
    // starts with width, height, frame count and loop.
    std::int32_t head[4];
    if (d.size() < 48) throw Fail{stem + ": the animation data is shorter than its header"};
    std::memcpy(head, d.data(), sizeof(head));
    // Dividing the space avoids an overflow that multiplying the count could cause. Data of 168
    // bytes has room for (168 - 48) / 60 = 2 frames.
    if (head[2] < 0 || (std::size_t)head[2] > (d.size() - 48) / 60)
        throw Fail{stem + ": the animation's frame count runs past its data"};
    m << "# also as " << stem << ".gif; the frames below rebuild the block exactly\n";
    m << "width = " << head[0] << "\nheight = " << head[1] << "\nloop = " << head[3] << "\n";
    std::vector<GifFrame> gif;
    for (std::int32_t i = 0; i < head[2]; i++) {
        // Used from each entry: 0 is the picture's offset in the data, 2 the flags (bit 0
        // transparent, bit 1 restore), 3 the delay, 4 the transparent colour, 5 and 6 the
        // position.
        std::uint32_t f[7];
        std::memcpy(f, d.data() + 48 + 60 * i, sizeof(f));
        if (f[0] >= d.size()) throw Fail{stem + ": a frame's picture lies past the animation data"};
        // Pictures lie anywhere behind the table: this one ends where the next one begins.
        std::size_t end = d.size();
        // With pictures at 300, 500 and 400, the first ends at 400. Only offsets beyond its own
        // count, so two frames that share a picture both get all of it.
        for (std::int32_t k = 0; k < head[2]; k++)
            if (std::size_t o = U32(d, 48 + 60 * k); o > f[0] && o < end) end = o;
        Bytes dib(d.begin() + f[0], d.begin() + (long)end);
        // The frame points into the block's data, not into `dib`, because `dib` is gone at the end
        // of this turn while WriteGif reads the frames after the loop.
        gif.push_back({d.data() + f[0], dib.size(), (std::int32_t)f[5], (std::int32_t)f[6], (std::int32_t)f[3],
                       (f[2] & 1) != 0, f[4], (f[2] & 2) != 0});
        m << "\n[[item.frames]]\n" << x.Picture(stem + "-frame-" + Two((std::size_t)i + 1), dib)
          << "delay = " << (std::int32_t)f[3] << "\nx = " << (std::int32_t)f[5] << "\ny = " << (std::int32_t)f[6]
          << "\n";
        if (f[2] & 1)
            m << "transparent = " << f[4] << "\n";
        else
            m << "transparent = false\n";
        if (f[2] & 2) m << "restore = true\n";
        // Flag bits other than the two named above are kept as a number so that the rebuild can
        // set them again.
        if (f[2] & ~3u) m << "extra_flags = " << (f[2] & ~3u) << "\n";
    }
    std::string error;
    bool plain = true;
    // One unsuitable frame leaves out the whole GIF. That is only a warning, because the manifest
    // names the GIF just in a comment and rebuilds from the frame pictures.
    for (const GifFrame &g : gif) plain = plain && PlainDib(Bytes(g.dib, g.dib + g.size));
    if (!plain)
        std::cerr << "vexa extract: " << stem << ".gif not written: a frame is stored in a form GIF files cannot take\n";
    else if (!WriteGif(x.Path(stem + ".gif"), head[0], head[1], head[3], gif, &error))
        throw Fail{error};
}

// Appends one [[item]] table to the manifest. In TOML a key belongs to the table opened last, so
// all keys of the item itself must be written before any [[item.frames]], [[item.pictures]] or
// [[item.sounds]] follows.
void ExtractBlock(Extractor &x, std::size_t index, const Source &src, std::ostringstream &m) {
    const LoadedBlock &b = src.block;
    const BLOCK &k = *b.block;
    const RecordKind &kind = *KindOfTag(k.type);
    const void *record = RecordOf(k);
    std::uint32_t flags = (std::uint32_t)FieldNumber(kind.fields[2], record);
    bool compressed = (flags & SCRFLAG_COMPRESSED) != 0;
    std::size_t stored = 0;
    const std::uint8_t *raw = src.Stored(kind.size, &stored);
    m << "\n[[item]]\ntype = \"" << kind.type << "\"\n" << RecordLines(kind, record);
    switch (k.type) {
        case TAG_IMAG: {
            // Level 0 marks data stored uncompressed; LevelOf never returns it. `record_size`
            // notes whether the record's own size field was filled in, which the rebuild has to
            // repeat.
            m << x.Picture("picture-" + Two(index), b.data)
              << "compression = " << (compressed ? LevelOf(b.data, raw, stored) : 0)
              << "\nrecord_size = " << (k.imag.datasize != 0 ? "true" : "false") << "\n";
            break;
        }
        case TAG_TEXT: {
            std::string name = "text-" + Two(index) + ".txt";
            // The last 16 bytes of the data are not text and are cut off: 100 bytes give 84 of
            // text. Shorter data gives an empty file.
            std::size_t n = b.data.size() >= 16 ? b.data.size() - 16 : 0;
            m << "file = " << Quoted(x.Text(name, std::string(b.data.begin(), b.data.begin() + (long)n))) << "\n";
            break;
        }
        case TAG_SOND:
            m << x.Sound("sound-" + Two(index), k.sond.kind, b.data);
            break;
        case TAG_ANIM:
            // These keys come before ExtractAnimation, which opens the [[item.frames]] tables.
            m << "compression = " << (compressed ? LevelOf(b.data, raw, stored) : 0)
              << "\nrecord_size = " << (k.anim.datasize != 0 ? "true" : "false") << "\n";
            ExtractAnimation(x, "animation-" + Two(index), b, m);
            break;
        case TAG_APPL: {
            std::string stem = "script-" + Two(index);
            std::size_t n = b.data.empty() ? 0 : b.data.size() - 1;  // the object is one byte longer
            // A final zero byte is left out of the text file and recorded as `terminate`. Data of
            // 'A', 'B', 0 and the extra byte gives n = 3, then 2, and the text "AB".
            bool terminated = n > 0 && b.data[n - 1] == 0;
            if (terminated) n--;
            int level = 0;
            // The level is found from the script's first picture. The stored data starts with that
            // picture's object record, whose number at byte 4 is the length of the stream behind
            // it. Without pictures there is nothing to try here, and 9 is written.
            if (compressed && !b.pictures.empty() && stored >= APPLETOBJECTSIZE) {
                std::size_t first = U32(Bytes(raw, raw + APPLETOBJECTSIZE), 4);
                // The length comes from the file, so it is checked against the bytes present
                // before LevelOf reads that many.
                level = first <= stored - APPLETOBJECTSIZE
                            ? LevelOf(b.pictures[0].data, raw + APPLETOBJECTSIZE, first)
                            : 9;
            } else if (compressed) {
                level = 9;
            }
            m << "file = " << Quoted(x.Text(stem + ".txt", std::string(b.data.begin(), b.data.begin() + (long)n)))
              << "\ncompression = " << level << "\nterminate = " << (terminated ? "true" : "false") << "\n";
            // Files are named by the object's own number, not by its place in the list, and the
            // same number goes into the manifest.
            for (const LoadedObject &o : b.pictures)
                m << "\n[[item.pictures]]\nnumber = " << o.record.number << "\n"
                  << x.Picture(stem + "-picture-" + std::to_string(o.record.number), o.data);
            for (const LoadedObject &o : b.sounds)
                m << "\n[[item.sounds]]\nnumber = " << o.record.number << "\n"
                  << x.Sound(stem + "-sound-" + std::to_string(o.record.number), o.record.kind, o.data);
            break;
        }
    }
}

std::string HeaderLines(Extractor &x, const LoadedSaver &saver, const Bytes &file) {
    const SCRHEADER &h = saver.head;
    std::ostringstream m;
    bool preview = h.preview == 1;
    // Bit 0 says a preview follows; without one it is kept as given.
    m << "[saver]\n" << RecordLines(*KindOfTag(TAG_HEAD), &h, preview ? SCRHEADER_PREVIEW : 0);
    // RecordLines skips these fields only as long as they have no key in the record table; with
    // one, it would write a line for them too.
    for (const char *field : {"creator", "owner", "organisation"})
        for (const RecordField &f : KindOfTag(TAG_HEAD)->fields)
            if (std::string(f.name) == field) m << field << " = " << JsonText(FieldText(f, &h)) << "\n";
    m << "screen = [" << h.screenwide << ", " << h.screendeep << "]\ncreated = " << h.created << "\n";
    if (preview) {
        // The preview as stored: the loader rebuilds its header, the file keeps the original.
        std::size_t at = (std::size_t)saver.headeroffset + SCRHEADERSIZE;
        // The loader's copy is the fallback, used when the header block's size leaves no room for
        // a preview or runs past the file.
        Bytes dib = saver.preview;
        if (h.size > SCRHEADERSIZE && at + (h.size - SCRHEADERSIZE) <= file.size())
            dib.assign(file.begin() + (long)at, file.begin() + (long)(at + h.size - SCRHEADERSIZE));
        std::string lines = x.Picture("preview", dib);
        // "file = ..." becomes "preview = ...", "bits"/"stored" get the preview_ prefix.
        std::istringstream in(lines);
        // `file = "preview.png"` becomes `preview = "preview.png"`, and `bits = 8` becomes
        // `preview_bits = 8`. This depends on Picture starting its first line, and no other, with
        // "file".
        for (std::string line; std::getline(in, line);)
            m << (line.rfind("file", 0) == 0 ? "preview" + line.substr(4) : "preview_" + line) << "\n";
    }
    return m.str();
}

// Blocks of the saver part (header to end record) of `bytes`: offset and size each.
std::vector<std::pair<std::size_t, std::size_t>> Blocks(const Bytes &bytes, std::size_t from) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // A block starts with its tag and then its size, which counts these 8 bytes too, so adding the
    // size leads to the next block. The walk ends behind the end record.
    for (std::size_t p = from; p + 8 <= bytes.size();) {
        std::uint32_t size = U32(bytes, p + 4);
        // A size of 0 would keep the loop in place, and one past the end cannot be followed, so
        // the remaining bytes become one last block.
        if (size == 0 || size > bytes.size() - p) {
            out.push_back({p, bytes.size() - p});
            break;
        }
        out.push_back({p, size});
        if (U32(bytes, p) == TAG_ENDB) break;
        p += size;
    }
    return out;
}

// Names what lies at byte `at` of a block: a field of its record, reserved bytes, or its data.
std::string WhatDiffers(std::uint32_t tag, std::size_t at) {
    // Needs a tag that KindOfTag knows; Differences sorts out the others first. With a 40-byte
    // record, offset 45 is byte 5 of the data.
    const RecordKind &kind = *KindOfTag(tag);
    if (at >= kind.size)
        return "its data differs from its byte " + std::to_string(at - kind.size) +
               " (compressed in a way this zlib does not repeat, or laid out as the builder does not)";
    for (const RecordField &f : kind.fields)
        if (at >= f.offset && at < f.offset + f.width) return "its field '" + std::string(f.name) + "' differs";
    return "reserved bytes at offset " + std::to_string(at) + " of its record are not zero";
}

// What of the file the manifest does not make again; empty when the rebuild is exact.
std::vector<std::string> Differences(const std::string &manifest, const Bytes &file, std::size_t header) {
    Manifest m;
    Bytes rebuilt;
    std::string error;
    // Builds with an empty runtime, so the rebuilt bytes start at the header. That is why its
    // blocks are walked from 0 and those of the file from `header`.
    if (!ReadManifest(manifest, &m, &error) || !AssembleSaverFile(m, {}, &rebuilt, &error))
        return {"the written manifest does not build: " + error};
    std::vector<std::string> out;
    auto a = Blocks(file, header), b = Blocks(rebuilt, 0);
    // `i` counts the file's blocks and `j` the rebuilt ones. `j` stands still for a skipped kind:
    // with a header, an unknown block and a text, the text at i = 2 is compared with the rebuilt
    // block 1.
    for (std::size_t i = 0, j = 0; i < a.size(); i++) {
        auto [at, size] = a[i];
        std::uint32_t tag = U32(file, at);
        std::string name = "block at byte " + std::to_string(at) + " (" + Cp1252ToUtf8(KeyText(tag)) + ")";
        if (tag == TAG_ENDB) break;  // made again for the runtime part it follows
        if (tag != TAG_HEAD && !KindOfTag(tag)) {
            out.push_back(name + ": a kind the runtime skips; left out");
            continue;
        }
        if (j >= b.size()) {
            out.push_back(name + ": not made again");
            continue;
        }
        auto [bt, bsize] = b[j++];
        // Only the common length is compared. When all of it agrees but the sizes differ, the
        // lengths are reported instead of a byte.
        std::size_t n = std::min(size, bsize), k = 0;
        while (k < n && file[at + k] == rebuilt[bt + k]) k++;
        if (k == n && size == bsize) continue;
        if (k == n)
            out.push_back(name + ": made again " + std::to_string(bsize) + " bytes long, not " + std::to_string(size));
        else
            out.push_back(name + ": " + WhatDiffers(tag, k));
    }
    return out;
}

// Returns 1 when the saver cannot be read or its files cannot be written. Differences found at the
// end are only printed, and the result is still 0.
int RunExtract(const std::string &path, const std::string &dir) {
    std::string error;
    SaverInput input;
    if (!input.Open("vexa extract", path, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    LoadedSaver saver;
    if (!LoadSaver(input.Path(), &saver, &error)) {
        std::cerr << "vexa extract: " << error << "\n";
        return 1;
    }
    // LoadSaver can return true for a saver it did not accept; `ok` tells, with the reason and the
    // offset.
    if (!saver.ok) {
        std::cerr << LoadFailure(path, saver.reason, saver.offset) << "\n";
        return 1;
    }
    std::ifstream in(input.Path(), std::ios::binary);
    // The bytes as stored are needed beside the loaded blocks: to find compression levels, to take
    // the original preview, and to compare with the rebuild.
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "vexa extract: cannot make " << dir << ": " << ec.message() << "\n";
        return 1;
    }
    try {
        Extractor x{fs::path(dir)};
        std::ostringstream m;
        m << "# Made by vexa extract from " << fs::path(path).filename().string() << "\n"
          << HeaderLines(x, saver, file);
        // Numbers count all blocks from 1, not those of one kind, so a picture followed by a text
        // gives picture-01 and text-02.
        for (std::size_t i = 0; i < saver.blocks.size(); i++) ExtractBlock(x, i + 1, {file, saver.blocks[i]}, m);
        std::string text = m.str();
        // The manifest is written last, after all the files it names, so a failure in any block
        // leaves no new manifest behind.
        x.Write("manifest.toml", text.data(), text.size());
    } catch (const Fail &f) {
        std::cerr << "vexa extract: " << f.message << "\n";
        return 1;
    }
    std::vector<std::string> lost = Differences((fs::path(dir) / "manifest.toml").string(), file,
                                                (std::size_t)saver.headeroffset);
    for (const std::string &d : lost) std::cerr << "vexa extract: not kept exactly: " << d << "\n";
    return 0;
}

}  // namespace

void RegisterExtractCommand(CLI::App &app) {
    // Both strings are filled when the command line is parsed, after this function has returned;
    // the callback keeps them alive until then.
    auto path = std::make_shared<std::string>();
    auto dir = std::make_shared<std::string>();
    CLI::App *extract = app.add_subcommand("extract", "write every block of a saver file to files and a manifest");
    extract->add_option("file", *path, "a saver file or saver executable")->required();
    extract->add_option("dir", *dir, "the folder to write into")->required();
    extract->callback([path, dir] { ExitWith(RunExtract(*path, *dir)); });
}

}  // namespace vexa::tools
