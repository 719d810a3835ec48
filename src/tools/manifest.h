// The manifest of `vexa build`: a TOML file naming the saver's header settings and its items
// in show order. Reading it checks every key and value and names the line of a fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexa::tools {

struct ManifestPicture {
    std::string file;
    int bits = 0;  // 0: automatic
};

struct ManifestFrame {
    std::string file;
    int bits = 0;
    int delay = 100;
    int x = 0, y = 0;
    std::uint32_t flags = 0;                   // beyond transparency and restore
    std::optional<std::uint32_t> transparent;  // table index or 0x00BBGGRR; none: from the picture's alpha
    bool restore = false;
};

struct ManifestObject {
    int number = 0;
    std::string file;
    int bits = 0;
};

struct ManifestItem {
    std::string type;  // picture, text, sound, animation, script
    int line = 0;
    std::string file;
    std::string text;  // text pages: inline text (UTF-8)
    bool hasinline = false;
    // Placement and timing
    int anchor = 0, x = 0, y = 0;
    int appear = 0, disappear = 0, speed = 40, wait = 5, display = 0;
    int bits = 0;
    int compression = 9;     // 0: stored
    bool recordsize = true;  // record the inflated length
    std::uint32_t extraflags = 0;
    // Text pages
    int boxwidth = 0, boxheight = 0, fontheight = 24, layout = 0, justify = 0, margin = 0;
    std::uint32_t textcolour = 0xFFFFFF, backcolour = 0;
    std::string face = "Arial";
    // Sounds
    bool hold = false;
    // Animations
    std::vector<ManifestFrame> frames;
    int width = 0, height = 0, loop = 0;
    // Scripts
    int stack = 256;
    bool terminate = true;
    std::vector<ManifestObject> pictures, sounds;
};

struct Manifest {
    std::string path;   // of the manifest; relative file names are relative to its folder
    int saverline = 1;  // line of the [saver] table
    std::string title, description, creator = "vexa build", owner, organisation;
    bool hasowner = false, hasorganisation = false;
    std::uint32_t background = 0;
    int screenwide = 640, screendeep = 480;
    std::optional<std::uint32_t> created;
    std::uint32_t version = 0x20061;
    std::uint32_t headerflags = 0;
    std::string preview;
    int previewbits = 0;
    std::vector<ManifestItem> items;
};

// Reads and checks a manifest; false with "FILE:LINE: error: ..." in *error.
bool ReadManifest(const std::string &path, Manifest *manifest, std::string *error);

// Resolves a file named in the manifest against the manifest's folder.
std::string ManifestFile(const Manifest &manifest, const std::string &name);

// Effect and anchor names, shared with extract.
const char *EffectName(int index);
const char *AnchorName(int index);

}  // namespace vexa::tools
