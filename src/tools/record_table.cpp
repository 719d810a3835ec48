/*
 * Describes the binary records of a saver file as data, so that code handling them can loop over
 * fields and flags instead of naming struct members. MakeKinds builds the tables once, RecordKinds
 * keeps them, and KindOfTag and KindOfType find one by its file tag or manifest type. With a field
 * from a table, FieldNumber, SetFieldNumber and FieldText reach into a raw record by offset and
 * width. The remaining functions turn stored numbers into names, colours and flag lists, and names
 * back into numbers.
 */
#include "tools/record_table.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "saverfile/records.h"
#include "show/effects.h"

namespace vexa::tools {
namespace {

// Supplies two initializers at once, the offset and width of a RecordField, both taken from the
// same member so that they cannot disagree.
#define AT(record, field) offsetof(record, field), sizeof(record::field)

// In these three arrays the position is the number stored in the record, so "bottom-left" is 3.
// Reordering or inserting names would change the meaning of existing files; the aliases below
// repeat some positions as plain numbers.
const char *const kAnchors[] = {"center", "top-left", "top-right", "bottom-left", "bottom-right"};
const char *const kLayouts[] = {"line", "screen-line", "scroll", "screen-scroll", "box", "wrapped"};
const char *const kJustify[] = {"left", "center", "right"};

// Other names manifests may use for a value.
struct Alias {
    ValueKind kind;
    const char *name;
    int value;
};
// Names must be written in the form ManifestName produces, since ValueOfName compares them with
// its result. The kind is part of the match: "centre" is 0 as an anchor but 1 as a justification.
const Alias kAliases[] = {
    {ValueKind::Effect, "wipe-left", 10},   {ValueKind::Effect, "wipe-right", 11},
    {ValueKind::Effect, "random", 6},       {ValueKind::Anchor, "centre", 0},
    {ValueKind::Anchor, "centred", 0},      {ValueKind::Anchor, "centered", 0},
    {ValueKind::Justify, "centre", 1},      {ValueKind::Justify, "centred", 1},
    {ValueKind::Justify, "centered", 1},
};

// The entries are filled by position: name, offset and width, kind, key, fallback, lowest,
// highest, text. What is left out takes the defaults in RecordField, which are 0 and the signed
// 32-bit range. A null key marks a field that no manifest key sets.
std::vector<RecordKind> MakeKinds() {
    // UMax lifts the upper limit for the version, whose 32 bits are read as unsigned and could
    // exceed the default limit of INT32_MAX.
    const long long Max = INT32_MAX, UMax = 0xFFFFFFFFll;
    using V = ValueKind;
    RecordKind head{TAG_HEAD, "saver", SCRHEADERSIZE,
                    {{"tag", AT(SCRHEADER, tag), V::Tag, nullptr},
                     {"size", AT(SCRHEADER, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRHEADER, flags), V::Hex, nullptr},
                     {"version", AT(SCRHEADER, version), V::Hex, "version", SCRHEADER_VERSION, 0, UMax},
                     {"screenwide", AT(SCRHEADER, screenwide), V::Number, nullptr},
                     {"screendeep", AT(SCRHEADER, screendeep), V::Number, nullptr},
                     {"backcolour", AT(SCRHEADER, backcolour), V::Colour, "background"},
                     {"created", AT(SCRHEADER, created), V::Unsigned, nullptr},
                     {"preview", AT(SCRHEADER, preview), V::Word, nullptr},
                     {"owner", AT(SCRHEADER, owner), V::Text, nullptr},
                     {"organisation", AT(SCRHEADER, organisation), V::Text, nullptr},
                     {"creator", AT(SCRHEADER, creator), V::Text, nullptr},
                     {"title", AT(SCRHEADER, title), V::Text, "title"},
                     {"description", AT(SCRHEADER, description), V::Text, "description"}},
                    {{SCRHEADER_PREVIEW, "preview", nullptr}}};
    // Both effects fall back to 10, the number the alias "wipe-left" stands for. Speed is limited
    // to 0 to 80 with 40 as its fallback, the same as in text records.
    RecordKind imag{TAG_IMAG, "picture", SCRIMAGESIZE,
                    {{"tag", AT(SCRIMAGE, tag), V::Tag, nullptr},
                     {"size", AT(SCRIMAGE, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRIMAGE, flags), V::Hex, nullptr},
                     {"xoffset", AT(SCRIMAGE, xoffset), V::Number, "x"},
                     {"yoffset", AT(SCRIMAGE, yoffset), V::Number, "y"},
                     {"anchor", AT(SCRIMAGE, anchor), V::Anchor, "anchor"},
                     {"appeareffect", AT(SCRIMAGE, appeareffect), V::Effect, "appear", 10},
                     {"disappeareffect", AT(SCRIMAGE, disappeareffect), V::Effect, "disappear", 10},
                     {"speed", AT(SCRIMAGE, speed), V::Number, "speed", 40, 0, 80},
                     {"waitseconds", AT(SCRIMAGE, waitseconds), V::Number, "wait", 5},
                     {"displayseconds", AT(SCRIMAGE, displayseconds), V::Number, "display"},
                     {"datasize", AT(SCRIMAGE, datasize), V::Unsigned, nullptr}},
                    {{SCRFLAG_VALID, "valid", nullptr},
                     {SCRIMAGE_REMAP, "remap", "remap"},
                     {SCRFLAG_COMPRESSED, "compressed", nullptr}}};
    // The text fallback is the last member of RecordField, so the face needs three zeros for the
    // unused number and limits before "Arial" lands in the right place.
    RecordKind text{TAG_TEXT, "text", SCRTEXTSIZE,
                    {{"tag", AT(SCRTEXT, tag), V::Tag, nullptr},
                     {"size", AT(SCRTEXT, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRTEXT, flags), V::Hex, nullptr},
                     {"xoffset", AT(SCRTEXT, xoffset), V::Number, "x"},
                     {"yoffset", AT(SCRTEXT, yoffset), V::Number, "y"},
                     {"boxwide", AT(SCRTEXT, boxwide), V::Number, "box_width"},
                     {"boxdeep", AT(SCRTEXT, boxdeep), V::Number, "box_height"},
                     {"anchor", AT(SCRTEXT, anchor), V::Anchor, "anchor"},
                     {"fontheight", AT(SCRTEXT, fontheight), V::Number, "font_height", 24},
                     {"textcolour", AT(SCRTEXT, textcolour), V::Colour, "colour", 0xFFFFFF},
                     {"backcolour", AT(SCRTEXT, backcolour), V::Colour, "background"},
                     {"speed", AT(SCRTEXT, speed), V::Number, "speed", 40, 0, 80},
                     {"displayseconds", AT(SCRTEXT, displayseconds), V::Number, "display"},
                     {"layout", AT(SCRTEXT, layout), V::Layout, "layout"},
                     {"justify", AT(SCRTEXT, justify), V::Justify, "justify"},
                     {"margin", AT(SCRTEXT, margin), V::Number, "margin"},
                     {"facename", AT(SCRTEXT, facename), V::Text, "face", 0, 0, 0, "Arial"}},
                    {{SCRFLAG_VALID, "valid", nullptr},
                     {0x20, "transparent", "transparent"},
                     {0x40, "bold", "bold"},
                     {0x80, "italic", "italic"},
                     {0x100, "underline", "underline"},
                     {0x200, "restore", "restore"}}};
    RecordKind appl{TAG_APPL, "script", SCRAPPLETSIZE,
                    {{"tag", AT(SCRAPPLET, tag), V::Tag, nullptr},
                     {"size", AT(SCRAPPLET, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRAPPLET, flags), V::Hex, nullptr},
                     {"stacksize", AT(SCRAPPLET, stacksize), V::Number, "stack", 256, 0, Max},
                     {"picturecount", AT(SCRAPPLET, picturecount), V::Number, nullptr},
                     {"soundcount", AT(SCRAPPLET, soundcount), V::Number, nullptr}},
                    {{SCRFLAG_VALID, "valid", nullptr}, {SCRFLAG_COMPRESSED, "compressed", nullptr}}};
    RecordKind sond{TAG_SOND, "sound", SCRSOUNDSIZE,
                    {{"tag", AT(SCRSOUND, tag), V::Tag, nullptr},
                     {"size", AT(SCRSOUND, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRSOUND, flags), V::Hex, nullptr},
                     {"kind", AT(SCRSOUND, kind), V::Tag, nullptr},
                     {"datasize", AT(SCRSOUND, datasize), V::Unsigned, nullptr}},
                    {{SCRFLAG_VALID, "valid", nullptr}, {SCRSOUND_HOLD, "hold", "hold"}}};
    // close_on_clear has a true fallback, unlike the other flags in these tables, so a manifest
    // has to say false to turn it off.
    RecordKind anim{TAG_ANIM, "animation", SCRANIMSIZE,
                    {{"tag", AT(SCRANIM, tag), V::Tag, nullptr},
                     {"size", AT(SCRANIM, size), V::Unsigned, nullptr},
                     {"flags", AT(SCRANIM, flags), V::Hex, nullptr},
                     {"xoffset", AT(SCRANIM, xoffset), V::Number, "x"},
                     {"yoffset", AT(SCRANIM, yoffset), V::Number, "y"},
                     {"anchor", AT(SCRANIM, anchor), V::Anchor, "anchor"},
                     {"datasize", AT(SCRANIM, datasize), V::Unsigned, nullptr}},
                    {{SCRFLAG_VALID, "valid", nullptr},
                     {SCRANIM_CONVERTED, "converted", nullptr},
                     {SCRFLAG_COMPRESSED, "compressed", nullptr},
                     {SCRANIM_CLOSEONCLEAR, "close-on-clear", "close_on_clear", true},
                     {SCRANIM_CLOSEONHEAD, "close-on-header", "close_on_header"}}};
    return {head, imag, text, appl, sond, anim};
}

#undef AT

// Effects are absent here because their names lie in the show's own effect table. They take the
// default branch like the kinds without names, so callers must deal with Effect first.
const char *const *Names(ValueKind kind, int *count) {
    switch (kind) {
        case ValueKind::Anchor: *count = (int)std::size(kAnchors); return kAnchors;
        case ValueKind::Layout: *count = (int)std::size(kLayouts); return kLayouts;
        case ValueKind::Justify: *count = (int)std::size(kJustify); return kJustify;
        default: *count = 0; return nullptr;
    }
}

}  // namespace

// Includes flags without a manifest key, as FlagNames uses this mask to separate listed bits from
// those it can show only as a number.
std::uint32_t RecordKind::Known() const {
    std::uint32_t bits = 0;
    for (const RecordFlag &f : flags) bits |= f.bit;
    return bits;
}

// Built on the first call and never changed afterwards, so the pointers KindOfTag and KindOfType
// hand out into this vector stay valid.
const std::vector<RecordKind> &RecordKinds() {
    static const std::vector<RecordKind> kinds = MakeKinds();
    return kinds;
}

const RecordKind *KindOfTag(std::uint32_t tag) {
    for (const RecordKind &k : RecordKinds())
        if (k.tag == tag) return &k;
    return nullptr;
}

// The header's type "saver" is found as well, so a caller looking up item types must rule it out
// itself.
const RecordKind *KindOfType(const std::string &type) {
    for (const RecordKind &k : RecordKinds())
        if (type == k.type) return &k;
    return nullptr;
}

// The kind decides the sign of a four-byte field: the bits 0xFFFFFFFF read as -1 for a Number but
// as 4294967295 for an Unsigned or Hex. Two-byte fields are unsigned, so 0xFFFF gives 65535.
// Copying with memcpy avoids any demand on the record's alignment.
long long FieldNumber(const RecordField &field, const void *record) {
    const unsigned char *p = static_cast<const unsigned char *>(record) + field.offset;
    if (field.width == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (field.width != 4) return 0;
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return field.kind == ValueKind::Number || field.kind == ValueKind::Anchor || field.kind == ValueKind::Effect ||
                   field.kind == ValueKind::Layout || field.kind == ValueKind::Justify
               ? (long long)(std::int32_t)v
               : (long long)v;
}

// Keeps just the low 16 or 32 bits and does not check the field's limits, so the caller must do
// that first. Storing -1 in a Number writes 0xFFFFFFFF, which FieldNumber reads back as -1. Fields
// of other widths are left untouched.
void SetFieldNumber(const RecordField &field, void *record, long long value) {
    unsigned char *p = static_cast<unsigned char *>(record) + field.offset;
    if (field.width == 2) {
        std::uint16_t v = (std::uint16_t)value;
        std::memcpy(p, &v, 2);
    } else if (field.width == 4) {
        std::uint32_t v = (std::uint32_t)value;
        std::memcpy(p, &v, 4);
    }
}

std::string FieldText(const RecordField &field, const void *record) {
    const char *p = static_cast<const char *>(record) + field.offset;
    // A text that fills the whole field has no end mark, so the search for one must stop at the
    // field's width.
    return std::string(p, strnlen(p, field.width));
}

std::string ManifestName(const std::string &name) {
    std::string s;
    // The cast to unsigned char matters for letters above 127, because tolower is undefined for
    // negative values. "Wipe_Left" becomes "wipe-left"; each character maps to one, so two spaces
    // give two dashes.
    for (char c : name) s += c == ' ' || c == '_' ? '-' : (char)std::tolower((unsigned char)c);
    return s;
}

// Kinds without names count 0, which makes the loops and range checks of the functions below treat
// them as having no values.
int ValueCount(ValueKind kind) {
    if (kind == ValueKind::Effect) return MAXEFFECT;
    int count;
    Names(kind, &count);
    return count;
}

const char *ValueName(ValueKind kind, long long value) {
    // This check also protects the last line: for a kind without names the count is 0, so the null
    // array from Names is never indexed.
    if (value < 0 || value >= ValueCount(kind)) return nullptr;
    if (kind == ValueKind::Effect) return effect[value].name;
    int count;
    return Names(kind, &count)[value];
}

// Both sides go through ManifestName, so the spelling in the tables need not be in manifest form.
// The kind's own names are tried before the aliases: "Centred" as a justification matches none of
// the three names, then finds the alias and gives 1.
long long ValueOfName(ValueKind kind, const std::string &name) {
    std::string wanted = ManifestName(name);
    for (int i = 0; i < ValueCount(kind); i++)
        if (ManifestName(ValueName(kind, i)) == wanted) return i;
    for (const Alias &a : kAliases)
        if (a.kind == kind && wanted == a.name) return a.value;
    return -1;
}

// Aliases are not listed, so for Justify this gives "left, center, right"; a kind without names
// gives an empty string.
std::string ValueNames(ValueKind kind) {
    std::string out;
    for (int i = 0; i < ValueCount(kind); i++) out += (i ? ", " : "") + ManifestName(ValueName(kind, i));
    return out;
}

std::string ColourText(std::uint32_t c) {
    char buf[8];
    // Red is the lowest byte, so 0x00FF8040 becomes "#4080FF". The top byte is dropped, and the
    // eight characters of the buffer are exactly the mark, six digits and the terminator.
    std::snprintf(buf, sizeof(buf), "#%02X%02X%02X", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    return buf;
}

// Names follow the order of the table, not of the bits. Bits the table does not list are joined in
// one last entry, so leftovers 0x1000 and 0x2000 appear as "0x3000"; flags of 0 give an empty
// list.
std::vector<std::string> FlagNames(const RecordKind &kind, std::uint32_t flags) {
    std::vector<std::string> out;
    for (const RecordFlag &f : kind.flags)
        if (flags & f.bit) out.push_back(f.name);
    if (std::uint32_t other = flags & ~kind.Known()) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "0x%X", other);
        out.push_back(buf);
    }
    return out;
}

}  // namespace vexa::tools
