// A WAV file of signed 16-bit PCM written as it grows; the sizes in its header are filled
// in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexa::platform::audio {

class WavFile {
public:
    ~WavFile() { Close(); }
    bool Open(const std::string &path, int rate, int channels);
    void Write(const std::int16_t *samples, std::size_t count);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE *file_ = nullptr;
    std::uint64_t bytes_ = 0;
    int rate_ = 0, channels_ = 0;
};

}  // namespace vexa::platform::audio
