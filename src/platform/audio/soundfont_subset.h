// A soundfont file seen with its preset directory cut down to the presets a sequence can
// select. fluidsynth reads and converts a font's whole directory when it loads it (some 10 MB
// of structures for a General MIDI font, even when it reads samples on demand); the cut-down
// font costs only what its presets hold.
#pragma once

#include <fluidsynth.h>

#include <bitset>
#include <memory>
#include <string>

namespace vexa::platform::audio {

// The original file with a directory of its own: the chunks before the directory (the font's
// information and its sample data) are the original's bytes at their places, read from the
// file when asked for; the new directory holds the chosen presets with their instruments and
// sample headers, every record as it was and in its order, only its indices renumbered.
struct SoundfontSubset;

// The presets a sequence can select: programs of any bank, of bank 0 (melodic channels that
// never select a bank) and of bank 128 (the drum channel's); and the keys it plays. An
// instrument's zone for other keys only (its first generator a key range that holds none of
// them) never sounds, and is left out with its sample.
struct PresetChoice {
    std::bitset<128> any_bank, bank0, bank128;
    std::bitset<128> keys = std::bitset<128>().set();
    bool Chooses(unsigned bank, unsigned program) const {
        return program < 128 && (any_bank[program] || (bank == 0 && bank0[program]) || (bank == 128 && bank128[program]));
    }
    bool Covers(const PresetChoice &other) const {
        return (other.any_bank & ~any_bank).none() && (other.bank0 & ~(bank0 | any_bank)).none() &&
               (other.bank128 & ~(bank128 | any_bank)).none() && (other.keys & ~keys).none();
    }
    PresetChoice &operator|=(const PresetChoice &other) {
        any_bank |= other.any_bank, bank0 |= other.bank0, bank128 |= other.bank128, keys |= other.keys;
        return *this;
    }
};

// The font cut down to the chosen presets. Null when the file is not a soundfont this can cut,
// or holds none of them (the caller loads it whole).
std::shared_ptr<SoundfontSubset> MakeSoundfontSubset(const std::string &path, const PresetChoice &choice);

// The name under which fluidsynth loads the subset through a loader of UseSoundfontFiles; the
// name stays valid while the subset lives.
std::string SoundfontSubsetName(const SoundfontSubset &subset);

// Presets in the subset (a test's view of it).
int SoundfontSubsetPresets(const SoundfontSubset &subset);

// Sets the loader's file functions: names of live subsets open their cut-down view, any other
// name opens that file as it is.
void UseSoundfontFiles(fluid_sfloader_t *loader);

}  // namespace vexa::platform::audio
