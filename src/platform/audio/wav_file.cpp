/*
 * Streams 16-bit samples to disk behind a 44-byte header that is written twice. Open puts down a
 * header with a data size of zero to hold the place, Write appends samples and counts their bytes,
 * and Close goes back to the start with the final count. Write and Close do nothing while no file
 * is open.
 */
#include "platform/audio/wav_file.h"

#include <cstring>
#include <limits>

namespace vexa::platform::audio {
namespace {

// Low byte first whatever the host's byte order, as RIFF wants its numbers.
void Put32(unsigned char *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char *p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v), p[1] = static_cast<unsigned char>(v >> 8);
}

void Header(unsigned char h[44], int rate, int channels, std::uint32_t data) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the 8 bytes of the tag and of itself: 1000 bytes of samples give
    // 1036.
    Put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<std::uint16_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(rate));
    Put32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<std::uint16_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, data);
}

}  // namespace

bool WavFile::Open(const std::string &path, int rate, int channels) {
    // A file still open is finished first, so its header gets its sizes before file_ is replaced.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    rate_ = rate, channels_ = channels, bytes_ = 0;
    unsigned char h[44];
    Header(h, rate, channels, 0);
    std::fwrite(h, 1, sizeof h, file_);
    return true;
}

void WavFile::Write(const std::int16_t *samples, std::size_t count) {
    if (!file_) return;
    // A WAV file holds at most 4 GB of samples; what comes after is not kept.
    if (bytes_ + count * 2 > std::numeric_limits<std::uint32_t>::max() - 36) return;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char b[2];
        Put16(b, static_cast<std::uint16_t>(samples[i]));
        std::fwrite(b, 1, 2, file_);
    }
    bytes_ += count * 2;
}

void WavFile::Close() {
    if (!file_) return;
    unsigned char h[44];
    Header(h, rate_, channels_, static_cast<std::uint32_t>(bytes_));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace vexa::platform::audio
