// Sound items in the show, run as users run them: `vexa build`, then `vexa render --audio`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio/audio_fixture.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;

// Makes a tone and a short MIDI file in a scratch directory, builds a saver from a small manifest,
// renders it and checks what the run leaves behind: the trace, the captured audio and the
// messages. Each test has to build before it renders, since the render reads the built file. Tool
// appends to the caller's string, so the tests clear it between the two commands to look at the
// output of the second alone.
int Tool(const std::string &args, std::string *out) {
    std::string command = std::string(VEXA_TOOL_PATH) + " " + args + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 16-bit mono WAV file of `ms` milliseconds of a square wave.
void ToneWav(const fs::path &path, int rate, int ms) {
    std::string data;
    const int frames = rate * ms / 1000;
    for (int i = 0; i < frames; ++i) {
        // The sign flips every 50 frames, so one period is 100 frames, or 220.5 Hz at a rate of
        // 22050. The level of 12000 must stay above the 8000 that the capture check counts as
        // loud.
        std::int16_t s = (i / 50) % 2 ? 12000 : -12000;
        data.append(reinterpret_cast<const char *>(&s), 2);
    }
    std::string h = "RIFF";
    auto le32 = [&](std::uint32_t v) { h.append(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [&](std::uint16_t v) { h.append(reinterpret_cast<const char *>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36. Half a
    // second at 22050 Hz is 11025 frames, 22050 bytes of data, so 22086 is written.
    le32(36 + static_cast<std::uint32_t>(data.size()));
    h += "WAVEfmt ";
    le32(16), le16(1), le16(1), le32(static_cast<std::uint32_t>(rate)), le32(static_cast<std::uint32_t>(rate * 2)),
        le16(2), le16(16);
    h += "data";
    le32(static_cast<std::uint32_t>(data.size()));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(path, std::ios::binary) << h << data;
}

class ShowSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; clearing the
        // directory first removes what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("vexa-show-sound-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ToneWav(dir / "tone.wav", 22050, 500);
        WriteBytes((dir / "tune.mid").string(), SmallMidi({60, 62, 64}, 480));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const char *name) { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(ShowSound, AHeldSoundItemKeepsTheShowAndIsHeardInTheCapture) {
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Sound\"\n\n"
                                     "[[item]]\ntype = \"sound\"\nfile = \"tune.mid\"\n\n"
                                     "[[item]]\ntype = \"sound\"\nfile = \"tone.wav\"\nhold = true\n";
    std::string out;
    ASSERT_EQ(0, Tool("build " + P("m.toml") + " -o " + P("s.scr") + " --content-only", &out)) << out;
    out.clear();
    ASSERT_EQ(0, Tool("render " + P("s.scr") + " --out " + P("frames") + " --fps 1 --seconds 4 --audio " + P("a.wav") +
                          " --trace " + P("t.jsonl") + " --input 3000:key:space",
                      &out))
        << out;
    std::ifstream trace(dir / "t.jsonl");
    std::string line;
    int sound_items = 0, after_hold = 0;
    bool ended = false;
    while (std::getline(trace, line)) {
        if (line.find("\"item\"") != std::string::npos) {
            // This is tested before the count goes up, so the second sound's own line is not taken
            // for one after the hold. A third item, even the first sound coming round again, would
            // be counted.
            if (sound_items == 2) ++after_hold;
            if (line.find("SOND") != std::string::npos) ++sound_items;
        }
        if (line.find("\"end\"") != std::string::npos) ended = true;
    }
    EXPECT_EQ(2, sound_items);
    EXPECT_EQ(0, after_hold) << "the show stays on the held sound";
    EXPECT_TRUE(ended) << "input still ends the saver";

    int channels = 0, rate = 0;
    std::vector<std::int16_t> samples = ReadWavSamples(P("a.wav"), &channels, &rate);
    // The arithmetic below relies on both values: samples are interleaved, so one second is 2 *
    // 44100 of them.
    ASSERT_EQ(2, channels);
    ASSERT_EQ(44100, rate);
    // The capture runs in virtual time until the saver ended, a little after 3 seconds.
    EXPECT_GT(samples.size(), 3u * 44100 * 2);
    // The tone (the sequence before it was stopped at once) is loud for half a second.
    std::size_t loud = 0, first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 8000) ++loud, first = std::min(first, i), last = i;
    // Half a second is 44100 loud samples over both channels, give or take 1764. The distance from
    // first to last must match too, as two separate quarter seconds would pass the count alone.
    EXPECT_NEAR(static_cast<double>(loud) / 2 / 44100, 0.5, 0.02);
    EXPECT_NEAR(static_cast<double>(last - first) / 2 / 44100, 0.5, 0.02);
}

TEST_F(ShowSound, RenderRefusesAnAudioFileItCannotWrite) {
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Sound\"\n\n[[item]]\ntype = \"sound\"\nfile = \"tone.wav\"\n";
    std::string out;
    ASSERT_EQ(0, Tool("build " + P("m.toml") + " -o " + P("s.scr") + " --content-only", &out)) << out;
    out.clear();
    // SetUp makes no directory called "no", so the audio file cannot be created; the message has
    // to name the path.
    EXPECT_NE(0, Tool("render " + P("s.scr") + " --out " + P("x.png") + " --seconds 1 --audio " + P("no/a.wav"), &out));
    EXPECT_NE(std::string::npos, out.find("no/a.wav")) << out;
}

}  // namespace
}  // namespace vexa::testing
