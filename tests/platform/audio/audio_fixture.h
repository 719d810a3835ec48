// Sound fixtures: PCM formats, a small Standard MIDI File, reading back a WAV capture, and
// running the message loop in virtual time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace vexa::testing {

inline PCMWAVEFORMAT PcmFormat(WORD channels, DWORD rate, WORD bits) {
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// A format-0 Standard MIDI File: 480 ticks a quarter at 120 beats a minute (1 ms per tick
// is 0.96 ticks); one note per entry of `notes`, each held `ticks` after the one before.
inline std::vector<unsigned char> SmallMidi(const std::vector<int> &notes, unsigned ticks) {
    std::vector<unsigned char> track;
    auto delta = [&](unsigned v) {
        unsigned char bytes[4];
        int n = 0;
        do bytes[n++] = static_cast<unsigned char>(v & 0x7F), v >>= 7;
        while (v);
        while (n--) track.push_back(static_cast<unsigned char>(bytes[n] | (n ? 0x80 : 0)));
    };
    delta(0), track.insert(track.end(), {0xC0, 0x00});  // piano
    for (int note : notes) {
        delta(0), track.insert(track.end(), {0x90, static_cast<unsigned char>(note), 100});
        delta(ticks), track.insert(track.end(), {0x80, static_cast<unsigned char>(note), 0});
    }
    delta(0), track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    std::uint32_t size = static_cast<std::uint32_t>(track.size());
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<unsigned char>(size >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

inline void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The samples of a 16-bit WAV file written by the capture (44-byte header).
inline std::vector<std::int16_t> ReadWavSamples(const std::string &path, int *channels = nullptr, int *rate = nullptr) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out;
    if (b.size() < 44) return out;
    if (channels) *channels = b[22] | b[23] << 8;
    if (rate) *rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
    std::uint32_t data = b[40] | b[41] << 8 | b[42] << 16 | static_cast<std::uint32_t>(b[43]) << 24;
    for (std::size_t i = 44; i + 1 < b.size() && i < 44 + data; i += 2)
        out.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
    return out;
}

// Runs the message loop until `done` holds or the virtual clock passes `limit_ms`. A guard
// timer keeps the session from ending for want of anything to wait for.
template <typename Done>
inline bool RunUntil(HWND hwnd, Done done, DWORD limit_ms) {
    const UINT_PTR guard = SetTimer(hwnd, 0x5A5A, 50, nullptr);
    MSG msg;
    bool ok = false;
    while (GetTickCount() <= limit_ms) {
        if (done()) {
            ok = true;
            break;
        }
        if (GetMessageA(&msg, 0, 0, 0) <= 0) break;
        DispatchMessageA(&msg);
    }
    KillTimer(hwnd, guard);
    return ok;
}

}  // namespace vexa::testing
