// A voice of samples already in the mixer's format, after an optional lead of silence (a
// buffer queued behind others of its device starts when they end).
#pragma once

#include <algorithm>
#include <vector>

#include "platform/audio/mixer.h"

namespace vexa::platform::audio {

class PcmVoice final : public Voice {
public:
    PcmVoice(std::vector<std::int16_t> samples, std::size_t delay_frames)
        : samples_(std::move(samples)), delay_(delay_frames) {}

    std::size_t Render(std::int32_t *acc, std::size_t frames) override {
        std::size_t done = std::min(delay_, frames);
        delay_ -= done;
        std::size_t total = samples_.size() / kChannels;
        std::size_t n = std::min(frames - done, total - pos_);
        const std::int16_t *from = samples_.data() + pos_ * kChannels;
        std::int32_t *to = acc + done * kChannels;
        for (std::size_t i = 0; i < n * kChannels; ++i) to[i] += from[i];
        pos_ += n;
        return done + n;
    }

    std::size_t FramesLeft() const override { return delay_ + samples_.size() / kChannels - pos_; }

private:
    std::vector<std::int16_t> samples_;
    std::size_t delay_;
    std::size_t pos_ = 0;
};

}  // namespace vexa::platform::audio
