// The headless backend: a virtual clock, input from a list of timed events, frames captured
// to PNG at chosen virtual times. A run is deterministic: the clock moves only by the cost of
// the messages dispatched, by sleeps, and by jumps to the next thing due when all is idle.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/audio/wav_file.h"
#include "platform/backend/backend.h"
#include "platform/gdi/blit_batch.h"
#include "platform/png_writer.h"
#include "platform/screen.h"

namespace vexa::platform {
namespace {

// Headless calendar time starts at 2000-01-01 00:00:00 UTC unless the options name a start.
constexpr std::int64_t kDefaultStart = 946684800;

class HeadlessBackend final : public Backend {
public:
    bool Start(const Options &options, std::string *error) override {
        options_ = options;
        int width = options.screen_width > 0 ? options.screen_width : 640;
        int height = options.screen_height > 0 ? options.screen_height : 480;
        FlushGdiBatch();
        TheScreen().Resize(width, height, options.bits);
        std::sort(options_.capture_ms.begin(), options_.capture_ms.end());
        options_.capture_ms.erase(std::unique(options_.capture_ms.begin(), options_.capture_ms.end()),
                                  options_.capture_ms.end());
        FindNextInput();
        return true;
    }

    void Stop() override { CloseAudio(); }

    // Audio plays in virtual time: the frames of the time that passed are mixed as the clock
    // moves, and written to the capture file when one is named.
    bool OpenAudio(int rate, int channels, AudioSource *source, std::string *error) override {
        quiet_until_ = input_quiet_until_ = 0;
        audio_ = source, rate_ = rate, channels_ = channels;
        audio_frames_ = FrameAt(now_);
        if (!options_.audio_capture.empty() && !wav_.Open(options_.audio_capture, rate, channels)) {
            if (error) *error = "cannot write " + options_.audio_capture;
            audio_ = nullptr;
            return false;
        }
        // The capture starts at the session's start: silence up to now.
        if (wav_.IsOpen() && audio_frames_) {
            std::vector<std::int16_t> silence(audio_frames_ * static_cast<std::size_t>(channels_), 0);
            wav_.Write(silence.data(), silence.size());
        }
        return true;
    }
    void CloseAudio() override {
        quiet_until_ = input_quiet_until_ = 0;
        if (audio_) MixUpTo(now_, true);
        audio_ = nullptr;
        wav_.Close();
    }
    // A voice starts or stops right after this: the quiet stretch ends here.
    void SyncAudio() override {
        quiet_until_ = input_quiet_until_ = 0;
        MixUpTo(now_, true);
    }

    std::uint64_t NowUs() override { return now_; }

    // Looked at for every message looked for: mostly no event is due, seen by one comparison.
    void PollInput(std::vector<BackendInput> &out) override {
        if (audio_) audio_->DeliverCompletions();
        if (now_ >= next_input_us_) [[unlikely]]
            TakeDueInput(out);
        // Until the next event, and while the clock only moves (nothing plays, so no voice
        // can end), there is nothing to poll. A voice change ends the quiet stretch.
        input_quiet_until_ = std::min(quiet_until_, next_input_us_);
    }

    [[gnu::noinline]] void TakeDueInput(std::vector<BackendInput> &out) {
        const auto &input = options_.input;
        while (next_input_ < input.size() && input[next_input_].at_ms * 1000 <= now_) {
            const InputEvent &e = input[next_input_++];
            BackendInput in;
            switch (e.kind) {
            case InputEvent::Kind::MouseMove: in.kind = BackendInput::Kind::MouseMove; break;
            case InputEvent::Kind::ButtonDown: in.kind = BackendInput::Kind::ButtonDown; break;
            case InputEvent::Kind::ButtonUp: in.kind = BackendInput::Kind::ButtonUp; break;
            case InputEvent::Kind::KeyDown: in.kind = BackendInput::Kind::KeyDown; break;
            case InputEvent::Kind::KeyUp: in.kind = BackendInput::Kind::KeyUp; break;
            case InputEvent::Kind::Char: in.kind = BackendInput::Kind::Char; break;
            }
            in.x = e.x, in.y = e.y, in.button = e.button, in.vk = e.vk, in.alt = e.alt;
            out.push_back(in);
        }
        FindNextInput();
    }

    void FindNextInput() {
        next_input_us_ = next_input_ < options_.input.size() ? options_.input[next_input_].at_ms * 1000
                                                             : std::numeric_limits<std::uint64_t>::max();
    }

    void Wait(std::uint64_t until_us, bool timed) override {
        constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t next = timed ? until_us : kNever;
        if (next_input_ < options_.input.size()) next = std::min(next, options_.input[next_input_].at_ms * 1000);
        if (options_.end_ms) next = std::min(next, options_.end_ms * 1000);
        if (audio_) {
            // A sound that ends is something that happens.
            if (std::size_t frames = audio_->FramesToNextEvent()) {
                MixUpTo(now_);
                std::uint64_t at = audio_frames_ + frames;
                next = std::min(next, (at * 1000000 + static_cast<std::uint64_t>(rate_) - 1) / static_cast<std::uint64_t>(rate_));
            }
        }
        if (next == kNever) {
            // Nothing can happen any more: the session is over.
            Finish();
            return;
        }
        Advance(std::max(next, now_ + 1));
    }

    // Every message looked for or dispatched charges a little time: within a quiet stretch the
    // clock only moves.
    void Charge(std::uint64_t us) override {
        const std::uint64_t to = now_ + us;
        if (to < quiet_until_) [[likely]] {
            now_ = to;
            return;
        }
        Advance(to);
    }
    void SleepMs(std::uint32_t ms) override { Advance(now_ + static_cast<std::uint64_t>(ms) * 1000); }
    bool SessionEnded() override { return ended_ || (options_.end_when_set && *options_.end_when_set); }
    bool VirtualClock() const override { return true; }
    void Present() override {}
    std::int64_t CalendarSeconds() override {
        std::int64_t start = options_.start_time_s ? options_.start_time_s : kDefaultStart;
        return start + static_cast<std::int64_t>(now_ / 1000000);
    }

private:
    // Frames due strictly before `to` show the screen as it is now, after every message
    // handled so far.
    // Out of line: the common charge only moves the clock.
    [[gnu::noinline]] void Advance(std::uint64_t to) {
        if (ended_) return;
        if (options_.end_ms && to >= options_.end_ms * 1000) {
            to = options_.end_ms * 1000;
            MixUpTo(to, true);
            CaptureUpTo(to, true);
            now_ = to;
            ended_ = true;
            quiet_until_ = input_quiet_until_ = 0;
            return;
        }
        MixUpTo(to);
        CaptureUpTo(to, false);
        now_ = to;
        FindQuietStretch();
    }

    // The time before which advancing the clock does nothing else: no end, no frame to capture
    // and, while nothing plays, less than the second's worth of silence MixUpTo gathers before
    // mixing. A sound only starts or stops through SyncAudio, which ends the stretch.
    void FindQuietStretch() {
        std::uint64_t until = std::numeric_limits<std::uint64_t>::max();
        if (options_.end_ms) until = std::min(until, options_.end_ms * 1000);
        if (next_capture_ < options_.capture_ms.size())
            until = std::min(until, options_.capture_ms[next_capture_] * 1000 + 1);
        if (audio_) {
            if (audio_->FramesToNextEvent() != 0) {
                until = 0;
            } else {
                // MixUpTo waits while FrameAt(to) < audio_frames_ + rate_.
                const std::uint64_t rate = static_cast<std::uint64_t>(rate_);
                until = std::min(until, ((audio_frames_ + rate) * 1000000 + rate - 1) / rate);
            }
        }
        quiet_until_ = until;
    }

    std::uint64_t FrameAt(std::uint64_t us) const { return us * static_cast<std::uint64_t>(rate_) / 1000000; }

    // While nothing plays, the time that passes is silence and is mixed in one go later: before
    // a voice starts or stops (SyncAudio), once a second's worth has gathered, and at the end.
    // The mixer sees the same frames and the capture gets the same samples, only in fewer calls.
    void MixUpTo(std::uint64_t us, bool settle = false) {
        if (!audio_) return;
        const std::uint64_t target = FrameAt(us);
        if (target <= audio_frames_) return;
        const bool silent = audio_->FramesToNextEvent() == 0;
        if (!settle && silent && target - audio_frames_ < static_cast<std::uint64_t>(rate_)) return;
        while (audio_frames_ < target) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(target - audio_frames_, 4096));
            mix_.resize(n * static_cast<std::size_t>(channels_));
            audio_->Mix(mix_.data(), n);
            if (wav_.IsOpen()) wav_.Write(mix_.data(), mix_.size());
            audio_frames_ += n;
        }
    }

    // Nothing can change the screen any more: every frame still to come shows it as it is.
    void Finish() {
        quiet_until_ = input_quiet_until_ = 0;
        while (next_capture_ < options_.capture_ms.size()) Capture(options_.capture_ms[next_capture_++]);
        ended_ = true;
    }

    void CaptureUpTo(std::uint64_t to, bool inclusive) {
        const auto &times = options_.capture_ms;
        while (next_capture_ < times.size() &&
               (times[next_capture_] * 1000 < to || (inclusive && times[next_capture_] * 1000 <= to))) {
            Capture(times[next_capture_++]);
        }
    }

    void Capture(std::uint64_t at_ms) {
        FlushGdiBatch();
        const Screen &screen = TheScreen();
        if (options_.capture_sink) {
            options_.capture_sink(at_ms, screen.Pixels(), screen.Width(), screen.Height());
            return;
        }
        if (options_.capture_dir.empty()) return;
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%09llu.png", static_cast<unsigned long long>(at_ms));
        std::string error;
        WritePng(options_.capture_dir + name, screen.Pixels(), screen.Width(), screen.Height(), &error);
    }

    Options options_;
    std::uint64_t now_ = 0;
    std::size_t next_input_ = 0;
    std::uint64_t next_input_us_ = 0;  // when the event at next_input_ is due (max: none left)
    std::size_t next_capture_ = 0;
    bool ended_ = false;
    // Charge only moves the clock before this time (FindQuietStretch); 0: not known.
    std::uint64_t quiet_until_ = 0;
    AudioSource *audio_ = nullptr;
    int rate_ = 44100, channels_ = 2;
    std::uint64_t audio_frames_ = 0;
    std::vector<std::int16_t> mix_;
    audio::WavFile wav_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace vexa::platform
