// `vexa info FILE [--json]`: the header and every block of a saver file (or of the saver a
// manifest builds); for a file that does not load, the reason and its byte offset, and exit
// status 1. Colours are shown as #RRGGBB; effects, anchors, layouts and flags by name (the
// JSON keeps the numbers and adds the names).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "saverfile/records.h"
#include "show/phases.h"
#include "tools/commands.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"
#include "tools/record_table.h"
#include "tools/saver_input.h"

namespace vexa::tools {
namespace {

// Loads a saver file and prints its header and blocks, as text or as one JSON object. The record
// table drives both forms: JsonFields and TextValue walk the fields of a record kind and format
// each by its value kind, so neither knows the records' layouts. A file that breaks off partway is
// still shown as far as it was loaded, with the reason and offset added and exit status 1.
// RegisterInfoCommand ties this to the command line: it opens the input, loads it, and picks
// PrintJson or PrintText.
std::string JsonFields(const RecordKind &kind, const void *record) {
    std::string out;
    // The value must already be valid JSON, quoted where needed. The result has no braces, so
    // callers can add members of their own.
    auto add = [&](const std::string &name, const std::string &value) {
        out += (out.empty() ? "\"" : ", \"") + name + "\": " + value;
    };
    for (const RecordField &f : kind.fields) {
        if (f.kind == ValueKind::Text) {
            add(f.name, JsonText(FieldText(f, record)));
            continue;
        }
        // The plain number keeps the field's name and readable forms follow under a suffix: a
        // colour field named back would give back and back_rgb. Tags have only their text.
        long long v = FieldNumber(f, record);
        if (f.kind == ValueKind::Tag) {
            add(f.name, JsonText(KeyText((std::uint32_t)v)));
            continue;
        }
        add(f.name, std::to_string(v));
        if (f.kind == ValueKind::Colour) add(std::string(f.name) + "_rgb", Quoted(ColourText((std::uint32_t)v)));
        if (const char *name = ValueName(f.kind, v)) add(std::string(f.name) + "_name", Quoted(name));
        // Flags are found by the field's name, not its kind, so a renamed field would lose its
        // list of names.
        if (std::string(f.name) == "flags") {
            std::string names;
            for (const std::string &n : FlagNames(kind, (std::uint32_t)v)) names += (names.empty() ? "" : ", ") + Quoted(n);
            add("flags_names", "[" + names + "]");
        }
    }
    return out;
}

// The length of a text page's text, when it is longer than the show draws; else 0.
std::size_t CutTextLength(const LoadedBlock &b) {
    if (b.block->type != TAG_TEXT) return 0;
    // The text ends at the first zero byte, or at the end of the data when there is none. A text
    // of exactly MAXSHOWNTEXT bytes is not cut and gives 0.
    const std::size_t length = std::find(b.data.begin(), b.data.end(), 0) - b.data.begin();
    return length > MAXSHOWNTEXT ? length : 0;
}

std::string PictureJson(const Bytes &dib) {
    int w, h, bits;
    // Data that DibSize does not accept becomes null, so the key is present either way.
    if (!DibSize(dib, &w, &h, &bits)) return "null";
    return "{\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
           ", \"bits\": " + std::to_string(bits) + "}";
}

std::string ObjectsJson(const std::vector<LoadedObject> &objects) {
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); i++) {
        const APPLETOBJECT &r = objects[i].record;
        out += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(r.number) +
               ", \"kind\": " + JsonText(KeyText(r.kind)) + ", \"datasize\": " + std::to_string(r.datasize) + "}";
    }
    return out + "]";
}

void PrintJson(const LoadedSaver &s) {
    // The text is collected first and sent to standard output in one go.
    std::ostringstream out;
    out << "{\"ok\": " << (s.ok ? "true" : "false") << ", \"error\": ";
    // The error member is always there: null for a good file, else an object. In this form the
    // failure goes to standard output with the rest.
    if (s.ok)
        out << "null";
    else
        out << "{\"reason\": " << Quoted(s.reason) << ", \"offset\": " << s.offset << "}";
    out << ", \"header\": ";
    // The picture member starts with a comma, which holds as long as the header's kind has at
    // least one field.
    if (s.hasheader)
        out << "{" << JsonFields(*KindOfTag(TAG_HEAD), &s.head) << ", \"picture\": " << PictureJson(s.preview) << "}";
    else
        out << "null";
    out << ", \"blocks\": [";
    for (std::size_t i = 0; i < s.blocks.size(); i++) {
        const LoadedBlock &b = s.blocks[i];
        // Blocks are counted from 1, as in the text form.
        out << (i ? ", " : "") << "{\"index\": " << i + 1 << ", \"tag\": " << JsonText(KeyText(b.block->type))
            << ", \"serial\": " << b.block->serial << ", \"offset\": " << b.offset << ", \"size\": " << b.size
            << ", \"record\": {" << JsonFields(*KindOfTag(b.block->type), RecordOf(*b.block))
            << "}, \"data\": {\"bytes\": " << b.data.size();
        int w, h, bits;
        if (b.block->type == TAG_IMAG && DibSize(b.data, &w, &h, &bits))
            out << ", \"width\": " << w << ", \"height\": " << h << ", \"bits\": " << bits;
        // Written only for a text that is cut, so a missing member means nothing was left out.
        if (CutTextLength(b)) out << ", \"shown\": " << MAXSHOWNTEXT;
        out << "}";
        // These blocks get both lists even when empty; other blocks have neither member.
        if (b.block->type == TAG_APPL)
            out << ", \"pictures\": " << ObjectsJson(b.pictures) << ", \"sounds\": " << ObjectsJson(b.sounds);
        out << "}";
    }
    out << "]}\n";
    std::cout << out.str();
}

// One field as a line of text: numbers with the name of their value, colours as #RRGGBB.
std::string TextValue(const RecordKind &kind, const RecordField &f, const void *record) {
    if (f.kind == ValueKind::Text) return JsonText(FieldText(f, record));
    long long v = FieldNumber(f, record);
    if (f.kind == ValueKind::Tag) return Cp1252ToUtf8(KeyText((std::uint32_t)v));
    if (f.kind == ValueKind::Colour) return ColourText((std::uint32_t)v);
    std::string out = std::to_string(v);
    // The hexadecimal form replaces the decimal one: 255 is shown as 0xFF. Names are added after
    // it, so a flags field reads as the number with its flag names in brackets.
    if (f.kind == ValueKind::Hex) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "0x%llX", v);
        out = buf;
    }
    if (const char *name = ValueName(f.kind, v)) out += std::string(" (") + name + ")";
    if (std::string(f.name) == "flags") {
        std::string names;
        for (const std::string &n : FlagNames(kind, (std::uint32_t)v)) names += (names.empty() ? "" : ", ") + n;
        if (!names.empty()) out += " (" + names + ")";
    }
    return out;
}

// Leaves out the tag and size fields, which for a block would repeat the line printed above them.
void PrintFields(std::ostringstream &out, const RecordKind &kind, const void *record) {
    for (const RecordField &f : kind.fields)
        if (std::string(f.name) != "tag" && std::string(f.name) != "size")
            out << "  " << f.name << ": " << TextValue(kind, f, record) << "\n";
}

void PrintText(const std::string &path, const LoadedSaver &s) {
    std::ostringstream out;
    if (s.hasheader) {
        out << "header (offset " << s.headeroffset << ")\n";
        PrintFields(out, *KindOfTag(TAG_HEAD), &s.head);
        int w, h, bits;
        if (DibSize(s.preview, &w, &h, &bits))
            out << "  preview picture: " << w << " x " << h << ", " << bits << " bits\n";
    }
    for (std::size_t i = 0; i < s.blocks.size(); i++) {
        const LoadedBlock &b = s.blocks[i];
        out << "block " << i + 1 << ": " << Cp1252ToUtf8(KeyText(b.block->type)) << ", serial " << b.block->serial << ", offset "
            << b.offset << ", size " << b.size << "\n";
        PrintFields(out, *KindOfTag(b.block->type), RecordOf(*b.block));
        out << "  data: " << b.data.size() << " bytes";
        int w, h, bits;
        if (b.block->type == TAG_IMAG && DibSize(b.data, &w, &h, &bits))
            out << ", picture " << w << " x " << h << ", " << bits << " bits";
        out << "\n";
        // The length is nonzero only for a text that is cut, so it serves as the condition too.
        if (std::size_t length = CutTextLength(b))
            out << "  note: the text is " << length << " bytes long; the show draws its first " << MAXSHOWNTEXT << "\n";
        for (const LoadedObject &o : b.pictures)
            out << "  picture " << o.record.number << ": " << Cp1252ToUtf8(KeyText(o.record.kind)) << ", " << o.record.datasize
                << " bytes\n";
        for (const LoadedObject &o : b.sounds)
            out << "  sound " << o.record.number << ": " << Cp1252ToUtf8(KeyText(o.record.kind)) << ", " << o.record.datasize
                << " bytes\n";
    }
    std::cout << out.str();
    // The reason goes to standard error after the loaded part, which keeps standard output to the
    // listing alone.
    if (!s.ok) std::cerr << LoadFailure(path, s.reason, s.offset) << "\n";
}

}  // namespace

void RegisterInfoCommand(CLI::App &app) {
    // The callback runs during parsing, after this function has returned. The option targets are
    // therefore shared pointers, and the copies in the callback keep them alive.
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App *info = app.add_subcommand("info", "show the header and every block of a saver file");
    info->add_option("file", *path, "a saver file or saver executable (or a manifest, built for it)")->required();
    info->add_flag("--json", *json, "print JSON");
    info->callback([path, json] {
        SaverInput input;
        std::string error;
        // The steps below need an opened input, so ExitWith must not return here.
        if (!input.Open("vexa info", *path, &error)) {
            std::cerr << error << "\n";
            ExitWith(1);
        }
        LoadedSaver saver;
        // False means there is nothing to show. A saver that was loaded but is not ok takes the
        // other way: it is printed, and the last line sets status 1.
        if (!LoadSaver(input.Path(), &saver, &error)) {
            std::cerr << "vexa info: " << error << "\n";
            ExitWith(1);
        }
        if (*json)
            PrintJson(saver);
        else
            PrintText(*path, saver);
        // The status follows the file's state in both forms, so a script can test it without
        // reading the output.
        ExitWith(saver.ok ? 0 : 1);
    });
}

}  // namespace vexa::tools
