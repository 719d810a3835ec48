// The one mixer of the platform. Wave buffers, MIDI sequences and beeps are voices; the mixer
// adds them into the output the backend plays (SDL's device, or the headless backend's virtual
// time and WAV capture). Voices are mixed on the backend's audio thread; their completions run
// on the main thread, when the message loop pumps them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend.h"

namespace vexa::platform::audio {

// The mixer's output format: interleaved signed 16-bit stereo.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

class Voice {
public:
    virtual ~Voice() = default;
    // Adds up to `frames` stereo frames into `acc`; returns the frames it had. Fewer than asked
    // means the voice has ended.
    virtual std::size_t Render(std::int32_t *acc, std::size_t frames) = 0;
    // Frames until the voice ends, when known; SIZE_MAX when it can only tell by playing.
    virtual std::size_t FramesLeft() const = 0;
};

using VoiceId = std::uint64_t;

class Mixer final : public AudioSource {
public:
    // Opens the backend's output; false (and the reason kept) when there is no device.
    bool Open(Backend &backend);
    void Close();
    bool Available() const { return open_; }
    // Why there is no sound: no device, or no soundfont (set by the sequencer).
    const std::string &Unavailable() const { return why_; }
    void SetUnavailable(const std::string &why);

    // Starts a voice at the present; `done` runs on the main thread after it has ended.
    VoiceId Play(std::unique_ptr<Voice> voice, std::function<void()> done);
    // Removes a voice (playing or ended and not yet pumped); its `done` never runs.
    void Stop(VoiceId id);
    bool Playing(VoiceId id);
    // Runs the completions of the voices that have ended (main thread). Mostly nothing has
    // ended: that is seen without the lock.
    void Pump() {
        if (has_ended_.load(std::memory_order_acquire)) [[unlikely]]
            PumpEnded();
    }

    // AudioSource: the backend's pull.
    void Mix(std::int16_t *out, std::size_t frames) override;
    std::size_t FramesToNextEvent() override;
    void DeliverCompletions() override { Pump(); }

    // Total frames mixed since Open (the mixer's clock).
    std::uint64_t FramesMixed();

private:
    void PumpEnded();
    struct Entry {
        VoiceId id;
        std::unique_ptr<Voice> voice;
        std::function<void()> done;
    };
    Backend *backend_ = nullptr;
    bool open_ = false;
    std::string why_;
    std::mutex mutex_;
    std::vector<Entry> playing_;
    std::vector<Entry> ended_;
    // Kept beside the lists (written under the lock) so the main thread sees without locking
    // whether anything plays, and whether any completion waits for Pump.
    std::atomic<bool> has_voices_{false};
    std::atomic<bool> has_ended_{false};
    std::vector<std::int32_t> acc_;
    VoiceId next_id_ = 1;
    std::uint64_t mixed_ = 0;
};

Mixer &TheMixer();

// Platform start and stop (runtime): opens the device; stops every voice and closes it.
void StartAudio();
void StopAudio();
// Called once with the reason, the first time a sound cannot play for want of a device or a
// soundfont (`vexa play` prints it).
void SetNoSoundNotice(std::function<void(const std::string &)> notice);
void NoteNoSound();

// Resets the wave devices and sequencers without posting anything (platform stop).
void ResetWaveOut();
void ResetSequencer();

}  // namespace vexa::platform::audio
