// Wave output on the headless backend: samples reach the capture, completion comes at the
// virtual time the buffer ends, refused formats open nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "platform/audio/audio_fixture.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Plays buffers through the waveOut calls and checks them by return codes, by the MM_WOM_DONE
// messages logged for a window and by the captured samples. A test opens a device, prepares and
// writes a header, and lets RunUntil advance the clock until the message comes. Header and samples
// belong to the test and must outlive the playing. Capture shuts the platform down, so it comes
// after the device calls, and ticks are turned into frames at 44.1 a millisecond.
class WaveOutTest : public PlatformTest {
protected:
    void SetUp() override {
        capture_ = std::filesystem::temp_directory_path() / ("vexa-wave-" + std::to_string(::getpid()) + ".wav");
        platform::Options options;
        options.audio_capture = capture_.string();
        Start(options);
        hwnd_ = MakeWindow();
    }
    void TearDown() override {
        PlatformTest::TearDown();
        std::filesystem::remove(capture_);
    }
    // Closes the platform so the capture is complete, and reads it.
    std::vector<std::int16_t> Capture() {
        // Ticks a test still needs are taken before this call, as the reset test does.
        platform::Shutdown();
        return ReadWavSamples(capture_.string());
    }
    // Filtered from the log at each call, so a loop that waits on it sees new messages.
    std::vector<Received> Done() {
        std::vector<Received> out;
        for (const Received &r : log())
            if (r.message == MM_WOM_DONE) out.push_back(r);
        return out;
    }

    std::filesystem::path capture_;
    HWND hwnd_ = 0;
};

TEST_F(WaveOutTest, SamplesReachTheCaptureAndDoneArrivesWhenTheBufferEnds) {
    // 0.25 s of a known ramp at the mixer's own format: it must come out unchanged.
    const int frames = 11025;
    std::vector<std::int16_t> samples(frames * 2);
    // The left channel runs from -16000 to 17072 and the right from 0 to -11024, all within 16
    // bits. The very first sample is not zero, which lets the search below find the exact start.
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = static_cast<std::int16_t>(i * 3 - 16000), samples[2 * i + 1] = static_cast<std::int16_t>(-i);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    // Starting at tick 100 and not at once puts silence before the buffer, so its position in the
    // capture can be checked.
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 100; }, 200));
    const DWORD started = GetTickCount();
    HWAVEOUT device = 0;
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd_, 0, CALLBACK_WINDOW));
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    // The length is in bytes: 22050 samples make 44100.
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
    // While the buffer is queued, neither the header nor the device can be let go, and the refused
    // calls must not disturb the playing.
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(device, &header, sizeof header));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(device));

    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return !Done().empty(); }, 2000));
    Received done = Done().front();
    // The message carries the device in wParam and the header's address in lParam.
    EXPECT_EQ(device, static_cast<HWAVEOUT>(done.wParam));
    EXPECT_EQ(reinterpret_cast<LPARAM>(&header), done.lParam);
    EXPECT_NEAR(static_cast<double>(done.tick - started), 250.0, 2.0) << "done at " << done.tick;
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    // The header is unprepared while its device is still open, so the close comes last.
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));

    std::vector<std::int16_t> out = Capture();
    // The buffer starts at the frame of the virtual time it was written.
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    // The added 1 turns the comparison into at most, so a buffer that ends exactly with the
    // capture passes, and out[first + i] stays in range.
    ASSERT_LT(first + samples.size(), out.size() + 1);
    // Halving the sample index gives the frame: tick 100 is frame 4410. The tolerance is one
    // millisecond.
    EXPECT_NEAR(static_cast<double>(first / 2), started * 44.1, 44.1);
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], out[first + i]) << "sample " << i;
    for (std::size_t i = first + samples.size(); i < out.size(); ++i) ASSERT_EQ(0, out[i]);
}

TEST_F(WaveOutTest, OtherFormatsAreConvertedToTheMixersFormat) {
    struct Case {
        WORD channels;
        DWORD rate;
        WORD bits;
    } cases[] = {{1, 22050, 8}, {1, 44100, 16}, {2, 11025, 16}, {4, 48000, 16}, {1, 8000, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.rate << " Hz, " << c.bits << " bits");
        // Without this, the done message of the case before would end the wait at once.
        log().clear();
        PCMWAVEFORMAT format = PcmFormat(c.channels, c.rate, c.bits);
        // 0.1 s of a constant loud level.
        const DWORD frames = c.rate / 10;
        std::vector<BYTE> data(frames * format.wf.nBlockAlign);
        // Eight-bit samples are unsigned around 0x80, so 0xC0 lies 64 of 128 above the middle, the
        // same half of full scale as 16384 in 16 bits.
        for (DWORD i = 0; i < frames * c.channels; ++i) {
            if (c.bits == 8)
                data[i] = 0xC0;
            else
                reinterpret_cast<std::int16_t *>(data.data())[i] = 16384;
        }
        HWAVEOUT device = 0;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd_,
                                                0, CALLBACK_WINDOW));
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(data.data());
        header.dwBufferLength = static_cast<DWORD>(data.size());
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
        const DWORD started = GetTickCount();
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
        ASSERT_TRUE(RunUntil(
            hwnd_, [&] { return !Done().empty(); }, started + 1000));
        // The length follows from the buffer's own rate: a tenth of a second in each case,
        // whatever the mixer's rate.
        EXPECT_NEAR(static_cast<double>(Done().front().tick - started), 100.0, 3.0);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
    }
    std::vector<std::int16_t> out = Capture();
    // Every level was a half of full scale: after conversion the loud samples sit near 16384.
    std::size_t loud = 0;
    // The upper bound catches a conversion that adds channels up instead of keeping their level,
    // as four channels might.
    for (std::int16_t s : out)
        if (s > 12000) {
            ++loud;
            ASSERT_LT(s, 20000);
        }
    // Five cases of 4410 frames in two channels are 44100 samples, and 90 per cent of them, 39690,
    // must be loud. Mono heard on one side only would lose 3 * 4410 and fail.
    EXPECT_GT(loud, static_cast<std::size_t>(5 * 4410 * 2 * 0.9));
}

TEST_F(WaveOutTest, RefusedFormatsOpenNothing) {
    struct Case {
        const char *what;
        PCMWAVEFORMAT format;
    };
    std::vector<Case> cases;
    PCMWAVEFORMAT f = PcmFormat(1, 22050, 16);
    f.wf.wFormatTag = 3;
    cases.push_back({"floating point", f});
    cases.push_back({"24 bits", PcmFormat(2, 44100, 24)});
    cases.push_back({"no channels", PcmFormat(0, 44100, 16)});
    cases.push_back({"no rate", PcmFormat(1, 0, 16)});
    f = PcmFormat(2, 44100, 16);
    // Two channels of 16 bits need 4 bytes a frame, so 3 contradicts the other fields.
    f.wf.nBlockAlign = 3;
    cases.push_back({"block alignment", f});
    for (const Case &c : cases) {
        // A value no open gave shows that a refusal leaves the caller's handle untouched.
        HWAVEOUT device = 0xDEAD;
        EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&c.format),
                                                hwnd_, 0, CALLBACK_WINDOW))
            << c.what;
        EXPECT_EQ(0xDEADu, device) << c.what;
    }
    EXPECT_EQ(MMSYSERR_INVALPARAM, waveOutOpen(nullptr, WAVE_MAPPER, nullptr, hwnd_, 0, CALLBACK_WINDOW));
    PCMWAVEFORMAT good = PcmFormat(1, 22050, 8);
    // The format is good here, so the refusal can only be for device 7.
    EXPECT_EQ(MMSYSERR_BADDEVICEID,
              waveOutOpen(nullptr, 7, reinterpret_cast<LPCWAVEFORMATEX>(&good), hwnd_, 0, CALLBACK_WINDOW));
    // A query opens nothing, so it needs neither a place for the handle nor a window.
    EXPECT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(nullptr, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&good), 0, 0, WAVE_FORMAT_QUERY));
}

TEST_F(WaveOutTest, ResetReturnsTheBufferAtOnceAndALateDoneFindsNoDevice) {
    // One second of sound, so a reset at tick 300 finds most of it still unplayed.
    std::vector<std::int16_t> samples(44100 * 2, 1000);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    HWAVEOUT device = 0;
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd_, 0, CALLBACK_WINDOW));
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 300; }, 400));
    EXPECT_TRUE(Done().empty());
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutReset(device));
    // The flag is set when the reset returns, though the message is still waiting in the queue;
    // that is why the header can be unprepared straight away.
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
    // The done message the reset posted arrives after the device is gone.
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return !Done().empty(); }, 2000));
    // The handle in the late message must be refused, not taken for a device that is still open.
    EXPECT_EQ(MMSYSERR_INVALHANDLE,
              waveOutUnprepareHeader(static_cast<HWAVEOUT>(Done().front().wParam), &header, sizeof header));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(device));
    // Nothing more plays: the capture falls silent from the reset on.
    const DWORD reset_at = GetTickCount();
    std::vector<std::int16_t> out = Capture();
    std::size_t loud_end = 0;
    // Ends at the index of the last sample that is not zero.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i]) loud_end = i;
    // With the reset at tick 300, sound must end by frame 13230. The lower bound, frame 11025 at
    // 250 ms, shows that the buffer did play until then.
    EXPECT_LE(loud_end / 2, static_cast<std::size_t>(reset_at * 44.1));
    EXPECT_GT(loud_end / 2, static_cast<std::size_t>(250 * 44.1));
}

TEST_F(WaveOutTest, BuffersOfOneDevicePlayOneAfterAnother) {
    std::vector<std::int16_t> a(4410 * 2, 100), b(4410 * 2, 200);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    HWAVEOUT device = 0;
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd_, 0, CALLBACK_WINDOW));
    WAVEHDR ha{}, hb{};
    ha.lpData = reinterpret_cast<LPSTR>(a.data()), ha.dwBufferLength = static_cast<DWORD>(a.size() * 2);
    hb.lpData = reinterpret_cast<LPSTR>(b.data()), hb.dwBufferLength = static_cast<DWORD>(b.size() * 2);
    // Both buffers are queued before the clock is run, so the second has to wait for the first.
    for (WAVEHDR *h : {&ha, &hb}) {
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, h, sizeof *h));
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, h, sizeof *h));
    }
    const DWORD started = GetTickCount();
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Done().size() == 2; }, 2000));
    // Each buffer has 4410 frames, or 100 ms, so the second ends at 200; played together, both
    // would end at 100.
    EXPECT_NEAR(static_cast<double>(Done()[0].tick - started), 100.0, 2.0);
    EXPECT_NEAR(static_cast<double>(Done()[1].tick - started), 200.0, 2.0);
    EXPECT_EQ(reinterpret_cast<LPARAM>(&hb), Done()[1].lParam);
}

TEST_F(WaveOutTest, MessageBeepPlaysAShortSoundOfItsType) {
    EXPECT_TRUE(MessageBeep(MB_ICONASTERISK));
    // Runs past the end of the beep so that all of it is in the capture.
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 500; }, 600));
    std::vector<std::int16_t> out = Capture();
    std::size_t loud = 0;
    // Counts samples of either sign, as each comparison adds 0 or 1.
    for (std::int16_t s : out) loud += std::abs(s) > 1000;
    EXPECT_GT(loud, 1000u);
    // At most 26460 loud samples, the number in 0.3 s of both channels, which keeps the beep
    // short.
    EXPECT_LT(loud, static_cast<std::size_t>(44100 * 2 * 0.3));
}

}  // namespace
}  // namespace vexa::testing
