// SDL's real audio path: the mixer pulled by SDL's device thread (its disk driver writes what
// the device played to a file), completion reaching the window on the main thread; and a
// machine without an audio device, where every open fails cleanly and the notice comes once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/audio/audio_fixture.h"
#include "platform/audio/mixer.h"
#include "support/leak_check.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Each test sets SDL_AUDIODRIVER itself and then calls StartSdl, because SDL reads these variables
// when it starts. For the same reason SetUp only prepares the environment and starts nothing.
class SdlAudioTest : public PlatformTest {
protected:
    void SetUp() override {
        IgnoreLeaksFromHere();  // SDL's drivers keep caches until the process ends
        // The process id keeps test processes running at the same time from writing to one file.
        file_ = std::filesystem::temp_directory_path() / ("vexa-sdl-audio-" + std::to_string(::getpid()) + ".raw");
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "1", 1);  // the disk device need not keep real time
    }
    // The base class goes first, so that the platform is down before its output file is removed.
    // The variables belong to the whole process and would otherwise reach later tests. Removing a
    // file that was never written is no error, as in the test without a device.
    void TearDown() override {
        PlatformTest::TearDown();
        for (const char *name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"})
            ::unsetenv(name);
        std::filesystem::remove(file_);
        CheckLeaksAgain();
    }
    void StartSdl() {
        platform::Options options;
        options.backend = platform::BackendKind::Sdl;
        options.window_mode = platform::WindowMode::Windowed;
        options.screen_width = 64;
        options.screen_height = 48;
        Start(options);
    }
    std::filesystem::path file_;
};

TEST_F(SdlAudioTest, TheDeviceThreadPlaysTheWaveAndDoneReachesTheWindow) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    StartSdl();
    ASSERT_TRUE(platform::audio::TheMixer().Available()) << platform::audio::TheMixer().Unavailable();
    HWND hwnd = MakeWindow();
    // A recognisable pattern: 0.2 s of a ramp that never repeats a value.
    std::vector<std::int16_t> samples(8820 * 2);
    // The values run from 1000 to 18639, which fits 16 bits, and none is 0. The first 1000 in the
    // output is therefore the start of the wave and not silence.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(1000 + i);
    PCMWAVEFORMAT format = PcmFormat(2, 44100, 16);
    HWAVEOUT device = 0;
    // PCMWAVEFORMAT lacks the cbSize field at the end of WAVEFORMATEX; the cast works because that
    // field is ignored for PCM.
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd, 0, CALLBACK_WINDOW));
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
    const DWORD started = GetTickCount();
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
    // The limit is a reading of the clock, not a duration, hence the start time plus 5000. The
    // header and samples belong to the device until MM_WOM_DONE arrives, so unpreparing and
    // closing have to wait for it.
    bool done = RunUntil(
        hwnd, [] { return !Messages(MM_WOM_DONE).empty(); }, started + 5000);
    ASSERT_TRUE(done) << "no MM_WOM_DONE within 5 s of real time";
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
    // Shutting down ends the output, so the file is complete before it is read.
    platform::Shutdown();

    std::ifstream in(file_, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *played = reinterpret_cast<const std::int16_t *>(raw.data());
    const std::size_t count = raw.size() / 2;
    std::size_t at = 0;
    while (at < count && played[at] != samples[0]) ++at;
    // If 1000 was never found, at equals count and this fails too. It also keeps the loop below
    // from reading past the end.
    ASSERT_LE(at + samples.size(), count) << "the wave is not in what the device played";
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], played[at + i]) << "sample " << i;
}

TEST_F(SdlAudioTest, WithoutADeviceEveryOpenFailsAndTheNoticeComesOnce) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    StartSdl();
    int notices = 0;
    std::string why;
    // The callback refers to locals of this test, so it is taken out again at the end, before they
    // go. The checks up to there are EXPECTs, which do not return early and skip that.
    platform::audio::SetNoSoundNotice([&](const std::string &text) { ++notices, why = text; });
    HWND hwnd = MakeWindow();
    PCMWAVEFORMAT format = PcmFormat(1, 22050, 8);
    HWAVEOUT device = 0;
    // The format itself is ordinary PCM, so the error must name the missing driver and not the
    // format.
    EXPECT_EQ(MMSYSERR_NODRIVER,
              waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd, 0, CALLBACK_WINDOW));
    EXPECT_EQ(0u, waveOutGetNumDevs());
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = "/nonexistent.mid";
    EXPECT_NE(0u, mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)));
    EXPECT_FALSE(MessageBeep(MB_OK));
    // The wave, the sequencer and the beep have each failed by now, but only one notice may have
    // come.
    EXPECT_EQ(1, notices);
    EXPECT_NE(std::string::npos, why.find("audio")) << why;
    platform::audio::SetNoSoundNotice(nullptr);
}

}  // namespace
}  // namespace vexa::testing
