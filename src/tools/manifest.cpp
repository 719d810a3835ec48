// Reading the manifest of `vexa build` with toml++.
#include "tools/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "applet/applet.h"
#include "saverfile/applet_objects.h"
#include "saverfile/records.h"
#include "tools/manifest_text.h"
#include "tools/record_table.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// Thrown by Reader::Error and caught at the end of ReadManifest, so the first error stops the
// reading; warnings are collected in a list instead and let it go on.
struct Fail {
    // Already complete, with path, line and "error:", so ReadManifest hands it on unchanged.
    std::string message;
};

// Typed access to one TOML table. Each getter goes through Node, which notes the key as known;
// NoOthers then rejects whatever was never asked for. A reader is therefore used in a fixed order:
// first ask for every key the table may hold, then call NoOthers. It keeps references to the path
// and the table, so both must outlive it.
class Reader {
public:
    Reader(const std::string &path, const toml::table &t, int line) : path_(path), t_(t), line_(line) {}

    // Never returns, which callers rely on: they use a pointer or value right after the check that
    // would have ended here.
    [[noreturn]] void Error(const toml::node *node, const std::string &what) const {
        throw Fail{Where(node) + ": error: " + what};
    }
    // A null node stands for a key that is missing, so the message falls back to the line where
    // the table itself starts.
    std::string Where(const toml::node *node) const {
        int line = node != nullptr ? (int)node->source().begin.line : line_;
        return path_ + ":" + std::to_string(line);
    }
    // Notes the key even when the table lacks it, and gives null then. Asking again just to get a
    // position for a message does no harm.
    const toml::node *Node(const char *key) {
        seen_.insert(key);
        return t_.get(key);
    }
    std::string String(const char *key, const std::string &fallback) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        if (!n->is_string()) Error(n, std::string("'") + key + "' must be a text");
        return n->value<std::string>().value();
    }
    // A text for a code page 1252 field of `width` bytes (with its end mark).
    std::string Cp1252(const char *key, const std::string &fallback, std::size_t width) {
        // The fallback takes the same conversion and length check as a given text, so a default
        // that is too long for its field is an error too.
        std::string utf8 = String(key, fallback), text, bad;
        if (!Utf8ToCp1252(utf8, &text, &bad)) Error(Node(key), std::string(key) + ": " + bad);
        // One byte stays free for the end mark: a field of 32 bytes takes at most 31. ReadRecord
        // copies the text without a further check and depends on this limit.
        if (text.size() >= width)
            Error(Node(key), std::string(key) + " is longer than " + std::to_string(width - 1) + " bytes");
        return text;
    }
    // Both bounds are inclusive. The fallback is returned as it is, without the range check.
    long long Int(const char *key, long long fallback, long long lo, long long hi) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        if (!n->is_integer()) Error(n, std::string("'") + key + "' must be a whole number");
        long long v = n->value<long long>().value();
        if (v < lo || v > hi)
            Error(n, std::string("'") + key + "' must be from " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }
    bool Bool(const char *key, bool fallback) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        if (!n->is_boolean()) Error(n, std::string("'") + key + "' must be true or false");
        return n->value<bool>().value();
    }
    // A name of the kind's values, or its number (a number without a name is a warning).
    long long Named(const char *key, long long fallback, ValueKind kind, std::vector<std::string> *warnings) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        int count = ValueCount(kind);
        if (n->is_integer()) {
            // Int still refuses a number outside 32 bits; one that merely has no name is kept.
            // With five names, 4 passes silently, while 7 gives a warning and is returned as 7.
            long long v = Int(key, fallback, INT32_MIN, INT32_MAX);
            if (v < 0 || v >= count)
                warnings->push_back(Where(n) + ": warning: '" + key + "' " + std::to_string(v) + " is none of 0 to " +
                                    std::to_string(count - 1));
            return v;
        }
        if (n->is_string()) {
            long long v = ValueOfName(kind, n->value<std::string>().value());
            // A negative result means the name is unknown; it falls through to the same error as a
            // value of a wrong type.
            if (v >= 0) return v;
        }
        Error(n, std::string("'") + key + "' must be one of " + ValueNames(kind) + " or a number");
    }
    // "#RRGGBB" to 0x00BBGGRR.
    std::uint32_t Colour(const char *key, std::uint32_t fallback) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        std::string s = n->is_string() ? n->value<std::string>().value() : "";
        // Checking the length and each digit first means std::stoul below can neither throw nor
        // stop early. The cast to unsigned char is needed because isxdigit is undefined for
        // negative values.
        if (s.size() != 7 || s[0] != '#' ||
            !std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit((unsigned char)c); }))
            Error(n, std::string("'") + key + "' must be a colour \"#RRGGBB\"");
        std::uint32_t rgb = (std::uint32_t)std::stoul(s.substr(1), nullptr, 16);
        // Swaps the outer bytes and leaves green in place: "#112233" is read as 0x112233 and
        // becomes 0x00332211.
        return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    }
    // Null means the key is missing, which callers take as "nothing given"; an empty list comes
    // back as a list of size 0.
    const toml::array *Array(const char *key) {
        const toml::node *n = Node(key);
        if (n == nullptr) return nullptr;
        if (!n->is_array()) Error(n, std::string("'") + key + "' must be a list");
        return n->as_array();
    }
    // Must come after the last getter for this table, since a key that is asked for later would be
    // reported as unknown.
    void NoOthers() {
        for (const auto &[k, v] : t_)
            if (!seen_.count(std::string(k.str()))) Error(&v, "unknown key '" + std::string(k.str()) + "'");
    }
    int Line() const { return line_; }

private:
    const std::string &path_;
    const toml::table &t_;
    int line_;
    std::set<std::string> seen_;
};

// The parent reports the error because no reader exists yet for the entry. The result refers into
// the parsed tree, so it is valid as long as the root table in ReadManifest.
const toml::table &TableOf(Reader &parent, const toml::node &n, const char *what) {
    if (!n.is_table()) parent.Error(&n, std::string(what) + " must be a table");
    return *n.as_table();
}

// The keyed fields and flags of a settings record, by its table. A number outside the range
// the show uses is a warning: a saver file may hold it, and extract writes it back.
void ReadRecord(Reader &r, const RecordKind &kind, std::vector<std::uint8_t> *record,
                std::vector<std::string> *warnings) {
    // Zeroes matter here: fields without a key stay 0, and the rest of a text field, including its
    // end mark, comes from this fill.
    record->assign(kind.size, 0);
    void *p = record->data();
    for (const RecordField &f : kind.fields) {
        if (f.key == nullptr) continue;
        switch (f.kind) {
            case ValueKind::Text: {
                std::string text = r.Cp1252(f.key, f.text, f.width);
                // Copies the text without an end mark; Cp1252 has kept it to at most f.width - 1
                // bytes.
                std::memcpy(record->data() + f.offset, text.data(), text.size());
                break;
            }
            case ValueKind::Colour: SetFieldNumber(f, p, r.Colour(f.key, (std::uint32_t)f.fallback)); break;
            case ValueKind::Effect:
            case ValueKind::Anchor:
            case ValueKind::Layout:
            case ValueKind::Justify: SetFieldNumber(f, p, r.Named(f.key, f.fallback, f.kind, warnings)); break;
            default: {
                bool wide = f.kind == ValueKind::Number;
                // A Number field is signed 32 bits, the remaining kinds unsigned 32 bits. Beyond
                // that is an error because the value would not fit; outside f.lo to f.hi is only
                // the warning below.
                long long v = r.Int(f.key, f.fallback, wide ? INT32_MIN : 0, wide ? INT32_MAX : 0xFFFFFFFFll);
                if (v < f.lo || v > f.hi)
                    warnings->push_back(r.Where(r.Node(f.key)) + ": warning: '" + f.key + "' " + std::to_string(v) +
                                        " is outside " + std::to_string(f.lo) + " to " + std::to_string(f.hi));
                SetFieldNumber(f, p, v);
            }
        }
    }
    std::uint32_t flags = 0;
    for (const RecordFlag &f : kind.flags)
        if (f.key != nullptr && r.Bool(f.key, f.fallback)) flags |= f.bit;
    // Carries bits that have no key of their own. They are added to the named flags and cannot
    // clear one: a named flag of bit 1 with extra_flags = 256 gives 257.
    flags |= (std::uint32_t)r.Int("extra_flags", 0, 0, 0xFFFFFFFFll);
    // Relies on the record table's order: index 2 must be the flags field. Written last, it
    // replaces whatever the loop above put there.
    SetFieldNumber(kind.fields[2], p, flags);
}

// The key names are parameters because the saver's preview uses its own set ("preview_bits" and so
// on). A missing file is left empty here; callers that need one check for it themselves.
ManifestPicture ReadPicture(Reader &r, const char *file, const char *bits, const char *stored) {
    ManifestPicture p;
    p.file = r.String(file, "");
    p.bits = (int)r.Int(bits, 0, 0, 32);
    p.stored = r.Bool(stored, false);
    return p;
}

// A sound's kind: four letters at most ("wave", "midi" or another tag).
std::string ReadKind(Reader &r) {
    // A missing kind stays empty and is accepted. The test below takes any visible ASCII
    // character, digits and punctuation included, but no blank.
    std::string kind = r.String("kind", "");
    if (kind.size() > 4 || !std::all_of(kind.begin(), kind.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
        r.Error(r.Node("kind"), "'kind' must be a tag of up to four letters, such as \"wave\" or \"midi\"");
    return kind;
}

// Reads a script's "pictures" or "sounds", one Reader per entry, so that unknown keys and missing
// values are reported at the entry's own line.
void ReadObjects(Reader &r, const std::string &path, const char *key, std::vector<ManifestObject> *out,
                 std::vector<std::string> *warnings) {
    const toml::array *a = r.Array(key);
    if (a == nullptr) return;
    // Maps each number to the line that used it first. The map lives for one call, so a picture
    // and a sound may share a number without a warning.
    std::map<std::int32_t, int> numbers;
    for (const toml::node &n : *a) {
        Reader o(path, TableOf(r, n, key), (int)n.source().begin.line);
        ManifestObject object;
        object.line = o.Line();
        // Tested before Int, whose fallback of 0 would otherwise stand in for a missing number.
        if (o.Node("number") == nullptr) o.Error(&n, std::string("each of '") + key + "' needs a 'number'");
        object.number = (std::int32_t)o.Int("number", 0, INT32_MIN, INT32_MAX);
        auto [at, added] = numbers.emplace(object.number, object.line);
        if (!added)
            warnings->push_back(o.Where(&n) + ": warning: number " + std::to_string(object.number) +
                                " is used twice (also on line " + std::to_string(at->second) +
                                "): a script reaches only one of them");
        else if (object.number < 1 || object.number >= APPLETOBJECTNUMBERS)
            warnings->push_back(o.Where(&n) + ": warning: number " + std::to_string(object.number) +
                                " is outside 1 to " + std::to_string(APPLETOBJECTNUMBERS - 1) +
                                ", where scripts name their objects");
        object.picture = ReadPicture(o, "file", "bits", "stored");
        if (object.picture.file.empty()) o.Error(&n, std::string("each of '") + key + "' needs a 'file'");
        // "kind" is asked for with sounds only, so under "pictures" it is rejected by NoOthers as
        // an unknown key.
        if (std::string(key) == "sounds") object.kind = ReadKind(o);
        o.NoOthers();
        out->push_back(object);
    }
}

// A missing list leaves item->frames empty; ReadItem decides afterwards whether that is allowed.
void ReadFrames(Reader &r, const std::string &path, ManifestItem *item) {
    const toml::array *a = r.Array("frames");
    if (a == nullptr) return;
    for (const toml::node &n : *a) {
        Reader f(path, TableOf(r, n, "frames"), (int)n.source().begin.line);
        ManifestFrame frame;
        frame.picture = ReadPicture(f, "file", "bits", "stored");
        if (frame.picture.file.empty()) f.Error(&n, "each frame needs a 'file'");
        frame.delay = (int)f.Int("delay", 100, INT32_MIN, INT32_MAX);
        frame.x = (int)f.Int("x", 0, INT32_MIN, INT32_MAX);
        frame.y = (int)f.Int("y", 0, INT32_MIN, INT32_MAX);
        frame.restore = f.Bool("restore", false);
        frame.flags = (std::uint32_t)f.Int("extra_flags", 0, 0, 0xFFFFFFFFll);
        // Being present at all turns fromalpha off. A number from 0 to 0xFFFFFFFF is then stored,
        // and false stores nothing more; true, a negative number or another type is an error.
        // Without the key the frame keeps its defaults.
        if (const toml::node *tn = f.Node("transparent")) {
            frame.fromalpha = false;
            if (tn->is_integer() && tn->value<long long>().value() >= 0 &&
                tn->value<long long>().value() <= 0xFFFFFFFFll)
                frame.transparent = (std::uint32_t)tn->value<long long>().value();
            else if (!tn->is_boolean() || tn->value<bool>().value())
                f.Error(tn, "'transparent' must be a colour table index, a colour number or false");
        }
        f.NoOthers();
        item->frames.push_back(frame);
    }
}

// Settles the type first, since it decides which record is read and which keys are asked for. Keys
// that belong to another type are never asked for, and so end as unknown keys at NoOthers.
void ReadItem(Reader &r, const std::string &path, ManifestItem *item, std::vector<std::string> *warnings) {
    item->type = r.String("type", "");
    // "saver" is shut out before the lookup: its record belongs to the [saver] table and is read
    // by ReadSaver.
    const RecordKind *kind = item->type == "saver" ? nullptr : KindOfType(item->type);
    if (kind == nullptr) r.Error(nullptr, "item 'type' must be picture, text, sound, animation or script");
    ReadRecord(r, *kind, &item->record, warnings);
    const std::string &t = item->type;
    if (t == "picture")
        item->picture = ReadPicture(r, "file", "bits", "stored");
    else if (t == "animation")
        item->picture.file = r.String("file", ""), item->picture.bits = (int)r.Int("bits", 0, 0, 32);
    else
        item->picture.file = r.String("file", "");
    // Sounds and texts do not ask for these two keys, so giving them there is an error.
    if (t == "picture" || t == "animation" || t == "script") {
        item->compression = (int)r.Int("compression", 9, 0, 9);
        item->recordsize = r.Bool("record_size", true);
    }
    const std::string &file = item->picture.file;
    if (t == "picture") {
        if (file.empty()) r.Error(nullptr, "a picture needs a 'file'");
    } else if (t == "text") {
        const toml::node *inl = r.Node("text");
        if (inl != nullptr) {
            if (!inl->is_string()) r.Error(inl, "'text' must be a text");
            item->text = inl->value<std::string>().value();
            // Kept apart from the text itself so that an empty inline text still counts as given.
            item->hasinline = true;
        }
        // Exactly one source is required. With both, the test is true == true, with neither false
        // == false, and each of these is the error.
        if (item->hasinline == !file.empty()) r.Error(nullptr, "a text page needs either 'file' or 'text'");
    } else if (t == "sound") {
        if (file.empty()) r.Error(nullptr, "a sound needs a 'file'");
        item->kind = ReadKind(r);
    } else if (t == "animation") {
        item->width = (int)r.Int("width", 0, INT32_MIN, INT32_MAX);
        item->height = (int)r.Int("height", 0, INT32_MIN, INT32_MAX);
        item->loop = (int)r.Int("loop", 0, INT32_MIN, INT32_MAX);
        ReadFrames(r, path, item);
        // The same either-or test; an empty "frames" list counts as no frames.
        if (file.empty() == item->frames.empty())
            r.Error(nullptr, "an animation needs either 'file' (an animated GIF) or 'frames'");
    } else if (t == "script") {
        if (file.empty()) r.Error(nullptr, "a script needs a 'file' with its program text");
        item->terminate = r.Bool("terminate", true);
        // Read back from the finished record, so the default is checked as well. Index 3 must stay
        // the stack field in the record table. The record keeps the larger number; this only
        // warns.
        if (FieldNumber(kind->fields[3], item->record.data()) > APPLETMAXSTACK)
            warnings->push_back(r.Where(r.Node("stack")) + ": warning: the value stack holds at most " +
                                std::to_string(APPLETMAXSTACK) + " values; a larger 'stack' is cut to that");
        ReadObjects(r, path, "pictures", &item->pictures, warnings);
        ReadObjects(r, path, "sounds", &item->sounds, warnings);
    }
    r.NoOthers();
}

// Fills the header record first, then the values that Manifest keeps beside it. All are asked for
// before NoOthers, so a new [saver] key must be read above that call.
void ReadSaver(Reader &s, Manifest *m) {
    const RecordKind &head = *KindOfTag(TAG_HEAD);
    ReadRecord(s, head, &m->header, &m->warnings);
    // Taken from the record after ReadRecord, so it holds the named flags together with
    // extra_flags.
    m->headerflags = (std::uint32_t)FieldNumber(head.fields[2], m->header.data());
    m->creator = s.Cp1252("creator", "vexa build", sizeof(SCRHEADER::creator));
    // The has-flag tells an owner given as an empty text from no owner at all; the organisation
    // below works the same way.
    if (s.Node("owner") != nullptr) m->hasowner = true, m->owner = s.Cp1252("owner", "", sizeof(SCRHEADER::owner));
    if (s.Node("organisation") != nullptr)
        m->hasorganisation = true,
        m->organisation = s.Cp1252("organisation", "", sizeof(SCRHEADER::organisation));
    if (const toml::array *screen = s.Array("screen")) {
        // The size is tested first, so the two index accesses are reached only when both elements
        // exist.
        if (screen->size() != 2 || !(*screen)[0].is_integer() || !(*screen)[1].is_integer())
            s.Error(s.Node("screen"), "'screen' must be [width, height]");
        m->screenwide = (int)(*screen)[0].value<long long>().value();
        m->screendeep = (int)(*screen)[1].value<long long>().value();
    }
    if (s.Node("created") != nullptr) m->created = (std::uint32_t)s.Int("created", 0, 0, 0xFFFFFFFFll);
    m->preview = ReadPicture(s, "preview", "preview_bits", "preview_stored");
    s.NoOthers();
}

}  // namespace

// Relative names count from the manifest's folder, not the working directory: "img/1.png" in
// "/a/show.toml" becomes "/a/img/1.png". An empty name gives the folder itself, so check for a
// missing file before calling.
std::string ManifestFile(const Manifest &manifest, const std::string &name) {
    std::filesystem::path p(name);
    if (p.is_absolute()) return name;
    return (std::filesystem::path(manifest.path).parent_path() / p).string();
}

// Expects a fresh Manifest: items and warnings are appended, nothing is cleared. After a false
// return it may be partly filled and should not be used.
bool ReadManifest(const std::string &path, Manifest *m, std::string *error) {
    m->path = path;
    toml::table root;
    std::vector<std::uint8_t> bytes;
    if (std::string why; !ReadRegularFile(path, &bytes, &why)) {
        *error = "vexa build: cannot read the manifest " + path + ": " + why;
        return false;
    }
    try {
        // Syntax errors have their own try block because toml++ throws its own type, with the
        // position inside it; the block below handles errors of content.
        root = toml::parse(std::string_view((const char *)bytes.data(), bytes.size()), path);
    } catch (const toml::parse_error &e) {
        *error = path + ":" + std::to_string(e.source().begin.line) + ": error: " + std::string(e.description());
        return false;
    }
    try {
        Reader top(path, root, 1);
        const toml::node *saver = top.Node("saver");
        if (saver == nullptr) top.Error(nullptr, "the manifest needs a [saver] table");
        m->saverline = (int)saver->source().begin.line;
        Reader s(path, TableOf(top, *saver, "[saver]"), m->saverline);
        ReadSaver(s, m);
        // Without any [[item]] the manifest still reads successfully, with an empty item list.
        if (const toml::array *items = top.Array("item")) {
            for (const toml::node &n : *items) {
                int line = (int)n.source().begin.line;
                Reader r(path, TableOf(top, n, "[[item]]"), line);
                ManifestItem item;
                item.line = line;
                ReadItem(r, path, &item, &m->warnings);
                m->items.push_back(std::move(item));
            }
        }
        // Comes after "saver" and "item" have been asked for, so any other key or table at the top
        // level is an error, such as a misspelt [[items]].
        top.NoOthers();
    } catch (const Fail &f) {
        *error = f.message;
        return false;
    }
    return true;
}

}  // namespace vexa::tools
