// The headless clock under many small charges (a loop that peeks at an empty queue): each
// look moves the clock by its cost, frames are captured at their times, a sound started after
// a long silence begins in the capture at the frame of its own time, and looks that need not
// poll for input still see timed input and the end of a sound as soon as they are due.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/audio/audio_fixture.h"
#include "platform/user/user_state.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

class HeadlessClockTest : public PlatformTest {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vexa-clock-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        platform::Options options;
        options.audio_capture = (dir_ / "a.wav").string();
        options.capture_dir = dir_.string();
        options.capture_ms = {700, 1200};
        Start(options);
        // Hidden: a shown window waits for its paint, and the queue would never be empty.
        hwnd_ = MakeWindow(0, 0, WS_POPUP);
    }
    void TearDown() override {
        PlatformTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // Peeks at the empty queue until the clock reaches `us`; each look costs 1 us.
    static long PeekUntil(std::uint64_t us) {
        long looks = 0;
        MSG msg;
        while (platform::NowUs() < us) {
            if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
                ADD_FAILURE() << "a message waits: " << msg.message;
                return -1;
            }
            ++looks;
        }
        return looks;
    }

    std::filesystem::path dir_;
    HWND hwnd_ = 0;
};

TEST_F(HeadlessClockTest, SmallChargesMoveTheClockCaptureFramesAndKeepSoundOnTime) {
    const std::uint64_t start = platform::NowUs();
    ASSERT_LT(start, 650000u);
    EXPECT_EQ(PeekUntil(650000), static_cast<long>(650000 - start));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "frame-000000700.png"));
    EXPECT_EQ(PeekUntil(700000), 50000);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "frame-000000700.png")) << "not before the clock passes it";
    EXPECT_EQ(PeekUntil(700001), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "frame-000000700.png")) << "captured once the clock passed it";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "frame-000001200.png"));
    PeekUntil(1500000);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "frame-000001200.png"));

    // 1.5 s of silence gathered in small steps, then 0.1 s of a constant level.
    const int frames = 4410;
    std::vector<std::int16_t> samples(frames * 2, 1000);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    const std::uint64_t started = platform::NowUs();
    HWAVEOUT device = 0;
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd_, 0, CALLBACK_NULL));
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
    PeekUntil(started + 300000);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
    platform::Shutdown();

    const std::vector<std::int16_t> out = ReadWavSamples((dir_ / "a.wav").string());
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    ASSERT_LT(first, out.size());
    EXPECT_EQ(first / 2, started * 44100 / 1000000) << "the sound starts at the frame of its time";
    std::size_t level = first;
    while (level < out.size() && out[level] == 1000) ++level;
    EXPECT_EQ(level - first, samples.size());
}

// Timed input at 400 ms and 401 ms, a sound of 0.1 s started at 500 ms, input at 700 ms.
class HeadlessInputTimingTest : public PlatformTest {
protected:
    void SetUp() override {
        platform::Options options;
        for (const char *text : {"400:mousemove:5,5", "401:mousemove:6,6", "700:mousemove:7,7"}) {
            std::string error;
            ASSERT_TRUE(platform::ParseInputEvent(text, &options.input, &error)) << error;
        }
        Start(options);
    }
};

TEST_F(HeadlessInputTimingTest, InputAndTheEndOfASoundArriveAtTheFirstLookAtTheirTime) {
    HWND hwnd = MakeWindow();
    Pump();
    std::vector<std::pair<UINT, std::uint64_t>> seen;  // message, clock when it was taken
    std::vector<std::int16_t> samples(4410 * 2, 1000);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    HWAVEOUT device = 0;
    WAVEHDR header{};
    std::uint64_t sound_start = 0;
    MSG msg;
    while (platform::NowUs() < 800000) {
        if (!device && platform::NowUs() >= 500000) {
            ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format),
                                                    static_cast<DWORD_PTR>(hwnd), 0, CALLBACK_WINDOW));
            header.lpData = reinterpret_cast<LPSTR>(samples.data());
            header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
            ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
            sound_start = platform::NowUs();
            ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
        }
        if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) continue;
        if (msg.message == WM_MOUSEMOVE || msg.message == MM_WOM_DONE) seen.emplace_back(msg.message, platform::NowUs());
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(static_cast<UINT>(WM_MOUSEMOVE), std::uint64_t{400000}));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<UINT>(WM_MOUSEMOVE), std::uint64_t{401000}));
    EXPECT_EQ(seen[2].first, static_cast<UINT>(MM_WOM_DONE));
    // The voice ends with its last frame; its message comes with the next look.
    EXPECT_GE(seen[2].second, sound_start + 100000);
    EXPECT_LE(seen[2].second, sound_start + 100000 + 50);
    EXPECT_EQ(seen[3], std::make_pair(static_cast<UINT>(WM_MOUSEMOVE), std::uint64_t{700000}));
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
}

}  // namespace
}  // namespace vexa::testing
