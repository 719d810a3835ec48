// Reading a Standard MIDI File through for the channels, programs, banks and keys it uses.
#include "platform/audio/sequence_needs.h"

#include <cstdint>
#include <cstring>

namespace vexa::platform::audio {
namespace {

// A variable-length quantity of a MIDI file at `p`; false when it runs past `end`.
bool ReadQuantity(const unsigned char *&p, const unsigned char *end, std::uint32_t *value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const unsigned char b = *p++;
        *value = (*value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The presets the channels with notes can select. A channel starts with program 0, of bank 0
// or, on the drum channel, of bank 128, and a missing preset falls back to program 0 of that
// bank. A channel that selects a bank, or any channel in a file with system-exclusive messages
// (which can change a channel's kind and bank), may reach every bank.
PresetChoice ChoosePresets(unsigned channels, const std::bitset<128> programs[16], unsigned banks, bool exclusive) {
    PresetChoice choice;
    for (int c = 0; c < 16; ++c) {
        if (!(channels & (1u << c))) continue;
        std::bitset<128> selected = programs[c];
        selected.set(0);
        if (exclusive || (banks & (1u << c))) {
            choice.any_bank |= selected;
            choice.bank0.set(0), choice.bank128.set(0);
        } else if (c == 9) {
            choice.bank128 |= selected;
        } else {
            choice.bank0 |= selected;
        }
    }
    return choice;
}

}  // namespace

Needs ReadNeeds(const std::vector<char> &midi) {
    const Needs unreadable;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(midi.data());
    const unsigned char *end = p + midi.size();
    auto length = [](const unsigned char *q) {
        return static_cast<std::uint32_t>(q[0]) << 24 | static_cast<std::uint32_t>(q[1]) << 16 |
               static_cast<std::uint32_t>(q[2]) << 8 | q[3];
    };
    if (end - p < 14) return unreadable;
    const std::uint32_t header = length(p + 4);
    if (header > static_cast<std::uint32_t>(end - p) - 8) return unreadable;
    p += 8 + header;
    Needs needs;
    needs.channels = 0;
    needs.whole_font = false;
    std::bitset<128> programs[16];
    unsigned banks = 0;  // channels that select a bank
    bool exclusive = false;
    std::bitset<128> keys;
    while (end - p >= 8) {
        const std::uint32_t size = length(p + 4);
        const bool track = std::memcmp(p, "MTrk", 4) == 0;
        p += 8;
        if (size > static_cast<std::uint32_t>(end - p)) return unreadable;
        const unsigned char *q = p, *stop = p + size;
        p = stop;
        if (!track) continue;
        unsigned char status = 0;
        while (q < stop) {
            std::uint32_t delta, n;
            if (!ReadQuantity(q, stop, &delta) || q >= stop) return unreadable;
            if (*q == 0xFF) {
                if (stop - q < 2) return unreadable;
                q += 2;
                if (!ReadQuantity(q, stop, &n) || n > static_cast<std::uint32_t>(stop - q)) return unreadable;
                q += n;
                continue;
            }
            if (*q == 0xF0 || *q == 0xF7) {
                exclusive = true;
                ++q;
                if (!ReadQuantity(q, stop, &n) || n > static_cast<std::uint32_t>(stop - q)) return unreadable;
                q += n;
                continue;
            }
            if (*q & 0x80) status = *q++;
            if (status < 0x80 || status >= 0xF0) return unreadable;
            const int data = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (stop - q < data) return unreadable;
            const unsigned channel = status & 0x0F;
            if ((status & 0xF0) == 0x90) needs.channels |= 1u << channel, keys.set(q[0] & 0x7F);
            if ((status & 0xF0) == 0xB0 && (q[0] == 0 || q[0] == 32)) banks |= 1u << channel;
            if ((status & 0xF0) == 0xC0) {
                if (*q & 0x80) needs.whole_font = true;
                programs[channel].set(*q & 0x7F);
            }
            q += data;
        }
    }
    needs.presets = ChoosePresets(needs.channels, programs, banks, exclusive);
    // A system-exclusive message may shift the keys a channel plays.
    if (!exclusive) needs.presets.keys = keys;
    return needs;
}

}  // namespace vexa::platform::audio
