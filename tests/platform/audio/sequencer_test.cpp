// The MCI sequencer on the headless backend: a MIDI file plays for its length, audibly, and
// its notification comes; stop and close abort the play notification; failures open nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/audio/audio_fixture.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Plays MIDI files through mciSendCommandA and judges the result by the return codes, the
// MM_MCINOTIFY messages logged for a window and the sound in a capture file. SetUp starts the
// platform with that capture and writes a short tune, which Open and Play then use while RunUntil
// moves the clock on. A tick also gives a place in the capture, 44.1 frames a millisecond, so a
// test notes the tick before it plays. The capture is read only after platform::Shutdown.
class SequencerTest : public PlatformTest {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at once out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("vexa-seq-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // No settings of the user's own reach the test.
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        platform::Options options;
        options.audio_capture = (dir_ / "out.wav").string();
        Start(options);
        hwnd_ = MakeWindow();
        midi_ = (dir_ / "tune.mid").string();
        // Four notes of 480 ticks: two seconds at 120 beats a minute.
        WriteBytes(midi_, SmallMidi({60, 64, 67, 72}, 480));
    }
    void TearDown() override {
        // The base teardown goes first, because the capture it was started with lies in the
        // directory removed below.
        PlatformTest::TearDown();
        ::unsetenv("VEXA_SOUNDFONT");
        std::filesystem::remove_all(dir_);
    }
    // Built afresh from the log at each call, in the order of arrival, so an earlier result does
    // not grow.
    std::vector<Received> Notes() {
        std::vector<Received> out;
        for (const Received &r : log())
            if (r.message == MM_MCINOTIFY) out.push_back(r);
        return out;
    }
    // A null element means the tune from SetUp. The identifier is copied out on failure too; the
    // zeroed structure makes it 0 unless the call filled it in.
    MCIERROR Open(MCIDEVICEID *id, const char *type = "sequencer", const char *element = nullptr) {
        MCI_OPEN_PARMSA open{};
        open.lpstrDeviceType = type;
        open.lpstrElementName = element ? element : midi_.c_str();
        MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
        *id = open.wDeviceID;
        return e;
    }
    // Without MCI_WAIT the end of the play is known only from the notification sent to hwnd_.
    MCIERROR Play(MCIDEVICEID id) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = hwnd_;
        return mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    }

    std::filesystem::path dir_;
    std::string midi_;
    HWND hwnd_ = 0;
};

TEST_F(SequencerTest, ASequencePlaysAudiblyForItsLengthAndNotifies) {
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(&id));
    ASSERT_NE(0u, id);
    const DWORD started = GetTickCount();
    ASSERT_EQ(0u, Play(id));
    // The limit is a tick, not a length, so a notification that never comes fails here after five
    // seconds.
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return !Notes().empty(); }, started + 5000));
    Received note = Notes().front();
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL), note.wParam);
    EXPECT_EQ(static_cast<LPARAM>(id), note.lParam);
    // Four notes of one beat at 120 beats a minute are 4 * 500 = 2000 ms.
    EXPECT_NEAR(static_cast<double>(note.tick - started), 2000.0, 100.0);
    MCI_GENERIC_PARMS close{};
    EXPECT_EQ(0u, mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close)));
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_ID), mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0));

    platform::Shutdown();
    std::vector<std::int16_t> out = ReadWavSamples((dir_ / "out.wav").string());
    // Sound in each half-second of the two seconds, none long after.
    const std::size_t start = static_cast<std::size_t>(started * 44.1) * 2;
    // The samples are interleaved, so a half-second is 22050 * 2 = 44100 of them. With a start at
    // tick 100, part 0 begins at sample 8820 and part 1 at 52920.
    for (int part = 0; part < 4; ++part) {
        double energy = 0;
        for (std::size_t i = start + part * 22050 * 2; i < start + (part + 1) * 22050 * 2 && i < out.size(); ++i)
            energy += std::abs(out[i]);
        // The divisor stays 44100 even if the capture ends early, so missing samples count as
        // silence.
        EXPECT_GT(energy / 44100, 50.0) << "quarter " << part;
    }
}

// Channels that play no note let go of their instruments; the drum channel, playing alone,
// still sounds. And a sequence cut anywhere, which the look for its channels reads too, opens
// and plays or is refused, and nothing reads past it.
TEST_F(SequencerTest, OnlyTheChannelsThatPlaySoundAndCutSequencesAreHarmless) {
    std::vector<unsigned char> drums = SmallMidi({36, 38, 36, 38}, 480);
    // The low four bits of a status byte hold the channel counted from zero, so 0x90 becomes 0x99
    // and 0x80 becomes 0x89.
    for (unsigned char &b : drums)
        if (b == 0x90 || b == 0x80) b |= 0x09;  // the notes on channel 10
    WriteBytes(midi_, drums);
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(&id));
    const DWORD started = GetTickCount();
    ASSERT_EQ(0u, Play(id));
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return !Notes().empty(); }, started + 5000));
    mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
    // Fourteen bytes are the whole MIDI header chunk, so the cuts run from a header with no track
    // to a file that lacks only its last byte.
    for (std::size_t cut = 14; cut < drums.size(); ++cut) {
        WriteBytes(midi_, std::vector<unsigned char>(drums.begin(), drums.begin() + (long)cut));
        MCIDEVICEID part = 0;
        if (Open(&part) != 0) continue;
        Play(part);
        // The predicate is never true, so this simply plays for 20 ms; the result does not matter.
        RunUntil(
            hwnd_, [] { return false; }, GetTickCount() + 20);
        mciSendCommandA(part, MCI_CLOSE, MCI_WAIT, 0);
    }
    platform::Shutdown();
    std::vector<std::int16_t> out = ReadWavSamples((dir_ / "out.wav").string());
    const std::size_t start = static_cast<std::size_t>(started * 44.1) * 2;
    double energy = 0;
    // One second of both channels is summed but divided by the frames alone, so 50 here means an
    // average of 25 a sample. The window lies in the uncut play, before the cut files.
    for (std::size_t i = start; i < start + 44100 * 2 && i < out.size(); ++i) energy += std::abs(out[i]);
    EXPECT_GT(energy / 44100, 50.0) << "the drums are heard";
}

TEST_F(SequencerTest, StopAbortsThePlayNotificationAndIdentifiersAreNotReused) {
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(&id));
    ASSERT_EQ(0u, Play(id));
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 500; }, 600));
    MCI_GENERIC_PARMS stop{};
    stop.dwCallback = hwnd_;
    // The stop asks for a notification of its own, so two are due: the play's abort first, then
    // the stop's success.
    EXPECT_EQ(0u, mciSendCommandA(id, MCI_STOP, MCI_NOTIFY | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop)));
    EXPECT_EQ(0u, mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop)));
    MCIDEVICEID second = 0;
    ASSERT_EQ(0u, Open(&second));
    // The first device is already closed, yet its number must not return, or its late messages
    // would seem to be the second's.
    EXPECT_NE(id, second);
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Notes().size() >= 2; }, 1000));
    ASSERT_EQ(2u, Notes().size());
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_ABORTED), Notes()[0].wParam);
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL), Notes()[1].wParam);
    for (const Received &r : Notes()) EXPECT_EQ(static_cast<LPARAM>(id), r.lParam);
    // Nothing of the stopped sequence comes later.
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 3500; }, 3600));
    // The tune would have ended by itself well before tick 3500, so a leftover notification would
    // show by now.
    EXPECT_EQ(2u, Notes().size());
    mciSendCommandA(second, MCI_CLOSE, MCI_WAIT, 0);
}

TEST_F(SequencerTest, OpenFailuresOpenNothing) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_NAME), Open(&id, "waveaudio"));
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_FILE_NOT_FOUND), Open(&id, "sequencer", (dir_ / "none.mid").c_str()));
    // Long enough for a MIDI header but with another tag, so the refusal is for the content and
    // not for the path.
    WriteBytes((dir_ / "bad.mid").string(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_INVALID_FILE), Open(&id, "sequencer", (dir_ / "bad.mid").c_str()));
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_ID), Play(12345));
    ::setenv("VEXA_SOUNDFONT", (dir_ / "missing.sf2").c_str(), 1);
    EXPECT_EQ(static_cast<MCIERROR>(MCIERR_CANNOT_LOAD_DRIVER), Open(&id));
    ::unsetenv("VEXA_SOUNDFONT");
    // The same tune opens once the variable is gone, so the earlier failures left nothing in the
    // way.
    ASSERT_EQ(0u, Open(&id));
    mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
}

}  // namespace
}  // namespace vexa::testing
