// One table per record kind of the saver file: its fields (offset, how a value is shown, the
// manifest key that sets it) and its flag bits. Reading a manifest, assembling a record,
// `vexa info` and `vexa extract` all go by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

enum class ValueKind {
    Number,   // a signed 32-bit number
    Unsigned, // an unsigned 32-bit number
    Hex,      // shown in hexadecimal
    Colour,   // 0x00BBGGRR, "#RRGGBB" in manifests and text output
    Effect,   // an index into the effect table
    Anchor,
    Layout,
    Justify,
    Tag,      // four letters
    Text,     // a code page 1252 text field of `width` bytes
    Word,     // a 16-bit number
};

struct RecordField {
    const char *name;  // the record's field name
    std::size_t offset, width;
    ValueKind kind;
    const char *key;  // the manifest key, or null when the builder sets the field itself
    long long fallback = 0, lo = INT32_MIN, hi = INT32_MAX;
    const char *text = "";  // the fallback of a text field
};

struct RecordFlag {
    std::uint32_t bit;
    const char *name;  // as `vexa info` names it
    const char *key;   // the manifest key (true or false), or null when the builder sets it
    bool fallback = false;
};

struct RecordKind {
    std::uint32_t tag;
    const char *type;  // the item type of manifests ("picture"); "saver" for the header
    std::size_t size;  // record bytes
    std::vector<RecordField> fields;
    std::vector<RecordFlag> flags;
    // Flag bits the builder sets from other keys, and bits no key names.
    std::uint32_t Known() const;
};

// The table of a tag, or of a manifest item type; null for none.
const RecordKind *KindOfTag(std::uint32_t tag);
const RecordKind *KindOfType(const std::string &type);
const std::vector<RecordKind> &RecordKinds();

// A field's value in a record, as a number (text fields: 0).
long long FieldNumber(const RecordField &field, const void *record);
void SetFieldNumber(const RecordField &field, void *record, long long value);
// A text field up to its end mark (code page 1252).
std::string FieldText(const RecordField &field, const void *record);

// The names of values: null when the value has none.
const char *ValueName(ValueKind kind, long long value);
// The value of a name (any case; spaces, dashes and underscores alike); -1 when none.
long long ValueOfName(ValueKind kind, const std::string &name);
// Every name of a kind, for messages ("none, chaos-and-order, ...").
std::string ValueNames(ValueKind kind);
// How many values a named kind has.
int ValueCount(ValueKind kind);
// The manifest form of a name: lower case, words joined by dashes.
std::string ManifestName(const std::string &name);

// "#RRGGBB" of a 0x00BBGGRR colour.
std::string ColourText(std::uint32_t colour);
// The names of the set bits of a kind's flags, and any other bits in hexadecimal.
std::vector<std::string> FlagNames(const RecordKind &kind, std::uint32_t flags);

}  // namespace vexa::tools
