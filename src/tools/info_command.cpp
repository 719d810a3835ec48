// `vexa info FILE [--json]`: the header and every block of a saver file; for a file that does
// not load, the reason and its byte offset, and exit status 1.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "show/phases.h"
#include "tools/commands.h"
#include "tools/manifest_loaded.h"
#include "tools/manifest_text.h"

namespace vexa::tools {
namespace {

std::string Json(const Field &f) {
    if (const long long *v = std::get_if<long long>(&f.value)) return std::to_string(*v);
    return "\"" + Escaped(Cp1252ToUtf8(std::get<std::string>(f.value))) + "\"";
}

std::string JsonFields(const std::vector<Field> &fields) {
    std::string out;
    for (const Field &f : fields) out += (out.empty() ? "" : ", ") + ("\"" + f.name + "\": ") + Json(f);
    return out;
}

// The length of a text page's text, when it is longer than the show draws; else 0.
std::size_t CutTextLength(const LoadedBlock &b) {
    if (b.block->type != TAG_TEXT) return 0;
    const std::size_t length = std::find(b.data.begin(), b.data.end(), 0) - b.data.begin();
    return length > MAXSHOWNTEXT ? length : 0;
}

std::string PictureJson(const Bytes &dib) {
    int w, h, bits;
    if (!DibSize(dib, &w, &h, &bits)) return "null";
    return "{\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
           ", \"bits\": " + std::to_string(bits) + "}";
}

std::string ObjectsJson(const std::vector<LoadedObject> &objects) {
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); i++) {
        const APPLETOBJECT &r = objects[i].record;
        out += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(r.number) + ", \"kind\": \"" +
               TagText(r.kind) + "\", \"datasize\": " + std::to_string(r.datasize) + "}";
    }
    return out + "]";
}

void PrintJson(const LoadedSaver &s) {
    std::ostringstream out;
    out << "{\"ok\": " << (s.ok ? "true" : "false") << ", \"error\": ";
    if (s.ok)
        out << "null";
    else
        out << "{\"reason\": \"" << s.reason << "\", \"offset\": " << s.offset << "}";
    out << ", \"header\": ";
    if (s.hasheader)
        out << "{" << JsonFields(HeaderFields(s.head)) << ", \"picture\": " << PictureJson(s.preview) << "}";
    else
        out << "null";
    out << ", \"blocks\": [";
    for (std::size_t i = 0; i < s.blocks.size(); i++) {
        const LoadedBlock &b = s.blocks[i];
        out << (i ? ", " : "") << "{\"index\": " << i + 1 << ", \"tag\": \"" << TagText(b.block->type)
            << "\", \"serial\": " << b.block->serial << ", \"offset\": " << b.offset << ", \"size\": " << b.size
            << ", \"record\": {" << JsonFields(RecordFields(*b.block)) << "}, \"data\": {\"bytes\": " << b.data.size();
        int w, h, bits;
        if (b.block->type == TAG_IMAG && DibSize(b.data, &w, &h, &bits))
            out << ", \"width\": " << w << ", \"height\": " << h << ", \"bits\": " << bits;
        if (CutTextLength(b)) out << ", \"shown\": " << MAXSHOWNTEXT;
        out << "}";
        if (b.block->type == TAG_APPL)
            out << ", \"pictures\": " << ObjectsJson(b.pictures) << ", \"sounds\": " << ObjectsJson(b.sounds);
        out << "}";
    }
    out << "]}\n";
    std::cout << out.str();
}

std::string Text(const Field &f) {
    if (const long long *v = std::get_if<long long>(&f.value)) {
        if (f.name == "flags" || f.name == "version" || f.name.find("colour") != std::string::npos) {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "0x%llX", *v);
            return buf;
        }
        return std::to_string(*v);
    }
    return "\"" + Escaped(Cp1252ToUtf8(std::get<std::string>(f.value))) + "\"";
}

void PrintText(const std::string &path, const LoadedSaver &s) {
    std::ostringstream out;
    if (s.hasheader) {
        out << "header (offset " << s.headeroffset << ")\n";
        for (const Field &f : HeaderFields(s.head)) out << "  " << f.name << ": " << Text(f) << "\n";
        int w, h, bits;
        if (DibSize(s.preview, &w, &h, &bits))
            out << "  preview picture: " << w << " x " << h << ", " << bits << " bits\n";
    }
    for (std::size_t i = 0; i < s.blocks.size(); i++) {
        const LoadedBlock &b = s.blocks[i];
        out << "block " << i + 1 << ": " << TagText(b.block->type) << ", serial " << b.block->serial << ", offset "
            << b.offset << ", size " << b.size << "\n";
        for (const Field &f : RecordFields(*b.block))
            if (f.name != "tag" && f.name != "size") out << "  " << f.name << ": " << Text(f) << "\n";
        out << "  data: " << b.data.size() << " bytes";
        int w, h, bits;
        if (b.block->type == TAG_IMAG && DibSize(b.data, &w, &h, &bits))
            out << ", picture " << w << " x " << h << ", " << bits << " bits";
        out << "\n";
        if (std::size_t length = CutTextLength(b))
            out << "  note: the text is " << length << " bytes long; the show draws its first " << MAXSHOWNTEXT << "\n";
        for (const LoadedObject &o : b.pictures)
            out << "  picture " << o.record.number << ": " << TagText(o.record.kind) << ", " << o.record.datasize
                << " bytes\n";
        for (const LoadedObject &o : b.sounds)
            out << "  sound " << o.record.number << ": " << TagText(o.record.kind) << ", " << o.record.datasize
                << " bytes\n";
    }
    std::cout << out.str();
    if (!s.ok) std::cerr << path << ": does not load: " << s.reason << " at byte offset " << s.offset << "\n";
}

}  // namespace

void RegisterInfoCommand(CLI::App &app) {
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App *info = app.add_subcommand("info", "show the header and every block of a saver file");
    info->add_option("file", *path, "a saver file or saver executable")->required();
    info->add_flag("--json", *json, "print JSON");
    info->callback([path, json] {
        LoadedSaver saver;
        std::string error;
        if (!LoadSaver(*path, &saver, &error)) {
            std::cerr << "vexa info: " << error << "\n";
            ExitWith(1);
        }
        if (*json)
            PrintJson(saver);
        else
            PrintText(*path, saver);
        ExitWith(saver.ok ? 0 : 1);
    });
}

}  // namespace vexa::tools
