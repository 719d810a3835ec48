// MessageBeep: short sounds of our own, one per message box type, made as tones with a soft
// attack and decay so they never click.
#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/audio/pcm_voice.h"
#include "platform/win32.h"

namespace vexa::platform::audio {
namespace {

// Turns a message box type into a short run of tones, renders them as 16-bit stereo samples and
// gives them to the mixer as one voice. A tone of 0 Hz is a silent gap that still takes its time.
struct Tone {
    double hz;
    int ms;
};

std::vector<std::int16_t> Tones(std::initializer_list<Tone> tones) {
    std::vector<std::int16_t> out;
    for (const Tone &t : tones) {
        const int frames = kRate * t.ms / 1000;
        for (int i = 0; i < frames; ++i) {
            // The level rises in a straight line over the first 5 ms and decays to exp(-3), about
            // 5 percent, by the end of the tone.
            double envelope = std::min(1.0, i / (kRate * 0.005)) * std::exp(-3.0 * i / frames);
            double v = t.hz > 0 ? std::sin(2 * M_PI * t.hz * i / kRate) * envelope * 0.3 : 0.0;
            auto s = static_cast<std::int16_t>(v * 32767);
            // The same sample goes out twice, once for each channel.
            out.push_back(s);
            out.push_back(s);
        }
    }
    return out;
}

std::vector<std::int16_t> BeepFor(UINT type) {
    // Tested before masking, which would send this value to the default tones.
    if (type == 0xFFFFFFFFu) return Tones({{750, 120}});
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return Tones({{440, 110}, {330, 180}});
        case MB_ICONQUESTION:
            return Tones({{660, 90}, {880, 140}});
        case MB_ICONEXCLAMATION:
            return Tones({{988, 80}, {0, 40}, {988, 120}});
        case MB_ICONASTERISK:
            return Tones({{1319, 200}});
        default:
            return Tones({{880, 70}, {1175, 130}});
    }
}

}  // namespace
}  // namespace vexa::platform::audio

BOOL MessageBeep(UINT uType) {
    using namespace vexa::platform::audio;
    if (!TheMixer().Available()) {
        NoteNoSound();
        return FALSE;
    }
    // Play returns 0 when it refuses the voice, and that becomes FALSE.
    return TheMixer().Play(std::make_unique<PcmVoice>(BeepFor(uType), 0), nullptr) != 0;
}
