// The platform's mixer: voices added with 32-bit headroom and clipped to 16 bits.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <limits>

namespace vexa::platform::audio {

// Sums the playing voices into one 16-bit stream and reports the ones that have finished. Open
// attaches the mixer to a backend; Mix renders the voices, moves finished ones from playing_ to
// ended_ and wakes the backend, and PumpEnded later runs their callbacks. The mutex guards both
// lists and the frame count, while atomic flags let their state be seen without it. StopAudio
// resets wave output and the sequencer before it closes the mixer.
Mixer &TheMixer() {
    static Mixer mixer;
    return mixer;
}

bool Mixer::Open(Backend &backend) {
    // Reopening starts from empty lists and a frame count of 0.
    Close();
    std::string error;
    if (!backend.OpenAudio(kRate, kChannels, this, &error)) {
        why_ = error.empty() ? "no audio device" : error;
        return false;
    }
    backend_ = &backend;
    open_ = true;
    why_.clear();
    return true;
}

void Mixer::Close() {
    // Called before the lock is taken: Mix needs the same mutex, so a backend that waits for a
    // running Mix could otherwise never finish.
    if (backend_) backend_->CloseAudio();
    backend_ = nullptr;
    open_ = false;
    std::lock_guard lock(mutex_);
    // Voices dropped here do not get their done callbacks.
    playing_.clear();
    ended_.clear();
    has_voices_.store(false, std::memory_order_relaxed);
    has_ended_.store(false, std::memory_order_relaxed);
    mixed_ = 0;
}

void Mixer::SetUnavailable(const std::string &why) { why_ = why; }

VoiceId Mixer::Play(std::unique_ptr<Voice> voice, std::function<void()> done) {
    if (!open_ || !voice) return 0;
    // The voice starts at the present: what has passed is mixed without it.
    backend_->SyncAudio();
    // Taken only after SyncAudio, which may mix and so need the mutex itself.
    std::lock_guard lock(mutex_);
    VoiceId id = next_id_++;
    playing_.push_back({id, std::move(voice), std::move(done)});
    has_voices_.store(true, std::memory_order_relaxed);
    return id;
}

void Mixer::Stop(VoiceId id) {
    if (!id) return;
    if (backend_) backend_->SyncAudio();
    std::unique_ptr<Voice> gone;  // destroyed outside the lock
    // Locals are destroyed in reverse order, so the lock must stay declared after `gone` for the
    // voice to outlive it.
    std::lock_guard lock(mutex_);
    // A voice may have finished without being pumped yet; removing it from ended_ also cancels its
    // callback.
    for (auto *list : {&playing_, &ended_}) {
        auto it = std::find_if(list->begin(), list->end(), [id](const Entry &e) { return e.id == id; });
        if (it != list->end()) {
            gone = std::move(it->voice);
            list->erase(it);
            has_voices_.store(!playing_.empty(), std::memory_order_relaxed);
            return;
        }
    }
}

bool Mixer::Playing(VoiceId id) {
    std::lock_guard lock(mutex_);
    return std::any_of(playing_.begin(), playing_.end(), [id](const Entry &e) { return e.id == id; });
}

void Mixer::PumpEnded() {
    std::vector<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole list lets the callbacks run without the lock, so they may call Play or
        // Stop themselves.
        ended.swap(ended_);
        has_ended_.store(false, std::memory_order_relaxed);
    }
    for (Entry &e : ended) {
        e.voice.reset();
        if (e.done) e.done();
    }
}

void Mixer::Mix(std::int16_t *out, std::size_t frames) {
    bool woke = false;
    {
        std::lock_guard lock(mutex_);
        // Silent frames count too, so the total keeps advancing while nothing plays.
        mixed_ += frames;
        if (playing_.empty()) {
            std::fill(out, out + frames * kChannels, 0);
            return;
        }
        acc_.assign(frames * kChannels, 0);
        for (auto it = playing_.begin(); it != playing_.end();) {
            // FramesLeft catches a voice that ends exactly with this block, which would otherwise
            // be noticed only in the next one.
            if (it->voice->Render(acc_.data(), frames) < frames || it->voice->FramesLeft() == 0) {
                ended_.push_back(std::move(*it));
                it = playing_.erase(it);
                woke = true;
            } else {
                ++it;
            }
        }
        if (woke) {
            has_voices_.store(!playing_.empty(), std::memory_order_relaxed);
            has_ended_.store(true, std::memory_order_release);
        }
        // Clipping waits until all voices are summed: two samples of 30000 make 60000 and go out
        // as 32767.
        for (std::size_t i = 0; i < frames * kChannels; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(acc_[i], -32768, 32767));
    }
    // Done after the lock is released, so that whoever wakes can take the mutex at once.
    if (woke && backend_) backend_->WakeForAudio();
}

// Gives the frames until a voice may end, or 0 when nothing plays: with 2000 and 300 left it is
// 300, and it is never above 512.
std::size_t Mixer::FramesToNextEvent() {
    // Nothing plays: seen without the lock (the headless clock asks at every step).
    if (!has_voices_.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(mutex_);
    if (playing_.empty()) return 0;
    // A voice that can only tell its end by playing is looked at every few milliseconds.
    constexpr std::size_t kLook = 512;
    std::size_t next = kLook;
    for (const Entry &e : playing_) next = std::min(next, e.voice->FramesLeft());
    // A playing voice with nothing left still gives 1, because 0 means that nothing plays.
    return std::max<std::size_t>(next, 1);
}

std::uint64_t Mixer::FramesMixed() {
    std::lock_guard lock(mutex_);
    return mixed_;
}

namespace {
// Kept inside a function so that it exists on first use, whatever the order of static
// initialisation.
std::function<void(const std::string &)> &Notice() {
    static std::function<void(const std::string &)> notice;
    return notice;
}
bool noted = false;
}  // namespace

void SetNoSoundNotice(std::function<void(const std::string &)> notice) {
    Notice() = std::move(notice);
    noted = false;
}

// Gives the notice once, until StartAudio or a new SetNoSoundNotice arms it again.
void NoteNoSound() {
    if (noted) return;
    noted = true;
    if (Notice()) Notice()(TheMixer().Unavailable().empty() ? "no audio device" : TheMixer().Unavailable());
}

void StartAudio() {
    noted = false;
    TheMixer().Open(TheBackend());
}

void StopAudio() {
    ResetWaveOut();
    ResetSequencer();
    TheMixer().Close();
}

}  // namespace vexa::platform::audio
