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
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

struct Fail {
    std::string message;
};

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
    Bytes Picture(int line, const std::string &name, int bits) const {
        Bytes dib;
        std::string error;
        if (!LoadPictureFile(ManifestFile(m_, name), bits, &dib, &error)) Error(line, error);
        return dib;
    }
    // UTF-8 text into a fixed code page 1252 field.
    void Text(int line, const char *what, const std::string &utf8, char *field, std::size_t size) const {
        std::string text = Cp1252(line, what, utf8);
        if (text.size() >= size)
            Error(line, std::string(what) + " is longer than " + std::to_string(size - 1) + " bytes");
        std::memcpy(field, text.data(), text.size());
    }
    std::string Cp1252(int line, const char *what, const std::string &utf8) const {
        std::string text, bad;
        if (!Utf8ToCp1252(utf8, &text, &bad))
            Error(line, std::string(what) + ": '" + bad + "' has no place in code page 1252");
        return text;
    }
    Bytes Compressed(int line, const Bytes &data, int level) const {
        if (level == 0) return data;
        Bytes stream;
        if (!DeflateBytes(data.data(), data.size(), level, &stream)) Error(line, "cannot compress the data");
        return stream;
    }
    // Sound data and its kind.
    Bytes Sound(int line, const std::string &name, DWORD *kind) const {
        Bytes file = Read(line, name);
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

    void Header(SAVERBYTES *out, std::size_t *position) const {
        SCRHEADER head;
        std::memset(&head, 0, sizeof(head));
        head.flags = m_.headerflags;
        head.version = m_.version;
        head.screenwide = m_.screenwide;
        head.screendeep = m_.screendeep;
        head.backcolour = m_.background;
        head.created = m_.created ? *m_.created : (DWORD)std::time(nullptr);
        char owner[262] = {0}, organisation[262] = {0};
        if (!m_.hasowner || !m_.hasorganisation) GetMachineName(owner, organisation);
        if (m_.hasowner)
            Text(m_.saverline, "owner", m_.owner, head.owner, sizeof(head.owner));
        else
            std::memcpy(head.owner, owner, sizeof(head.owner));
        if (m_.hasorganisation)
            Text(m_.saverline, "organisation", m_.organisation, head.organisation, sizeof(head.organisation));
        else
            std::memcpy(head.organisation, organisation, sizeof(head.organisation));
        Text(m_.saverline, "creator", m_.creator, head.creator, sizeof(head.creator));
        Text(m_.saverline, "title", m_.title, head.title, sizeof(head.title));
        Text(m_.saverline, "description", m_.description, head.description, sizeof(head.description));
        Bytes preview;
        if (!m_.preview.empty()) preview = Picture(m_.saverline, m_.preview, m_.previewbits);
        *position = BeginSaverFile(*out, head, preview.empty() ? nullptr : preview.data(), preview.size());
    }

    void Item(const ManifestItem &item, SAVERBYTES *out) const {
        int line = item.line;
        DWORD level = (DWORD)item.compression;
        if (item.type == "picture") {
            SCRIMAGE r;
            std::memset(&r, 0, sizeof(r));
            r.tag = TAG_IMAG;
            r.flags = SCRFLAG_VALID | item.extraflags | (level ? SCRFLAG_COMPRESSED : 0);
            r.xoffset = item.x;
            r.yoffset = item.y;
            r.anchor = item.anchor;
            r.appeareffect = item.appear;
            r.disappeareffect = item.disappear;
            r.speed = item.speed;
            r.waitseconds = item.wait;
            r.displayseconds = item.display;
            Bytes dib = Picture(line, item.file, item.bits);
            r.datasize = item.recordsize ? (DWORD)dib.size() : 0;
            Bytes data = Compressed(line, dib, item.compression);
            AppendSaverBlock(*out, &r, sizeof(r), data.data(), data.size());
        } else if (item.type == "text") {
            SCRTEXT r;
            std::memset(&r, 0, sizeof(r));
            r.tag = TAG_TEXT;
            r.flags = SCRFLAG_VALID | item.extraflags;
            r.xoffset = item.x;
            r.yoffset = item.y;
            r.boxwide = item.boxwidth;
            r.boxdeep = item.boxheight;
            r.anchor = item.anchor;
            r.fontheight = item.fontheight;
            r.textcolour = item.textcolour;
            r.backcolour = item.backcolour;
            r.speed = item.speed;
            r.displayseconds = item.display;
            r.layout = item.layout;
            r.justify = item.justify;
            r.margin = item.margin;
            Text(line, "face", item.face, r.facename, sizeof(r.facename));
            std::string utf8 = item.hasinline ? item.text : [&] {
                Bytes b = Read(line, item.file);
                return std::string(b.begin(), b.end());
            }();
            std::string text = Cp1252(line, "text", utf8);
            AppendSaverBlock(*out, &r, sizeof(r), (const BYTE *)text.data(), text.size());
        } else if (item.type == "sound") {
            SCRSOUND r;
            std::memset(&r, 0, sizeof(r));
            r.tag = TAG_SOND;
            r.flags = SCRFLAG_VALID | item.extraflags | (item.hold ? SCRSOUND_HOLD : 0);
            Bytes data = Sound(line, item.file, &r.kind);
            r.datasize = (DWORD)data.size();
            AppendSaverBlock(*out, &r, sizeof(r), data.data(), data.size());
        } else if (item.type == "animation") {
            SCRANIM r;
            std::memset(&r, 0, sizeof(r));
            r.tag = TAG_ANIM;
            r.flags = SCRFLAG_VALID | item.extraflags | (level ? SCRFLAG_COMPRESSED : 0);
            r.xoffset = item.x;
            r.yoffset = item.y;
            r.anchor = item.anchor;
            Bytes data = Animation(item);
            r.datasize = item.recordsize ? (DWORD)data.size() : 0;
            Bytes stored = Compressed(line, data, item.compression);
            AppendSaverBlock(*out, &r, sizeof(r), stored.data(), stored.size());
        } else if (item.type == "script") {
            SCRAPPLET r;
            std::memset(&r, 0, sizeof(r));
            r.tag = TAG_APPL;
            r.flags = SCRFLAG_VALID | item.extraflags | (level ? SCRFLAG_COMPRESSED : 0);
            r.stacksize = item.stack;
            r.picturecount = (LONG)item.pictures.size();
            r.soundcount = (LONG)item.sounds.size();
            SAVERBYTES data;
            for (const ManifestObject &o : item.pictures) {
                Bytes dib = Compressed(line, Picture(line, o.file, o.bits), item.compression);
                AppendAppletObjectData(data, KIND_PICT, o.number, dib.data(), dib.size());
            }
            for (const ManifestObject &o : item.sounds) {
                DWORD kind;
                Bytes sound = Sound(line, o.file, &kind);
                AppendAppletObjectData(data, kind, o.number, sound.data(), sound.size());
            }
            Bytes program = Read(line, item.file);
            std::string text = Cp1252(line, "program text", std::string(program.begin(), program.end()));
            data.insert(data.end(), text.begin(), text.end());
            if (item.terminate) data.push_back(0);
            AppendSaverBlock(*out, &r, sizeof(r), data.data(), data.size());
        }
    }

    // The animation data: header, frame table, one DIB a frame.
    Bytes Animation(const ManifestItem &item) const {
        struct Frame {
            Bytes dib;
            ManifestFrame settings;
        };
        std::vector<Frame> frames;
        int line = item.line;
        int width = item.width, height = item.height;
        if (!item.file.empty()) {
            std::vector<AnimationFrame> gif;
            std::string error;
            int gifwidth = 0, gifheight = 0;
            if (!GifToAnimationFrames(ManifestFile(m_, item.file), item.bits, &gif, &gifwidth, &gifheight, &error))
                Error(line, error);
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
                std::string error;
                bool transparent = false;
                std::uint32_t key = 0;
                // Without a given transparent value, transparency comes from the picture's alpha.
                bool fromalpha = !mf.transparent.has_value();
                if (!LoadPictureFile(ManifestFile(m_, mf.file), mf.bits, &f.dib, &error,
                                     fromalpha ? &transparent : nullptr, fromalpha ? &key : nullptr))
                    Error(line, error);
                if (fromalpha && transparent) f.settings.transparent = key;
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
        bool size = width == 0 && height == 0;
        for (const Frame &f : frames) {
            std::int32_t w, h;
            std::memcpy(&w, f.dib.data() + 4, 4);
            std::memcpy(&h, f.dib.data() + 8, 4);
            if (size) {
                // Far frames make the window no larger than the largest there may be.
                width = (int)std::clamp<std::int64_t>((std::int64_t)f.settings.x + w, width, 16384);
                height = (int)std::clamp<std::int64_t>((std::int64_t)f.settings.y + h, height, 16384);
            }
        }
        Bytes data(48 + 60 * frames.size(), 0);
        std::int32_t head[4] = {width, height, (std::int32_t)frames.size(), item.loop};
        std::memcpy(data.data(), head, sizeof(head));
        for (std::size_t i = 0; i < frames.size(); i++) {
            const ManifestFrame &s = frames[i].settings;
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

std::uint32_t U32(const Bytes &b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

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
        if (size > wav.size() - body) {
            *error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) format.assign(wav.begin() + body, wav.begin() + body + size);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            samples.assign(wav.begin() + body, wav.begin() + body + size);
            hasdata = true;
        }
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
