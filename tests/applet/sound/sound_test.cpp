// Sound playback of the system: the player's globals through a wave's and a sequence's life,
// the temporary MIDI file, late completions, failures, and the three script commands.
#include "applet/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "applet/applet.h"
#include "platform/audio/audio_fixture.h"
#include "saverfile/applet_objects.h"
#include "saverfile/records.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Gives each test its own settings and temporary folders, a captured audio output and a window
// that passes its messages to the sound player. The player keeps its state in process globals such
// as APPLETwavehandle and APPLETid, so a test has to end with the sound stopped or the next one
// would start from leftover state.
class SoundTest : public PlatformTest {
protected:
    static LRESULT CALLBACK SoundWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // The player handles the message before it is recorded, so a completion message takes
        // effect on the globals during dispatch. Without this call a sound that ends by itself
        // would never make Idle() true.
        APPLETHandleMessage(hwnd, message, wParam, lParam);
        return RecordingProc(hwnd, message, wParam, lParam);
    }
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process reuse the same folder, which is why TearDown removes it.
        dir_ = std::filesystem::temp_directory_path() / ("vexa-sound-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "tmp");
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        platform::Options options;
        options.audio_capture = (dir_ / "out.wav").string();
        // The environment variables are set before the platform starts, so anything it reads at
        // start-up already points into the test's folder.
        Start(options);
        WNDCLASSA wc{};
        wc.lpfnWndProc = SoundWindowProc;
        wc.lpszClassName = "VexaSoundTest";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, "VexaSoundTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        // The order matters: the applet and the sound are released while the window and the
        // platform still exist, and the folder goes last because the captured audio and the
        // temporary MIDI file live in it.
        if (loaded_) APPLETFreeApplet(&applet_);
        APPLETKillSound(hwnd_);
        PlatformTest::TearDown();
        ::unsetenv("TMPDIR");
        ::unsetenv("VEXA_SOUNDFONT");
        std::filesystem::remove_all(dir_);
    }

    // Copies the bytes into a new movable, zero-filled global block. The caller owns the handle
    // and frees it.
    static HGLOBAL Object(const void *bytes, std::size_t size) {
        HGLOBAL h = GlobalAlloc(GHND, size);
        std::memcpy(GlobalLock(h), bytes, size);
        GlobalUnlock(h);
        return h;
    }
    // A wave object: the 16-byte format record, then `ms` milliseconds of a constant level.
    static HGLOBAL Wave(int ms, PCMWAVEFORMAT format = PcmFormat(2, 44100, 16)) {
        // The default format takes 44100 * 4 = 176400 bytes a second, so 300 ms gives 52920 sample
        // bytes and a block of 52936 with the format record. The fill value covers the record's
        // place too, until the copy below overwrites it.
        std::vector<BYTE> bytes(16 + static_cast<std::size_t>(format.wf.nAvgBytesPerSec) * ms / 1000, 0x40);
        std::memcpy(bytes.data(), &format, 16);
        return Object(bytes.data(), bytes.size());
    }
    // A MIDI object of `notes` quarter notes (half a second each).
    static HGLOBAL Midi(int notes) {
        std::vector<int> keys(notes, 64);
        std::vector<unsigned char> bytes = SmallMidi(keys, 480);
        return Object(bytes.data(), bytes.size());
    }
    // Both globals must be clear, because a wave shows only in the handle and a sequence only in
    // the device id.
    bool Idle() const { return APPLETwavehandle == 0 && APPLETid == APPLETNOSEQUENCE; }
    static bool Exists(const char *path) { return std::filesystem::exists(path); }

    // A script with the sound objects numbered 1, 2, ... in the order given.
    void StartScript(const std::string &text, const std::vector<std::pair<HGLOBAL, DWORD>> &sounds) {
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            APPLETOBJECT o{};
            o.kind = sounds[i].second;
            o.datasize = static_cast<DWORD>(GlobalSize(sounds[i].first));
            // Numbers start at 1, so playsound(1) names the first pair and playsound(0) names
            // nothing.
            o.number = static_cast<LONG>(i + 1);
            o.hdata = sounds[i].first;
            ASSERT_TRUE(AddAppletObject(&hsounds_, &soundcount_, &o));
        }
        // The added byte carries the terminating null into the block.
        program_ = Object(text.c_str(), text.size() + 1);
        BLOCK block{};
        block.hdata = program_;
        ASSERT_TRUE(APPLETInitApplet(&applet_, hwnd_, &block, 0, 0, 0, 0, hsounds_, soundcount_));
        // Set only after a successful load. A failed ASSERT above returns from this method alone,
        // and TearDown then leaves the applet that never loaded untouched.
        loaded_ = true;
    }
    // Runs lines until the script ends; returns its result.
    int RunScript(int maxsteps = 1000) {
        int result = 0;
        // Zero means the script goes on. The loop stops at the first other result, -1 at the
        // script's end or an error code, and a return of 0 means the step limit ran out first.
        for (int i = 0; i < maxsteps && !result; ++i) result = APPLETProcessLine(&applet_, hwnd_);
        return result;
    }
    // Looks the variable up by its key in the applet's own table, without running script code. The
    // name is given without the "@", and -999 means that no record has the key.
    LONG Int(const char *name) {
        const DWORD key = APPLETMakeVariableName(name);
        VALUE *records = static_cast<VALUE *>(GlobalLock(applet_.hvariables));
        LONG out = -999;
        for (LONG i = 0; records && i < applet_.variablecount; ++i)
            if (records[i].name == key) out = APPLETGetIntFromValue(&records[i]);
        GlobalUnlock(applet_.hvariables);
        return out;
    }

    std::filesystem::path dir_;
    HWND hwnd_ = 0;
    APPLET applet_{};
    bool loaded_ = false;
    HGLOBAL program_ = 0, hsounds_ = 0;
    LONG soundcount_ = 0;
};

TEST_F(SoundTest, AWavePlaysUntilItsDoneMessageIsHandled) {
    HGLOBAL wave = Wave(300);
    const DWORD started = GetTickCount();
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, wave, KIND_WAVE));
    EXPECT_NE(0u, APPLETwavehandle);
    EXPECT_NE(wave, APPLETwavehandle) << "plays a private copy";
    EXPECT_NE(0u, APPLETwaveheader);
    EXPECT_NE(0u, APPLEThwaveout);
    // The samples are not a separate block: they start right behind the 16-byte format record in
    // the player's copy.
    EXPECT_EQ(APPLETwavepointer, reinterpret_cast<LPSTR>(APPLETwaveformat) + 16);
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Idle(); }, started + 2000));
    EXPECT_NEAR(static_cast<double>(GetTickCount() - started), 300.0, 5.0);
    EXPECT_EQ(0u, APPLEThwaveout);
    EXPECT_EQ(0u, APPLETwaveheader);
    // The caller's object is untouched and still its own.
    EXPECT_EQ(GlobalSize(wave), 16 + 44100u * 4 * 300 / 1000);
    GlobalFree(wave);
}

TEST_F(SoundTest, AMidiSequenceHasItsPrivateTemporaryFileWhileItPlays) {
    HGLOBAL midi = Midi(2);
    const DWORD started = GetTickCount();
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, midi, KIND_MIDI));
    ASSERT_NE(APPLETNOSEQUENCE, APPLETid);
    // Copied, because the global is emptied when the sequence ends and the path is still needed to
    // check that the file is gone.
    const std::string path = APPLETtemppath;
    ASSERT_FALSE(path.empty());
    // A find result of 0 means that the path begins with the test's temporary folder.
    EXPECT_EQ(0u, path.find((dir_ / "tmp").string()));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // Only the owner may read or write the file. The mask drops the file type bits that st_mode
    // also holds.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(static_cast<off_t>(GlobalSize(midi)), st.st_size);
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Idle(); }, started + 4000));
    // Two quarter notes of half a second make 1000 ms. The margin is wider than the 5 ms allowed
    // for a wave.
    EXPECT_NEAR(static_cast<double>(GetTickCount() - started), 1000.0, 80.0);
    EXPECT_FALSE(Exists(path.c_str()));
    EXPECT_EQ(0, APPLETtemppath[0]);
    GlobalFree(midi);
}

TEST_F(SoundTest, StartingASoundStopsTheLastAndLateNotificationsLeaveTheNewOne) {
    HGLOBAL midi = Midi(4), wave = Wave(2000);
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, wave, KIND_WAVE));
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, midi, KIND_MIDI));
    const MCIDEVICEID first = APPLETid;
    const std::string first_path = APPLETtemppath;
    // The same object is started again, so only the device id can tell the two runs apart.
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, midi, KIND_MIDI));
    const MCIDEVICEID second = APPLETid;
    // MM_MCINOTIFY carries the device id, so a late message of the first sequence can be told from
    // one of the second only if the ids differ.
    EXPECT_NE(first, second);
    const std::string second_path = APPLETtemppath;
    // The first file is gone (its name may have been handed out again for the second).
    EXPECT_TRUE(first_path == second_path || !Exists(first_path.c_str()));
    EXPECT_EQ(0u, APPLETwavehandle);
    // The wave's done message and the stopped sequence's notifications arrive now.
    ASSERT_TRUE(RunUntil(
        hwnd_, [] { return GetTickCount() >= 300; }, 400));
    // These two checks prove that the late messages really arrived; otherwise the unchanged state
    // below would show nothing.
    EXPECT_FALSE(Messages(MM_MCINOTIFY).empty());
    EXPECT_FALSE(Messages(MM_WOM_DONE).empty());
    EXPECT_EQ(second, APPLETid);
    EXPECT_STREQ(second_path.c_str(), APPLETtemppath);
    EXPECT_TRUE(Exists(second_path.c_str()));
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Idle(); }, 4000));
    EXPECT_FALSE(Exists(second_path.c_str()));
    GlobalFree(midi);
    GlobalFree(wave);
}

TEST_F(SoundTest, AFormatTheDeviceRefusesYieldsZeroAndKeepsNothing) {
    HGLOBAL playing = Wave(1000);
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, playing, KIND_WAVE));
    PCMWAVEFORMAT bad = PcmFormat(2, 44100, 24);
    HGLOBAL wave = Wave(100, bad);
    // The wave that was playing is stopped even though the new one cannot start, so a failure
    // leaves silence and not the old sound.
    EXPECT_EQ(0, APPLETPlaySound(hwnd_, wave, KIND_WAVE));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(0u, APPLETwaveheader);
    EXPECT_EQ(0u, APPLEThwaveout);
    // Too small to hold a format record at all.
    HGLOBAL tiny = Object("wave", 4);
    EXPECT_EQ(0, APPLETPlaySound(hwnd_, tiny, KIND_WAVE));
    EXPECT_TRUE(Idle());
    for (HGLOBAL h : {playing, wave, tiny}) GlobalFree(h);
}

TEST_F(SoundTest, AnotherKindStopsTheSoundAndStartsNothing) {
    HGLOBAL wave = Wave(1000);
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, wave, KIND_WAVE));
    // The result is 1 although nothing starts: 0 is kept for a wave or sequence that failed to
    // start.
    EXPECT_EQ(1, APPLETPlaySound(hwnd_, wave, KIND_PICT));
    EXPECT_TRUE(Idle());
    // Stopping when nothing plays is a success too.
    EXPECT_EQ(1, APPLETKillSound(hwnd_));
    EXPECT_TRUE(Idle());
    GlobalFree(wave);
}

TEST_F(SoundTest, WithoutASoundfontAMidiSoundCannotStartAndLeavesNoFile) {
    ::setenv("VEXA_SOUNDFONT", (dir_ / "none.sf2").c_str(), 1);
    HGLOBAL midi = Midi(1);
    EXPECT_EQ(0, APPLETPlaySound(hwnd_, midi, KIND_MIDI));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(0, APPLETtemppath[0]);
    // The whole folder is checked, since the emptied path no longer tells which file to look for.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
    GlobalFree(midi);
}

TEST_F(SoundTest, WithoutATemporaryNameTheSequenceIsWrittenInTheCurrentFolder) {
    ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    const auto previous = std::filesystem::current_path();
    // The fallback name is relative, so the process moves into the test's folder to keep the file
    // there. The current folder belongs to the whole process and is put back at the end.
    std::filesystem::current_path(dir_);
    HGLOBAL midi = Midi(1);
    ASSERT_EQ(1, APPLETPlaySound(hwnd_, midi, KIND_MIDI));
    EXPECT_STREQ("TEMP$$$.$$$", APPLETtemppath);
    EXPECT_TRUE(Exists((dir_ / "TEMP$$$.$$$").c_str()));
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Idle(); }, 3000));
    EXPECT_FALSE(Exists((dir_ / "TEMP$$$.$$$").c_str()));
    std::filesystem::current_path(previous);
    GlobalFree(midi);
}

TEST_F(SoundTest, WriteObjectLeavesNoFileWhenItFails) {
    HGLOBAL object = Object("MThd", 4);
    const std::string good = (dir_ / "a.mid").string();
    EXPECT_EQ(1, WriteObject(hwnd_, good.c_str(), object));
    EXPECT_EQ(4u, std::filesystem::file_size(good));
    // The parent folder "no" does not exist, so the file cannot be created. The next call has a
    // valid path but a null object, and must not leave an empty file behind.
    EXPECT_EQ(0, WriteObject(hwnd_, (dir_ / "no" / "b.mid").c_str(), object));
    EXPECT_EQ(0, WriteObject(hwnd_, (dir_ / "c.mid").c_str(), 0));
    EXPECT_FALSE(Exists((dir_ / "c.mid").c_str()));
    GlobalFree(object);
}

TEST_F(SoundTest, ScriptCommandsPlayStopAndAskAboutSounds) {
    // By position these become object 1, a wave, object 2, a sequence, and object 3, wave data
    // under a kind the player does not know.
    HGLOBAL wave = Wave(200), midi = Midi(2), other = Wave(10);
    StartScript(
        "declareint(@a)\ndeclareint(@b)\ndeclareint(@c)\ndeclareint(@d)\ndeclareint(@e)\n"
        "@a=playsound(2)\n@b=issoundplaying()\n@c=playsound(1)\n@d=killsound()\n@e=issoundplaying()\n"
        "declareint(@f)\n@f=killsound()\ndeclareint(@g)\n@g=playsound(3)\n",
        {{wave, KIND_WAVE}, {midi, KIND_MIDI}, {other, 0x12345678}});
    // In the script the wave replaces the running sequence, killsound() ends it, and the second
    // killsound() finds nothing to stop yet still yields 1.
    EXPECT_EQ(-1, RunScript()) << "the script runs to its end";
    EXPECT_EQ(0, applet_.error);
    EXPECT_EQ(1, Int("a"));
    EXPECT_EQ(1, Int("b"));
    EXPECT_EQ(1, Int("c"));
    EXPECT_EQ(1, Int("d"));
    EXPECT_EQ(0, Int("e"));
    EXPECT_EQ(1, Int("f"));
    EXPECT_EQ(1, Int("g")) << "a kind that is neither wave nor midi plays nothing and yields 1";
    for (HGLOBAL h : {wave, midi, other}) GlobalFree(h);
}

TEST_F(SoundTest, IsSoundPlayingReadsTheStateTheCompletionLeft) {
    HGLOBAL wave = Wave(100);
    StartScript("declareint(@a)\n@a=playsound(1)\ndeclareint(@b)\n@b=issoundplaying()\n", {{wave, KIND_WAVE}});
    ASSERT_EQ(-1, RunScript());
    EXPECT_EQ(1, Int("b"));
    // Past the wave's end, but before its done message is handled, it still counts as playing.
    Sleep(500);
    EXPECT_FALSE(Idle());
    ASSERT_TRUE(RunUntil(
        hwnd_, [&] { return Idle(); }, 2000));
    GlobalFree(wave);
}

TEST_F(SoundTest, ScriptCommandFailures) {
    HGLOBAL wave = Wave(1000);
    struct Case {
        const char *line;
        int error;
        bool still_playing;
    } cases[] = {
        {"playsound(0)", APPLETERR_NOOBJECT, true},           {"playsound(2)", APPLETERR_NOOBJECT, true},
        {"playsound(-1)", APPLETERR_NOOBJECT, true},          {"killsound(1)", APPLETERR_ARGUMENTCOUNT, true},
        {"issoundplaying(1)", APPLETERR_ARGUMENTCOUNT, true}, {"playsound()", APPLETERR_ARGUMENTCOUNT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The sound is started outside the script, so still_playing shows whether the failing
        // command left it alone.
        ASSERT_EQ(1, APPLETPlaySound(hwnd_, wave, KIND_WAVE));
        if (loaded_) APPLETFreeApplet(&applet_), loaded_ = false;
        if (program_) GlobalFree(program_), program_ = 0;
        // The count is reset with the table. Otherwise objects would pile up from case to case,
        // and playsound(2) would find one instead of failing.
        if (hsounds_) GlobalFree(hsounds_), hsounds_ = 0, soundcount_ = 0;
        StartScript(std::string(c.line) + "\n", {{wave, KIND_WAVE}});
        EXPECT_EQ(c.error, RunScript());
        EXPECT_EQ(c.error, applet_.error);
        EXPECT_EQ(c.still_playing, !Idle());
    }
    GlobalFree(wave);
}

}  // namespace
}  // namespace vexa::testing
