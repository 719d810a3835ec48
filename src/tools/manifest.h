// The manifest of `vexa build`: a TOML file naming the saver's header settings and its items
// in show order. Reading it checks every key and value and names the line of a fault. The
// keys of the settings records come from the record table (tools/record_table.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexa::tools {

// A picture file: converted to a DIB of `bits` (0: automatic), or, `stored`, a BMP file whose
// DIB is kept byte for byte.
struct ManifestPicture {
    std::string file;
    int bits = 0;
    bool stored = false;
};

struct ManifestFrame {
    ManifestPicture picture;
    int delay = 100;
    int x = 0, y = 0;
    std::uint32_t flags = 0;                   // beyond transparency and restore
    bool fromalpha = true;                     // no 'transparent' key: from the picture's alpha
    std::optional<std::uint32_t> transparent;  // table index or 0x00BBGGRR; none: opaque
    bool restore = false;
};

// A numbered object of a script; a sound with a `kind` is its file's bytes as they are.
struct ManifestObject {
    int line = 0;
    std::int32_t number = 0;
    ManifestPicture picture;
    std::string kind;
};

struct ManifestItem {
    std::string type;  // picture, text, sound, animation, script
    int line = 0;
    std::vector<std::uint8_t> record;  // the settings record, its keyed fields and flags set
    ManifestPicture picture;           // pictures; `file` also names the text, sound, GIF or program
    std::string text;                  // text pages: inline text (UTF-8)
    bool hasinline = false;
    std::string kind;                  // sounds: stored as they are, of this kind
    int compression = 9;               // 0: stored
    bool recordsize = true;            // record the inflated length
    // Animations
    std::vector<ManifestFrame> frames;
    int width = 0, height = 0, loop = 0;
    // Scripts
    bool terminate = true;
    std::vector<ManifestObject> pictures, sounds;
};

struct Manifest {
    std::string path;   // of the manifest; relative file names are relative to its folder
    int saverline = 1;  // line of the [saver] table
    std::vector<std::uint8_t> header;  // the header record, its keyed fields set
    std::string creator = "vexa build", owner, organisation;
    bool hasowner = false, hasorganisation = false;
    int screenwide = 640, screendeep = 480;
    std::optional<std::uint32_t> created;
    std::uint32_t headerflags = 0;
    ManifestPicture preview;
    std::vector<ManifestItem> items;
    std::vector<std::string> warnings;  // "FILE:LINE: warning: ..."
};

// Reads and checks a manifest; false with "FILE:LINE: error: ..." in *error.
bool ReadManifest(const std::string &path, Manifest *manifest, std::string *error);

// Resolves a file named in the manifest against the manifest's folder.
std::string ManifestFile(const Manifest &manifest, const std::string &name);

}  // namespace vexa::tools
