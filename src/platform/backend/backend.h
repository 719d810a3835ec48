// The one interface behind which the backends sit. The platform asks its backend for the
// clock, for input and for waiting; it hands it the screen to present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace vexa::platform {

// Input as a backend reports it, in screen coordinates of the virtual screen.
struct BackendInput {
    enum class Kind { MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Char, Activate, Deactivate, Close, Resize };
    Kind kind = Kind::MouseMove;
    int x = 0, y = 0;  // MouseMove: position; Resize: new screen size
    int button = 0;
    unsigned vk = 0;  // KeyDown/KeyUp: virtual key; Char: character
    bool alt = false;
};

// What the backend's audio output plays: the platform's mixer.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `frames` interleaved frames of the format the output was opened with.
    virtual void Mix(std::int16_t *out, std::size_t frames) = 0;
    // Frames until something ends (a completion becomes due); 0 when nothing plays.
    virtual std::size_t FramesToNextEvent() = 0;
    // On the main thread, from PollInput: the completions of ended sounds are delivered.
    virtual void DeliverCompletions() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Sizes the screen (TheScreen().Resize) and opens what the backend shows it on.
    virtual bool Start(const Options &options, std::string *error) = 0;
    virtual void Stop() = 0;
    // The platform's clock, in microseconds since Start.
    virtual std::uint64_t NowUs() = 0;
    // Moves input that has arrived by now into `out`.
    virtual void PollInput(std::vector<BackendInput> &out) = 0;
    // Returns when the clock has reached `until_us` (when `timed`) or input may be waiting.
    virtual void Wait(std::uint64_t until_us, bool timed) = 0;
    // The time one dispatched message (or one look at an empty queue) costs the clock.
    virtual void Charge(std::uint64_t us) = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    // True once the session is over: the end time was reached or nothing can happen any more.
    virtual bool SessionEnded() = 0;
    // Shows the screen if it changed.
    virtual void Present() = 0;
    virtual void SetCursorVisible(bool visible) {}
    // Where the pointer already is when the platform starts, in screen coordinates; false when
    // the backend has no pointer of its own (the headless one starts at 0, 0).
    virtual bool PointerPosition(int *x, int *y) { return false; }
    virtual void SetScreenSaverRunning(bool running) {}
    // The wall-clock calendar time in seconds (the headless clock starts at a fixed date).
    virtual std::int64_t CalendarSeconds() = 0;
    // A virtual clock keeps its local time in UTC, so a run repeats on any machine.
    virtual bool VirtualClock() const { return false; }
    // No input arrives before this NowUs() time, so a look for input needs no PollInput until
    // then; 0: poll at every look. Only a backend that alone decides when its input and sound
    // completions arrive sets it.
    std::uint64_t InputQuietUntil() const { return input_quiet_until_; }

    // Audio output of signed 16-bit frames at `rate` with `channels`, pulled from `source`.
    // False with a reason when there is no device.
    virtual bool OpenAudio(int rate, int channels, AudioSource *source, std::string *error) {
        if (error) *error = "this backend has no audio output";
        return false;
    }
    virtual void CloseAudio() {}
    // Brings the output up to the present before the mixer changes its voices (a virtual
    // clock mixes the time that has passed).
    virtual void SyncAudio() {}
    // From the audio thread: a voice has ended, the message loop should look.
    virtual void WakeForAudio() {}

protected:
    std::uint64_t input_quiet_until_ = 0;
};

std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeSdlBackend();
// The running backend; before Initialize, a headless one of default options is started.
extern Backend *running_backend;
[[gnu::noinline]] Backend &StartDefaultBackend();
inline Backend &TheBackend() {
    if (running_backend) [[likely]]
        return *running_backend;
    return StartDefaultBackend();
}

}  // namespace vexa::platform
