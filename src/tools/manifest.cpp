// Reading the manifest of `vexa build` with toml++.
#include "tools/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

const char *const kEffects[12] = {"none",    "chaos-and-order", "horizontal-split", "no-clear",
                                  "plummet", "quadrants",       "random",           "sandstorm",
                                  "tile",    "vertical-split",  "wipe-left",        "wipe-right"};
const char *const kAnchors[5] = {"center", "top-left", "top-right", "bottom-left", "bottom-right"};
const char *const kJustify[3] = {"left", "center", "right"};

// A name in lower case with spaces and underscores as dashes ("Wipe in from Left" works too).
std::string Normal(std::string s) {
    for (char &c : s) {
        c = (char)std::tolower((unsigned char)c);
        if (c == ' ' || c == '_') c = '-';
    }
    if (s == "wipe-in-from-left") return "wipe-left";
    if (s == "wipe-in-from-right") return "wipe-right";
    if (s == "random-effect") return "random";
    if (s == "centre" || s == "centred" || s == "centered") return "center";
    return s;
}

struct Fail {
    std::string message;
};

class Reader {
public:
    Reader(const std::string &path, const toml::table &t, int line) : path_(path), t_(t), line_(line) {}

    [[noreturn]] void Error(const toml::node *node, const std::string &what) const {
        int line = node != nullptr ? (int)node->source().begin.line : line_;
        throw Fail{path_ + ":" + std::to_string(line) + ": error: " + what};
    }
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
    // A name from `names` or its number.
    int Named(const char *key, int fallback, const char *const *names, int count) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        if (n->is_integer()) {
            long long v = n->value<long long>().value();
            if (v < 0 || v >= count) Error(n, std::string("'") + key + "' must be 0 to " + std::to_string(count - 1));
            return (int)v;
        }
        if (n->is_string()) {
            std::string v = Normal(n->value<std::string>().value());
            for (int i = 0; i < count; i++)
                if (v == names[i]) return i;
        }
        std::string list;
        for (int i = 0; i < count; i++) list += (i ? ", " : "") + std::string(names[i]);
        Error(n, std::string("'") + key + "' must be one of " + list + " or a number");
    }
    // "#RRGGBB" to 0x00BBGGRR.
    std::uint32_t Colour(const char *key, std::uint32_t fallback) {
        const toml::node *n = Node(key);
        if (n == nullptr) return fallback;
        std::string s = n->is_string() ? n->value<std::string>().value() : "";
        if (s.size() != 7 || s[0] != '#' ||
            !std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit((unsigned char)c); }))
            Error(n, std::string("'") + key + "' must be a colour \"#RRGGBB\"");
        std::uint32_t rgb = (std::uint32_t)std::stoul(s.substr(1), nullptr, 16);
        return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    }
    const toml::array *Array(const char *key) {
        const toml::node *n = Node(key);
        if (n == nullptr) return nullptr;
        if (!n->is_array()) Error(n, std::string("'") + key + "' must be a list");
        return n->as_array();
    }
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

const toml::table &TableOf(Reader &parent, const toml::node &n, const char *what) {
    if (!n.is_table()) parent.Error(&n, std::string(what) + " must be a table");
    return *n.as_table();
}

void ReadObjects(Reader &r, const std::string &path, const char *key, std::vector<ManifestObject> *out) {
    const toml::array *a = r.Array(key);
    if (a == nullptr) return;
    std::set<int> numbers;
    for (const toml::node &n : *a) {
        Reader o(path, TableOf(r, n, key), (int)n.source().begin.line);
        ManifestObject object;
        object.number = (int)o.Int("number", 0, 1, 16383);
        if (object.number == 0) o.Error(&n, std::string("each of '") + key + "' needs a 'number'");
        if (!numbers.insert(object.number).second)
            o.Error(&n, "number " + std::to_string(object.number) + " used twice");
        object.file = o.String("file", "");
        if (object.file.empty()) o.Error(&n, std::string("each of '") + key + "' needs a 'file'");
        object.bits = (int)o.Int("bits", 0, 0, 32);
        o.NoOthers();
        out->push_back(object);
    }
}

void ReadItem(Reader &r, const std::string &path, ManifestItem *item) {
    item->type = r.String("type", "");
    static const char *const types[] = {"picture", "text", "sound", "animation", "script"};
    if (std::find(std::begin(types), std::end(types), item->type) == std::end(types))
        r.Error(nullptr, "item 'type' must be picture, text, sound, animation or script");
    item->file = r.String("file", "");
    item->extraflags = (std::uint32_t)r.Int("extra_flags", 0, 0, 0xFFFFFFFFll);
    const std::string &t = item->type;
    if (t == "picture" || t == "animation" || t == "text") {
        item->anchor = r.Named("anchor", 0, kAnchors, 5);
        item->x = (int)r.Int("x", 0, INT32_MIN, INT32_MAX);
        item->y = (int)r.Int("y", 0, INT32_MIN, INT32_MAX);
    }
    if (t == "picture" || t == "animation" || t == "script") {
        item->compression = (int)r.Int("compression", 9, 0, 9);
        item->recordsize = r.Bool("record_size", true);
    }
    if (t == "picture" || t == "text") {
        item->speed = (int)r.Int("speed", 40, 0, 80);
        item->display = (int)r.Int("display", 0, INT32_MIN, INT32_MAX);
    }
    if (t == "picture") {
        if (item->file.empty()) r.Error(nullptr, "a picture needs a 'file'");
        item->bits = (int)r.Int("bits", 0, 0, 32);
        item->appear = r.Named("appear", 10, kEffects, 12);
        item->disappear = r.Named("disappear", 10, kEffects, 12);
        item->wait = (int)r.Int("wait", 5, INT32_MIN, INT32_MAX);
        if (r.Bool("remap", false)) item->extraflags |= 0x4;
    } else if (t == "text") {
        const toml::node *inl = r.Node("text");
        if (inl != nullptr) {
            if (!inl->is_string()) r.Error(inl, "'text' must be a text");
            item->text = inl->value<std::string>().value();
            item->hasinline = true;
        }
        if (item->hasinline == !item->file.empty()) r.Error(nullptr, "a text page needs either 'file' or 'text'");
        item->boxwidth = (int)r.Int("box_width", 0, INT32_MIN, INT32_MAX);
        item->boxheight = (int)r.Int("box_height", 0, INT32_MIN, INT32_MAX);
        item->fontheight = (int)r.Int("font_height", 24, INT32_MIN, INT32_MAX);
        item->textcolour = r.Colour("colour", 0xFFFFFF);
        item->backcolour = r.Colour("background", 0);
        item->layout = (int)r.Int("layout", 0, 0, 5);
        item->justify = r.Named("justify", 0, kJustify, 3);
        item->margin = (int)r.Int("margin", 0, INT32_MIN, INT32_MAX);
        item->face = r.String("face", "Arial");
        if (r.Bool("transparent", false)) item->extraflags |= 0x20;
        if (r.Bool("bold", false)) item->extraflags |= 0x40;
        if (r.Bool("italic", false)) item->extraflags |= 0x80;
        if (r.Bool("underline", false)) item->extraflags |= 0x100;
        if (r.Bool("restore", false)) item->extraflags |= 0x200;
    } else if (t == "sound") {
        if (item->file.empty()) r.Error(nullptr, "a sound needs a 'file'");
        item->hold = r.Bool("hold", false);
    } else if (t == "animation") {
        item->width = (int)r.Int("width", 0, 0, 16384);
        item->height = (int)r.Int("height", 0, 0, 16384);
        item->loop = (int)r.Int("loop", 0, 0, INT32_MAX);
        item->bits = (int)r.Int("bits", 0, 0, 32);
        if (r.Bool("close_on_clear", true)) item->extraflags |= 0x10000;
        if (r.Bool("close_on_header", false)) item->extraflags |= 0x20000;
        if (const toml::array *a = r.Array("frames")) {
            for (const toml::node &n : *a) {
                Reader f(path, TableOf(r, n, "frames"), (int)n.source().begin.line);
                ManifestFrame frame;
                frame.file = f.String("file", "");
                if (frame.file.empty()) f.Error(&n, "each frame needs a 'file'");
                frame.bits = (int)f.Int("bits", 0, 0, 32);
                frame.delay = (int)f.Int("delay", 100, INT32_MIN, INT32_MAX);
                frame.x = (int)f.Int("x", 0, INT32_MIN, INT32_MAX);
                frame.y = (int)f.Int("y", 0, INT32_MIN, INT32_MAX);
                frame.restore = f.Bool("restore", false);
                frame.flags = (std::uint32_t)f.Int("extra_flags", 0, 0, 0xFFFFFFFFll);
                if (const toml::node *tn = f.Node("transparent")) {
                    if (tn->is_integer())
                        frame.transparent = (std::uint32_t)tn->value<long long>().value();
                    else if (tn->is_boolean() && !tn->value<bool>().value())
                        frame.transparent.reset();
                    else
                        f.Error(tn, "'transparent' must be a colour table index, a colour number or false");
                }
                f.NoOthers();
                item->frames.push_back(frame);
            }
        }
        if (item->file.empty() == item->frames.empty())
            r.Error(nullptr, "an animation needs either 'file' (an animated GIF) or 'frames'");
    } else if (t == "script") {
        if (item->file.empty()) r.Error(nullptr, "a script needs a 'file' with its program text");
        item->stack = (int)r.Int("stack", 256, 0, INT32_MAX);
        item->terminate = r.Bool("terminate", true);
        ReadObjects(r, path, "pictures", &item->pictures);
        ReadObjects(r, path, "sounds", &item->sounds);
    }
    r.NoOthers();
}

}  // namespace

const char *EffectName(int index) { return index >= 0 && index < 12 ? kEffects[index] : nullptr; }
const char *AnchorName(int index) { return index >= 0 && index < 5 ? kAnchors[index] : nullptr; }

std::string ManifestFile(const Manifest &manifest, const std::string &name) {
    std::filesystem::path p(name);
    if (p.is_absolute()) return name;
    return (std::filesystem::path(manifest.path).parent_path() / p).string();
}

bool ReadManifest(const std::string &path, Manifest *m, std::string *error) {
    m->path = path;
    toml::table root;
    std::vector<std::uint8_t> bytes;
    if (std::string why; !ReadRegularFile(path, &bytes, &why)) {
        *error = "vexa build: cannot read the manifest " + path + ": " + why;
        return false;
    }
    try {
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
        m->title = s.String("title", "");
        m->description = s.String("description", "");
        m->creator = s.String("creator", "vexa build");
        if (s.Node("owner") != nullptr) m->hasowner = true, m->owner = s.String("owner", "");
        if (s.Node("organisation") != nullptr)
            m->hasorganisation = true, m->organisation = s.String("organisation", "");
        m->background = s.Colour("background", 0);
        if (const toml::array *screen = s.Array("screen")) {
            if (screen->size() != 2 || !(*screen)[0].is_integer() || !(*screen)[1].is_integer())
                s.Error(s.Node("screen"), "'screen' must be [width, height]");
            m->screenwide = (int)(*screen)[0].value<long long>().value();
            m->screendeep = (int)(*screen)[1].value<long long>().value();
        }
        if (s.Node("created") != nullptr) m->created = (std::uint32_t)s.Int("created", 0, 0, 0xFFFFFFFFll);
        m->version = (std::uint32_t)s.Int("version", 0x20061, 0, 0xFFFFFFFFll);
        m->headerflags = (std::uint32_t)s.Int("extra_flags", 0, 0, 0xFFFFFFFFll);
        m->preview = s.String("preview", "");
        m->previewbits = (int)s.Int("preview_bits", 0, 0, 32);
        s.NoOthers();
        if (const toml::array *items = top.Array("item")) {
            for (const toml::node &n : *items) {
                int line = (int)n.source().begin.line;
                Reader r(path, TableOf(top, n, "[[item]]"), line);
                ManifestItem item;
                item.line = line;
                ReadItem(r, path, &item);
                m->items.push_back(std::move(item));
            }
        }
        top.NoOthers();
    } catch (const Fail &f) {
        *error = f.message;
        return false;
    }
    return true;
}

}  // namespace vexa::tools
