// What a Standard MIDI File needs of the synthesiser, read before it plays: the channels on
// which it plays notes and the soundfont presets and keys it can reach.
#pragma once

#include <vector>

#include "platform/audio/soundfont_subset.h"

namespace vexa::platform::audio {

// What a sequence needs of the synthesiser: the channels on which it plays notes, one bit
// each, and the presets those channels can select; when the file cannot be read through, every
// channel and the whole soundfont (the player then decides what it makes of it).
struct Needs {
    unsigned channels = 0xFFFF;
    PresetChoice presets;
    bool whole_font = true;
};

Needs ReadNeeds(const std::vector<char> &midi);

}  // namespace vexa::platform::audio
