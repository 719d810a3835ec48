// `vexa extract FILE DIR`: every block of a saver file to ordinary files, and a manifest
// (DIR/manifest.toml) from which `vexa build` makes the same blocks again.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/commands.h"
#include "tools/gif_writer.h"
#include "tools/image_codec.h"
#include "tools/manifest.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

namespace fs = std::filesystem;

struct Fail {
    std::string message;
};

class Extractor {
public:
    Extractor(const fs::path &dir) : dir_(dir) {}

    void Write(const std::string &name, const void *bytes, std::size_t n) {
        // Never through a symbolic link: a name planted in the folder cannot send the bytes elsewhere.
        std::string error;
        if (!WriteRegularFile((dir_ / name).string(), bytes, n, 0644, &error))
            throw Fail{"cannot write " + (dir_ / name).string() + ": " + error};
    }
    void Png(const std::string &name, const Bytes &dib) {
        std::string error;
        if (!WriteDibAsPng((dir_ / name).string(), dib.data(), dib.size(), &error)) throw Fail{error};
    }
    // A sound object or block: a WAV file from the PCM record and samples, or the MIDI file.
    std::string Sound(const std::string &stem, std::uint32_t kind, const Bytes &data) {
        if (kind == KIND_MIDI || data.size() < 16) {
            Write(stem + ".mid", data.data(), data.size());
            return stem + ".mid";
        }
        Bytes wav;
        auto put = [&](const void *p, std::size_t n) {
            wav.insert(wav.end(), (const std::uint8_t *)p, (const std::uint8_t *)p + n);
        };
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
        if (samples & 1) wav.push_back(0);
        Write(stem + ".wav", wav.data(), wav.size());
        return stem + ".wav";
    }
    std::string Text(const std::string &name, const std::string &cp1252) {
        std::string utf8 = Cp1252ToUtf8(cp1252);
        Write(name, utf8.data(), utf8.size());
        return name;
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

std::string Q(const std::string &cp1252) { return "\"" + Escaped(Cp1252ToUtf8(cp1252)) + "\""; }
std::string QU(const std::string &utf8) { return "\"" + Escaped(utf8) + "\""; }

std::string Colour(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "\"#%02X%02X%02X\"", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    return buf;
}

std::string Field(const char *field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::string Named(const char *name, long long v) { return name != nullptr ? QU(name) : std::to_string(v); }

std::string Two(std::size_t n) {
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%02zu", n);
    return buf;
}

int Depth(const Bytes &dib) { return DibBits(dib.data(), dib.size()); }

void ExtractAnimation(Extractor &x, const std::string &stem, const LoadedBlock &b, std::ostringstream &m) {
    const Bytes &d = b.data;
    std::int32_t head[4];
    std::memcpy(head, d.data(), sizeof(head));
    m << "# also as " << stem << ".gif; the frames below rebuild the block exactly\n";
    m << "width = " << head[0] << "\nheight = " << head[1] << "\nloop = " << head[3] << "\n";
    std::vector<GifFrame> gif;
    for (std::int32_t i = 0; i < head[2]; i++) {
        std::uint32_t f[7];
        std::memcpy(f, d.data() + 48 + 60 * i, sizeof(f));
        Bytes dib(d.begin() + f[0], d.end());
        gif.push_back({d.data() + f[0], d.size() - f[0], (std::int32_t)f[5], (std::int32_t)f[6], (std::int32_t)f[3],
                       (f[2] & 1) != 0, f[4], (f[2] & 2) != 0});
        int w, h, bits;
        DibSize(dib, &w, &h, &bits);
        std::string name = stem + "-frame-" + Two((std::size_t)i + 1) + ".png";
        x.Png(name, dib);
        m << "\n[[item.frames]]\nfile = " << QU(name) << "\nbits = " << bits << "\ndelay = " << (std::int32_t)f[3]
          << "\nx = " << (std::int32_t)f[5] << "\ny = " << (std::int32_t)f[6] << "\n";
        if (f[2] & 1)
            m << "transparent = " << f[4] << "\n";
        else
            m << "transparent = false\n";
        if (f[2] & 2) m << "restore = true\n";
        if (f[2] & ~3u) m << "extra_flags = " << (f[2] & ~3u) << "\n";
    }
    std::string error;
    if (!WriteGif(x.Path(stem + ".gif"), head[0], head[1], head[3], gif, &error)) throw Fail{error};
}

void ExtractBlock(Extractor &x, std::size_t index, const LoadedBlock &b, std::ostringstream &m) {
    const BLOCK &k = *b.block;
    std::string stem;
    m << "\n[[item]]\n";
    switch (k.type) {
        case TAG_IMAG: {
            const SCRIMAGE &r = k.imag;
            stem = "picture-" + Two(index);
            x.Png(stem + ".png", b.data);
            m << "type = \"picture\"\nfile = " << QU(stem + ".png") << "\nbits = " << Depth(b.data)
              << "\nanchor = " << Named(AnchorName(r.anchor), r.anchor) << "\nx = " << r.xoffset
              << "\ny = " << r.yoffset << "\nappear = " << Named(EffectName(r.appeareffect), r.appeareffect)
              << "\ndisappear = " << Named(EffectName(r.disappeareffect), r.disappeareffect) << "\nspeed = " << r.speed
              << "\nwait = " << r.waitseconds << "\ndisplay = " << r.displayseconds
              << "\nremap = " << ((r.flags & SCRIMAGE_REMAP) ? "true" : "false")
              << "\ncompression = " << ((r.flags & SCRFLAG_COMPRESSED) ? 9 : 0)
              << "\nrecord_size = " << (r.datasize != 0 ? "true" : "false") << "\n";
            std::uint32_t extra = r.flags & ~(std::uint32_t)(SCRFLAG_VALID | SCRFLAG_COMPRESSED | SCRIMAGE_REMAP);
            if (extra) m << "extra_flags = " << extra << "\n";
            break;
        }
        case TAG_TEXT: {
            const SCRTEXT &r = k.text;
            stem = "text-" + Two(index) + ".txt";
            std::size_t n = b.data.size() >= 16 ? b.data.size() - 16 : 0;
            x.Text(stem, std::string(b.data.begin(), b.data.begin() + (long)n));
            m << "type = \"text\"\nfile = " << QU(stem) << "\nanchor = " << Named(AnchorName(r.anchor), r.anchor)
              << "\nx = " << r.xoffset << "\ny = " << r.yoffset << "\nbox_width = " << r.boxwide
              << "\nbox_height = " << r.boxdeep << "\nfont_height = " << r.fontheight
              << "\ncolour = " << Colour(r.textcolour) << "\nbackground = " << Colour(r.backcolour)
              << "\nspeed = " << r.speed << "\ndisplay = " << r.displayseconds << "\nlayout = " << r.layout << "\n";
            static const char *const justify[] = {"left", "center", "right"};
            m << "justify = " << (r.justify >= 0 && r.justify < 3 ? QU(justify[r.justify]) : std::to_string(r.justify))
              << "\nmargin = " << r.margin << "\nface = " << Q(Field(r.facename, sizeof(r.facename))) << "\n";
            const char *bits[] = {"transparent", "bold", "italic", "underline", "restore"};
            for (int i = 0; i < 5; i++) m << bits[i] << " = " << ((r.flags & (0x20u << i)) ? "true" : "false") << "\n";
            std::uint32_t extra = r.flags & ~(std::uint32_t)(SCRFLAG_VALID | 0x3E0);
            if (extra) m << "extra_flags = " << extra << "\n";
            break;
        }
        case TAG_SOND: {
            const SCRSOUND &r = k.sond;
            std::string name = x.Sound("sound-" + Two(index), r.kind, b.data);
            m << "type = \"sound\"\nfile = " << QU(name)
              << "\nhold = " << ((r.flags & SCRSOUND_HOLD) ? "true" : "false") << "\n";
            std::uint32_t extra = r.flags & ~(std::uint32_t)(SCRFLAG_VALID | SCRSOUND_HOLD);
            if (extra) m << "extra_flags = " << extra << "\n";
            break;
        }
        case TAG_ANIM: {
            const SCRANIM &r = k.anim;
            stem = "animation-" + Two(index);
            m << "type = \"animation\"\nanchor = " << Named(AnchorName(r.anchor), r.anchor) << "\nx = " << r.xoffset
              << "\ny = " << r.yoffset << "\ncompression = " << ((r.flags & SCRFLAG_COMPRESSED) ? 9 : 0)
              << "\nrecord_size = " << (r.datasize != 0 ? "true" : "false")
              << "\nclose_on_clear = " << ((r.flags & SCRANIM_CLOSEONCLEAR) ? "true" : "false")
              << "\nclose_on_header = " << ((r.flags & SCRANIM_CLOSEONHEAD) ? "true" : "false") << "\n";
            std::uint32_t extra = r.flags & ~(std::uint32_t)(SCRFLAG_VALID | SCRFLAG_COMPRESSED | SCRANIM_CLOSEONCLEAR |
                                                             SCRANIM_CLOSEONHEAD);
            if (extra) m << "extra_flags = " << extra << "\n";
            ExtractAnimation(x, stem, b, m);
            break;
        }
        case TAG_APPL: {
            const SCRAPPLET &r = k.appl;
            stem = "script-" + Two(index);
            std::size_t n = b.data.empty() ? 0 : b.data.size() - 1;  // the object is one byte longer
            bool terminated = n > 0 && b.data[n - 1] == 0;
            if (terminated) n--;
            x.Text(stem + ".txt", std::string(b.data.begin(), b.data.begin() + (long)n));
            m << "type = \"script\"\nfile = " << QU(stem + ".txt") << "\nstack = " << r.stacksize
              << "\ncompression = " << ((r.flags & SCRFLAG_COMPRESSED) ? 9 : 0)
              << "\nterminate = " << (terminated ? "true" : "false") << "\n";
            std::uint32_t extra = r.flags & ~(std::uint32_t)(SCRFLAG_VALID | SCRFLAG_COMPRESSED);
            if (extra) m << "extra_flags = " << extra << "\n";
            for (const LoadedObject &o : b.pictures) {
                std::string name = stem + "-picture-" + std::to_string(o.record.number) + ".png";
                x.Png(name, o.data);
                m << "\n[[item.pictures]]\nnumber = " << o.record.number << "\nfile = " << QU(name)
                  << "\nbits = " << Depth(o.data) << "\n";
            }
            for (const LoadedObject &o : b.sounds) {
                std::string name = x.Sound(stem + "-sound-" + std::to_string(o.record.number), o.record.kind, o.data);
                m << "\n[[item.sounds]]\nnumber = " << o.record.number << "\nfile = " << QU(name) << "\n";
            }
            break;
        }
    }
}

int RunExtract(const std::string &path, const std::string &dir) {
    LoadedSaver saver;
    std::string error;
    if (!LoadSaver(path, &saver, &error)) {
        std::cerr << "vexa extract: " << error << "\n";
        return 1;
    }
    if (!saver.ok) {
        std::cerr << path << ": does not load: " << saver.reason << " at byte offset " << saver.offset << "\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "vexa extract: cannot make " << dir << ": " << ec.message() << "\n";
        return 1;
    }
    try {
        Extractor x{fs::path(dir)};
        const SCRHEADER &h = saver.head;
        std::ostringstream m;
        m << "# Made by vexa extract from " << fs::path(path).filename().string() << "\n[saver]\n"
          << "title = " << Q(Field(h.title, sizeof(h.title)))
          << "\ndescription = " << Q(Field(h.description, sizeof(h.description)))
          << "\ncreator = " << Q(Field(h.creator, sizeof(h.creator)))
          << "\nowner = " << Q(Field(h.owner, sizeof(h.owner)))
          << "\norganisation = " << Q(Field(h.organisation, sizeof(h.organisation)))
          << "\nbackground = " << Colour(h.backcolour) << "\nscreen = [" << h.screenwide << ", " << h.screendeep
          << "]\ncreated = " << h.created << "\nversion = " << h.version << "\n";
        if (h.flags & ~1u) m << "extra_flags = " << (h.flags & ~1u) << "\n";
        if (!saver.preview.empty()) {
            x.Png("preview.png", saver.preview);
            m << "preview = \"preview.png\"\npreview_bits = " << Depth(saver.preview) << "\n";
        }
        for (std::size_t i = 0; i < saver.blocks.size(); i++) ExtractBlock(x, i + 1, saver.blocks[i], m);
        std::string text = m.str();
        x.Write("manifest.toml", text.data(), text.size());
    } catch (const Fail &f) {
        std::cerr << "vexa extract: " << f.message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

void RegisterExtractCommand(CLI::App &app) {
    auto path = std::make_shared<std::string>();
    auto dir = std::make_shared<std::string>();
    CLI::App *extract = app.add_subcommand("extract", "write every block of a saver file to files and a manifest");
    extract->add_option("file", *path, "a saver file or saver executable")->required();
    extract->add_option("dir", *dir, "the folder to write into")->required();
    extract->callback([path, dir] { ExitWith(RunExtract(*path, *dir)); });
}

}  // namespace vexa::tools
