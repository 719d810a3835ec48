// Wave output: one device a program opens through the wave mapper. Each written buffer is
// converted to the mixer's format by SDL's audio stream and plays as a voice; buffers of one
// device play one after another. Completion comes to the callback window as MM_WOM_DONE.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/audio/mixer.h"
#include "platform/audio/pcm_voice.h"
#include "platform/runtime.h"
#include "platform/handles.h"
#include "platform/win32.h"

namespace vexa::platform::audio {
namespace {

// Ties a caller's header to the voice that plays it. The header stays the caller's memory and must
// live until the buffer is released.
struct Queued {
    LPWAVEHDR header;
    VoiceId voice;
};

// State of one open handle. The format is fixed at open; the queue holds buffers written and not
// yet released, in the order of writing.
struct WaveDevice {
    HWND hwnd = 0;
    PCMWAVEFORMAT format{};
    std::vector<Queued> queue;
    std::uint64_t ends_at = 0;  // mixer frame at which the last queued buffer ends
};

HandleTable<WaveDevice> &Devices() {
    static HandleTable<WaveDevice> devices{HandleKind::WaveOut};
    return devices;
}

// PCM of 8 bits is unsigned, of 16 bits signed and little-endian; any width but 8 is taken as 16,
// so callers check the width first.
SDL_AudioFormat SdlFormat(WORD bits) { return bits == 8 ? AUDIO_U8 : AUDIO_S16LSB; }

bool FormatAccepted(const WAVEFORMATEX &f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nChannels < 1 || f.nChannels > 8) return false;
    if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 384000) return false;
    // Convert divides by the block size and the rate, so both must be sound before a device
    // exists. Stereo at 16 bits needs 2 * 16 / 8 = 4.
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    // A trial stream shows whether SDL can convert this format at all; it is freed at once, and
    // Convert makes its own for each buffer.
    SDL_AudioStream *stream = SDL_NewAudioStream(SdlFormat(f.wBitsPerSample), static_cast<Uint8>(f.nChannels),
                                                 static_cast<int>(f.nSamplesPerSec), AUDIO_S16SYS, kChannels, kRate);
    if (!stream) return false;
    SDL_FreeAudioStream(stream);
    return true;
}

// The buffer's samples in the mixer's format.
bool Convert(const PCMWAVEFORMAT &f, const BYTE *data, std::size_t bytes, std::vector<std::int16_t> *out) {
    SDL_AudioStream *stream = SDL_NewAudioStream(SdlFormat(f.wBitsPerSample), static_cast<Uint8>(f.wf.nChannels),
                                                 static_cast<int>(f.wf.nSamplesPerSec), AUDIO_S16SYS, kChannels, kRate);
    if (!stream) return false;
    // A partial frame at the end is dropped: with 4-byte frames, 1003 bytes become 1000, or 250
    // frames.
    bytes -= bytes % f.wf.nBlockAlign;
    const std::size_t in_frames = bytes / f.wf.nBlockAlign;
    // Length after resampling, rounded to the nearest frame by adding half the source rate before
    // the division. The product is taken in 64 bits so that a long buffer does not overflow it.
    const std::size_t expected = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(in_frames) * kRate + f.wf.nSamplesPerSec / 2) / f.wf.nSamplesPerSec);
    // The resampler keeps the last part of its input back even when flushed: silence after
    // the samples pushes them all out, and the result is cut to the converted length.
    std::vector<BYTE> silence(static_cast<std::size_t>(f.wf.nBlockAlign) * (f.wf.nSamplesPerSec / 10 + 4096),
                              f.wBitsPerSample == 8 ? 0x80 : 0);
    // An empty buffer skips both puts and comes out as no samples, which still counts as success.
    bool ok = bytes == 0 || SDL_AudioStreamPut(stream, data, static_cast<int>(bytes)) == 0;
    ok = ok && (bytes == 0 || SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size())) == 0);
    ok = ok && SDL_AudioStreamFlush(stream) == 0;
    // The stream hands out what it has converted in parts; take until it is empty.
    std::size_t have = 0;
    while (ok) {
        int available = SDL_AudioStreamAvailable(stream);
        if (available <= 0) break;
        // Available counts bytes while the vector counts samples; the extra element makes room for
        // an odd byte lost in the division.
        out->resize(have + static_cast<std::size_t>(available) / sizeof(std::int16_t) + 1);
        int got = SDL_AudioStreamGet(stream, out->data() + have, available);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        have += static_cast<std::size_t>(got) / sizeof(std::int16_t);
    }
    // Cuts off the converted silence, or pads with zeros if the stream gave too little, so that
    // the frame count waveOutWrite adds to ends_at is exact.
    out->resize(expected * kChannels, 0);
    SDL_FreeAudioStream(stream);
    return ok;
}

void Post(HWND hwnd, UINT message, HWAVEOUT device, LPARAM lParam) {
    if (hwnd) PostMessageA(hwnd, message, static_cast<WPARAM>(device), lParam);
}

// A buffer has left the device: it is done, and the window hears of it.
void Release(HWAVEOUT handle, WaveDevice &device, LPWAVEHDR header) {
    // The flags change and the entry leaves the queue before the message is posted, so a window
    // that handles it can write the same header again or close the device.
    header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
    auto &q = device.queue;
    q.erase(std::remove_if(q.begin(), q.end(), [header](const Queued &e) { return e.header == header; }), q.end());
    Post(device.hwnd, MM_WOM_DONE, handle, reinterpret_cast<LPARAM>(header));
    if (Observer *observer = CurrentObserver()) observer->SoundEvent("end", "wave");
}

}  // namespace

// Drops every device without posting completions or touching the headers' flags, unlike
// waveOutReset. The voices are stopped before the device that lists them is removed.
void ResetWaveOut() {
    for (HANDLE h : Devices().Handles()) {
        if (WaveDevice *d = Devices().Get(h))
            for (const Queued &q : d->queue) TheMixer().Stop(q.voice);
        Devices().Remove(h);
    }
}

}  // namespace vexa::platform::audio

using namespace vexa::platform::audio;

UINT waveOutGetNumDevs(void) { return TheMixer().Available() ? 1 : 0; }

MMRESULT waveOutOpen(HWAVEOUT *phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen) {
    if (!pwfx) return MMSYSERR_INVALPARAM;
    // There is a single device, reached as number 0 or through the mapper.
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0) return MMSYSERR_BADDEVICEID;
    const DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
    if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (!TheMixer().Available()) {
        NoteNoSound();
        return MMSYSERR_NODRIVER;
    }
    // Only the 16 bytes of the PCM record are read: for PCM the extension count is not used.
    WAVEFORMATEX format{};
    std::memcpy(&format, pwfx, sizeof(PCMWAVEFORMAT));
    if (!FormatAccepted(format)) return WAVERR_BADFORMAT;
    // A query ends here, before phwo is looked at, since a caller that only asks about a format
    // may pass no handle pointer.
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwo) return MMSYSERR_INVALPARAM;
    if (callback == CALLBACK_WINDOW && dwCallback && !IsWindow(static_cast<HWND>(dwCallback)))
        return MMSYSERR_INVALPARAM;
    auto device = std::make_unique<WaveDevice>();
    device->hwnd = callback == CALLBACK_WINDOW ? static_cast<HWND>(dwCallback) : 0;
    std::memcpy(&device->format, pwfx, sizeof(PCMWAVEFORMAT));
    // Kept aside because the device now belongs to the handle table.
    HWND hwnd = device->hwnd;
    HWAVEOUT handle = Devices().Insert(std::move(device));
    if (!handle) return MMSYSERR_NOMEM;
    *phwo = handle;
    Post(hwnd, MM_WOM_OPEN, handle, 0);
    return MMSYSERR_NOERROR;
}

// Preparing only sets the flag that waveOutWrite demands; no memory is locked or copied here.
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (!Devices().Get(hwo)) return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData) return MMSYSERR_INVALPARAM;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (!Devices().Get(hwo)) return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // A queued header is still to be written to by Release, so it can't be given up yet.
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    WaveDevice *device = Devices().Get(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    std::vector<std::int16_t> samples;
    // Conversion comes before any flag is changed: on failure the header is as it was and can be
    // written again.
    if (!Convert(device->format, reinterpret_cast<const BYTE *>(pwh->lpData), pwh->dwBufferLength, &samples))
        return MMSYSERR_NOMEM;
    Mixer &mixer = TheMixer();
    // The mixer must be brought up to the present before FramesMixed is read, or the delay would
    // be counted from a stale frame.
    vexa::platform::TheBackend().SyncAudio();
    std::uint64_t now = mixer.FramesMixed();
    // Silence to put before this buffer so it starts where the last one ends. With ends_at 5000
    // and now 4200 the delay is 800, and 1000 new frames move ends_at to 6000. If the queue is
    // empty or has run past its end, the buffer starts at once; the comparison also keeps the
    // unsigned subtraction from wrapping.
    std::size_t delay = device->ends_at > now && !device->queue.empty() ? device->ends_at - now : 0;
    std::size_t frames = samples.size() / kChannels;
    pwh->dwFlags = (pwh->dwFlags & ~static_cast<DWORD>(WHDR_DONE)) | WHDR_INQUEUE;
    // The completion holds the handle, not the device pointer, and looks it up again, because the
    // device may have been removed by the time the sound ends.
    VoiceId id = mixer.Play(std::make_unique<PcmVoice>(std::move(samples), delay), [hwo, pwh] {
        if (WaveDevice *d = Devices().Get(hwo)) Release(hwo, *d, pwh);
    });
    // No voice means no completion will ever clear the flag, so it is taken back here.
    if (!id) {
        pwh->dwFlags &= ~static_cast<DWORD>(WHDR_INQUEUE);
        return MMSYSERR_NODRIVER;
    }
    device->queue.push_back({pwh, id});
    device->ends_at = now + delay + frames;
    if (vexa::platform::Observer *observer = vexa::platform::CurrentObserver()) observer->SoundEvent("start", "wave");
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    WaveDevice *device = Devices().Get(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Every buffer comes back at once, marked done, each with its message.
    std::vector<Queued> queue = device->queue;
    // Goes through a copy, as Release erases from the device's own queue and would upset the loop.
    for (const Queued &q : queue) {
        TheMixer().Stop(q.voice);
        Release(hwo, *device, q.header);
    }
    // The next write starts at once instead of waiting for the end of sounds that were stopped.
    device->ends_at = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    WaveDevice *device = Devices().Get(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Buffers still queued block the close; a caller that won't wait for them calls waveOutReset
    // first, which empties the queue.
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    // Read before Remove, after which the device must not be touched; the message carries the
    // handle only as a value.
    HWND hwnd = device->hwnd;
    Devices().Remove(hwo);
    Post(hwnd, MM_WOM_CLOSE, hwo, 0);
    return MMSYSERR_NOERROR;
}
