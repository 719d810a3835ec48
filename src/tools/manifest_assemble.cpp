// Items of the manifest to blocks of the saver file.
#include "tools/manifest_assemble.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "saverfile/applet_objects.h"
#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "tools/gif_animation.h"
#include "tools/image_codec.h"
#include "tools/manifest_text.h"
#include "tools/record_table.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// Thrown by Assembler::Error and caught only in AssembleSaverFile, which hands `message` on. The
// text already names the manifest and the line, so nothing is added on the way.
struct Fail {
    std::string message;
};

// Builds the header and the item blocks of one manifest. A fault ends in Error, which throws, so
// the helpers return their results directly and their callers have no status to check. Header has
// to run before the first Item, because the blocks are appended behind it.
class Assembler {
public:
    explicit Assembler(const Manifest &m) : m_(m) {}

    [[noreturn]] void Error(int line, const std::string &what) const {
        throw Fail{m_.path + ":" + std::to_string(line) + ": error: " + what};
    }
    Bytes Read(int line, const std::string &name) const {
        Bytes bytes;
        std::string why;
        if (!ReadRegularFile(ManifestFile(m_, name), &bytes, &why)) Error(line, "cannot read '" + name + "': " + why);
        return bytes;
    }
    // A picture file as a DIB: converted, or the DIB of a BMP file kept as it is.
    Bytes Picture(int line, const ManifestPicture &p, bool *hastransparent = nullptr,
                  std::uint32_t *transparent = nullptr) const {
        Bytes dib;
        std::string error;
        // A stored picture loses only the 14-byte BMP file header. The smallest file taken is thus
        // 54 bytes, those 14 and a 40-byte picture header, and `bits` plays no part.
        if (p.stored) {
            Bytes bmp = Read(line, p.file);
            if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M')
                Error(line, p.file + ": 'stored' wants a BMP file (its picture is kept as it is)");
            // No alpha is read from a stored picture, so a frame made from one stays opaque unless
            // the manifest gives it a 'transparent' key.
            if (hastransparent != nullptr) *hastransparent = false;
            return Bytes(bmp.begin() + 14, bmp.end());
        }
        if (!LoadPictureFile(ManifestFile(m_, p.file), p.bits, &dib, &error, hastransparent, transparent))
            Error(line, error);
        return dib;
    }
    std::string Cp1252(int line, const char *what, const std::string &utf8) const {
        std::string text, bad;
        if (!Utf8ToCp1252(utf8, &text, &bad)) Error(line, std::string(what) + ": " + bad);
        return text;
    }
    Bytes Compressed(int line, const Bytes &data, int level) const {
        // Level 0 hands the data back unchanged. Item leaves SCRFLAG_COMPRESSED clear at that
        // level, and the two must agree, or the flag would misstate the form of the data.
        if (level == 0) return data;
        Bytes stream;
        if (!DeflateBytes(data.data(), data.size(), level, &stream)) Error(line, "cannot compress the data");
        return stream;
    }
    // Sound data and its kind: a file's bytes as they are when the manifest gives the kind,
    // else a MIDI file or a PCM WAV file.
    Bytes Sound(int line, const std::string &name, const std::string &given, DWORD *kind) const {
        Bytes file = Read(line, name);
        if (!given.empty()) {
            // Zero bytes fill up a kind of fewer than four characters: "AB" becomes the tag 'A',
            // 'B', 0, 0.
            char tag[4] = {0, 0, 0, 0};
            std::memcpy(tag, given.data(), given.size());
            *kind = MAKETAG(tag[0], tag[1], tag[2], tag[3]);
            return file;
        }
        // MIDI data is known by its first four bytes and kept whole. Whatever else comes without a
        // kind has to pass as a PCM WAV file.
        if (file.size() >= 4 && std::memcmp(file.data(), "MThd", 4) == 0) {
            *kind = KIND_MIDI;
            return file;
        }
        Bytes data;
        std::string error;
        if (!WavToSoundData(file, &data, &error)) Error(line, name + ": " + error);
        *kind = KIND_WAVE;
        return data;
    }

    // Starts from the record the manifest reader filled and sets the fields the manifest keeps
    // apart from it. *position becomes the index of the header in *out, which EndSaverFile needs
    // once the items are in.
    void Header(SAVERBYTES *out, std::size_t *position) const {
        SCRHEADER head;
        std::memcpy(&head, m_.header.data(), sizeof(head));
        head.screenwide = m_.screenwide;
        head.screendeep = m_.screendeep;
        // Without a creation time in the manifest the clock is used, so builds of the same
        // manifest at different times differ in this field.
        head.created = m_.created ? *m_.created : (DWORD)std::time(nullptr);
        char owner[262] = {0}, organisation[262] = {0};
        if (!m_.hasowner || !m_.hasorganisation) GetMachineName(owner, organisation);
        // string::copy writes no terminator, so the machine's name is cleared first: "Ann" copied
        // over "Workstation" would otherwise read "Annkstation". The last byte of the buffer stays
        // zero, which cuts a given name at 261 bytes.
        if (m_.hasowner) std::memset(owner, 0, sizeof(owner)), m_.owner.copy(owner, sizeof(owner) - 1);
        if (m_.hasorganisation)
            std::memset(organisation, 0, sizeof(organisation)), m_.organisation.copy(organisation, sizeof(organisation) - 1);
        std::memcpy(head.owner, owner, sizeof(head.owner));
        std::memcpy(head.organisation, organisation, sizeof(head.organisation));
        m_.creator.copy(head.creator, sizeof(head.creator) - 1);
        Bytes preview;
        if (!m_.preview.file.empty()) preview = Picture(m_.saverline, m_.preview);
        *position = BeginSaverFile(*out, head, preview.empty() ? nullptr : preview.data(), preview.size());
        // Without a preview, bit 0 is kept as the manifest gives it.
        if (preview.empty() && (m_.headerflags & SCRHEADER_PREVIEW)) (*out)[*position + 8] |= SCRHEADER_PREVIEW;
    }

    // Makes one block: a copy of the item's settings record is completed through `r`, the data is
    // built according to the type, and both are appended together. Tag, flags and sizes must all
    // be in the record before that append. The type has to be one the record table knows, since
    // the result of KindOfType is used directly.
    void Item(const ManifestItem &item, SAVERBYTES *out) const {
        int line = item.line;
        DWORD level = (DWORD)item.compression;
        const std::string &file = item.picture.file;
        Bytes record = item.record;
        void *r = record.data();
        const RecordKind &kind = *KindOfType(item.type);
        DWORD flags = (DWORD)FieldNumber(kind.fields[2], r) | SCRFLAG_VALID;
        // Text and sound data are stored as they are whatever the level, so they do not get the
        // flag. In a script it concerns the pictures alone; the sounds and the program text are
        // not deflated.
        if (item.type != "text" && item.type != "sound" && level) flags |= SCRFLAG_COMPRESSED;
        SetFieldNumber(kind.fields[0], r, kind.tag);
        SetFieldNumber(kind.fields[2], r, flags);
        Bytes data;
        if (item.type == "picture") {
            Bytes dib = Picture(line, item.picture);
            // The length is that of the DIB before compression, so it must be taken from `dib` and
            // not from `data`. Zero means that no length is recorded.
            reinterpret_cast<SCRIMAGE *>(r)->datasize = item.recordsize ? (DWORD)dib.size() : 0;
            data = Compressed(line, dib, item.compression);
        } else if (item.type == "text") {
            // The lambda is called on the spot, so the file is read only when the item has no
            // inline text.
            std::string utf8 = item.hasinline ? item.text : [&] {
                Bytes b = Read(line, file);
                return std::string(b.begin(), b.end());
            }();
            std::string text = Cp1252(line, "text", utf8);
            data.assign(text.begin(), text.end());
        } else if (item.type == "sound") {
            SCRSOUND *sound = reinterpret_cast<SCRSOUND *>(r);
            // Sound writes the kind straight into the record, through a pointer into `record`.
            data = Sound(line, file, item.kind, &sound->kind);
            sound->datasize = (DWORD)data.size();
        } else if (item.type == "animation") {
            Bytes frames = Animation(item);
            reinterpret_cast<SCRANIM *>(r)->datasize = item.recordsize ? (DWORD)frames.size() : 0;
            data = Compressed(line, frames, item.compression);
        } else if (item.type == "script") {
            SCRAPPLET *script = reinterpret_cast<SCRAPPLET *>(r);
            // The data of a script is its pictures, then its sounds, then the program text, with
            // the two counts in the record telling how many objects come before the text. Changing
            // the order here would make the counts misleading.
            script->picturecount = (LONG)item.pictures.size();
            script->soundcount = (LONG)item.sounds.size();
            for (const ManifestObject &o : item.pictures) {
                // The object's own line is passed, so a fault names the object and not the script
                // around it.
                Bytes dib = Compressed(o.line, Picture(o.line, o.picture), item.compression);
                AppendAppletObjectData(data, KIND_PICT, o.number, dib.data(), dib.size());
            }
            for (const ManifestObject &o : item.sounds) {
                DWORD soundkind;
                Bytes sound = Sound(o.line, o.picture.file, o.kind, &soundkind);
                AppendAppletObjectData(data, soundkind, o.number, sound.data(), sound.size());
            }
            Bytes program = Read(line, file);
            std::string text = Cp1252(line, "program text", std::string(program.begin(), program.end()));
            data.insert(data.end(), text.begin(), text.end());
            if (item.terminate) data.push_back(0);
        }
        AppendSaverBlock(*out, record.data(), (DWORD)record.size(), data.data(), data.size());
    }

    // The animation data: header, frame table, one DIB a frame.
    Bytes Animation(const ManifestItem &item) const {
        // GIF frames and frames listed in the manifest are both brought into this form, so that
        // measuring and writing them is the same code.
        struct Frame {
            Bytes dib;
            ManifestFrame settings;
        };
        std::vector<Frame> frames;
        int line = item.line;
        int width = item.width, height = item.height;
        if (item.frames.empty()) {
            std::vector<AnimationFrame> gif;
            std::string error;
            int gifwidth = 0, gifheight = 0;
            if (!GifToAnimationFrames(ManifestFile(m_, item.picture.file), item.picture.bits, &gif, &gifwidth,
                                      &gifheight, &error))
                Error(line, error);
            // A size in the manifest wins over the GIF's own; giving just one of the two numbers
            // is enough to keep the GIF's size out.
            if (width == 0 && height == 0) width = gifwidth, height = gifheight;
            for (AnimationFrame &g : gif) {
                Frame f;
                f.dib = std::move(g.dib);
                f.settings.x = g.x;
                f.settings.y = g.y;
                f.settings.delay = g.delay;
                f.settings.restore = g.restore;
                if (g.transparent) f.settings.transparent = g.key;
                frames.push_back(std::move(f));
            }
        } else {
            for (const ManifestFrame &mf : item.frames) {
                Frame f;
                f.settings = mf;
                bool transparent = false;
                std::uint32_t key = 0;
                // Without a 'transparent' key, transparency comes from the picture's alpha.
                f.dib = Picture(line, mf.picture, mf.fromalpha ? &transparent : nullptr, mf.fromalpha ? &key : nullptr);
                if (mf.fromalpha && transparent) f.settings.transparent = key;
                // A value up to 0xFF is taken as a table index already and left alone; only a
                // larger one is looked up as a colour.
                if (f.settings.transparent && *f.settings.transparent > 0xFF) {
                    // A colour given for a frame stored with a colour table names its entry.
                    std::uint16_t bits;
                    std::memcpy(&bits, f.dib.data() + 14, 2);
                    if (bits <= 8)
                        for (std::uint32_t i = 0; i < (1u << bits); ++i) {
                            const std::uint8_t *q = f.dib.data() + 40 + i * 4;  // blue, green, red
                            std::uint32_t colour = q[2] | (q[1] << 8) | (q[0] << 16);
                            if (colour == *f.settings.transparent) {
                                f.settings.transparent = i;
                                break;
                            }
                        }
                }
                frames.push_back(std::move(f));
            }
        }
        if (frames.empty()) Error(line, "an animation needs at least one frame");
        // Asked after the GIF's size was taken over, so frames are measured only when neither the
        // manifest nor the GIF gave a size.
        bool size = width == 0 && height == 0;
        for (const Frame &f : frames) {
            if (f.dib.size() < 40) Error(line, "a frame's picture is shorter than a picture header");
            std::int32_t w, h;
            std::memcpy(&w, f.dib.data() + 4, 4);
            std::memcpy(&h, f.dib.data() + 8, 4);
            // The window grows to the right and bottom edge of the furthest frame: x 100 with a
            // width of 50 needs 150. Sums are made in 64 bits so that a large x cannot overflow.
            // Both sizes start at zero and are capped at 16384, so the lower bound of the clamp
            // cannot pass the upper one.
            if (size) {
                // Far frames make the window no larger than the largest there may be.
                width = (int)std::clamp<std::int64_t>((std::int64_t)f.settings.x + w, width, 16384);
                height = (int)std::clamp<std::int64_t>((std::int64_t)f.settings.y + h, height, 16384);
            }
        }
        // A 48-byte header and 60 bytes for each frame come first, zeroed; only the first 16 bytes
        // of the header and 28 of each entry are filled below. With two frames the first DIB
        // starts at 48 + 120 = 168.
        Bytes data(48 + 60 * frames.size(), 0);
        std::int32_t head[4] = {width, height, (std::int32_t)frames.size(), item.loop};
        std::memcpy(data.data(), head, sizeof(head));
        for (std::size_t i = 0; i < frames.size(); i++) {
            const ManifestFrame &s = frames[i].settings;
            // The size of `data` at this moment is the offset of the frame's DIB, so the entry
            // must be made before the DIB is appended.
            std::uint32_t record[7] = {(std::uint32_t)data.size(),
                                       0,
                                       s.flags | (s.transparent ? 1u : 0u) | (s.restore ? 2u : 0u),
                                       (std::uint32_t)s.delay,
                                       s.transparent.value_or(0),
                                       (std::uint32_t)s.x,
                                       (std::uint32_t)s.y};
            std::memcpy(data.data() + 48 + 60 * i, record, sizeof(record));
            data.insert(data.end(), frames[i].dib.begin(), frames[i].dib.end());
        }
        return data;
    }

private:
    const Manifest &m_;
};

// Copies the bytes because `at` need not be aligned. The caller makes sure that four bytes are
// there.
std::uint32_t U32(const Bytes &b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

// Walks the RIFF chunks, keeps the contents of 'fmt ' and 'data' and passes over the others. If
// one of these two occurs twice, the later one counts. *out is written only on success.
bool WavToSoundData(const Bytes &wav, Bytes *out, std::string *error) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        *error = "not a WAV (RIFF WAVE) or MIDI (MThd) file";
        return false;
    }
    Bytes format, samples;
    bool hasdata = false;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        std::uint32_t size = U32(wav, at + 4);
        std::size_t body = at + 8;
        // The loop condition guarantees that `body` is within the file, so this subtraction cannot
        // wrap, as adding a huge `size` to `body` could.
        if (size > wav.size() - body) {
            *error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) format.assign(wav.begin() + body, wav.begin() + body + size);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            samples.assign(wav.begin() + body, wav.begin() + body + size);
            hasdata = true;
        }
        // Chunks are padded to an even length that `size` does not count: a chunk of 5 bytes moves
        // on by 6.
        at = body + size + (size & 1);
    }
    if (format.size() < 16 || !hasdata) {
        *error = "a WAV file needs a 'fmt ' and a 'data' chunk";
        return false;
    }
    std::uint16_t tag;
    std::memcpy(&tag, format.data(), 2);
    // WAVE_FORMAT_EXTENSIBLE: PCM when its sub-format GUID begins with the PCM tag.
    if (tag == 0xFFFE && format.size() >= 26 && format[24] == 1 && format[25] == 0) {
        // Only the first 16 bytes of the format are kept, without the sub-format that explains the
        // extensible tag, so the tag itself has to say PCM.
        format[0] = 1;
        format[1] = 0;
        tag = 1;
    }
    if (tag != 1) {
        *error = "the sound is not PCM (format tag " + std::to_string(tag) + "); convert it to PCM first";
        return false;
    }
    out->assign(format.begin(), format.begin() + 16);
    out->insert(out->end(), samples.begin(), samples.end());
    return true;
}

// The blocks are added to a copy of the runtime in the order of the manifest, and EndSaverFile
// closes the file last. *out is replaced only after everything succeeded; on a fault it keeps its
// old contents.
bool AssembleSaverFile(const Manifest &manifest, const Bytes &runtime, Bytes *out, std::string *error) {
    try {
        Assembler a(manifest);
        SAVERBYTES bytes = runtime;
        std::size_t header = 0;
        a.Header(&bytes, &header);
        for (const ManifestItem &item : manifest.items) a.Item(item, &bytes);
        EndSaverFile(bytes, header);
        *out = std::move(bytes);
    } catch (const Fail &f) {
        *error = f.message;
        return false;
    }
    return true;
}

}  // namespace vexa::tools
