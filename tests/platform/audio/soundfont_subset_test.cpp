// A soundfont cut down to what a sequence reaches sounds exactly as the whole font, sample for
// sample, and costs fewer presets; a file that is not plainly a soundfont gives no subset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/audio/sequence_needs.h"
#include "platform/audio/soundfont_subset.h"

namespace vexa::testing {
namespace {

using platform::audio::Needs;
using platform::audio::PresetChoice;

// Checks the cutting of soundfonts from two sides. For sound, Midi builds a sequence, ReadNeeds
// finds the presets it reaches, MakeSoundfontSubset cuts the font to them, and Render plays both
// fonts through FluidSynth for ExpectSameSound to compare. For refusal, TinyFont writes a minimal
// font in memory, and one field at a time is damaged before the cut is tried. Render receives a
// subset only by its name, so the subset object is kept alive until the rendering is done.
const char kFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A format-0 file of (delta, bytes) events at 480 ticks a quarter.
std::vector<char> Midi(std::initializer_list<std::pair<unsigned, std::vector<unsigned char>>> events) {
    std::vector<unsigned char> track;
    for (const auto &[delta, bytes] : events) {
        unsigned char b[4];
        int n = 0;
        unsigned v = delta;
        // A delta is written seven bits to a byte, highest group first, with the top bit set on
        // all but the last. The groups come out lowest first and are then written backwards: 480
        // gives 0x60 and 0x03, stored as 0x83 0x60. The do loop makes a delta of 0 still one byte,
        // and four bytes limit a delta to 28 bits.
        do b[n++] = static_cast<unsigned char>(v & 0x7F), v >>= 7;
        while (v);
        while (n--) track.push_back(static_cast<unsigned char>(b[n] | (n ? 0x80 : 0)));
        track.insert(track.end(), bytes.begin(), bytes.end());
    }
    // The end-of-track event must be added before the length is taken, as it counts towards it.
    track.insert(track.end(), {0, 0xFF, 0x2F, 0});
    std::vector<char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, static_cast<char>(0xE0), 'M', 'T', 'r', 'k'};
    // MIDI lengths are big-endian, so the highest byte goes first.
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<char>(track.size() >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Sequences in turn through one synthesiser set up as the sequencer's, each three seconds long
// and played with the font named beside it, loaded through the loader's file functions (a
// font other than the one before replaces it, as the sequencer replaces a font part).
std::vector<std::int16_t> Render(const std::vector<std::pair<std::vector<char>, std::string>> &steps) {
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 44100);
    // The player then advances with the samples rendered and not with the wall clock, without
    // which two renderings could not agree sample for sample.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t *synth = new_fluid_synth(settings);
    fluid_sfloader_t *loader = new_fluid_defsfloader(settings);
    // These file functions open both the font's path and a subset's name. The synthesiser owns the
    // loader once it is added, so it is not deleted here.
    platform::audio::UseSoundfontFiles(loader);
    fluid_synth_add_sfloader(synth, loader);
    std::vector<std::int16_t> out;
    std::string loaded;
    int font = FLUID_FAILED;
    for (const auto &[midi, name] : steps) {
        // A step with the same font as the last keeps it loaded; otherwise the old one is unloaded
        // before the new one comes in.
        if (name != loaded) {
            if (font != FLUID_FAILED) fluid_synth_sfunload(synth, font, 1);
            font = fluid_synth_sfload(synth, name.c_str(), 1);
            loaded = name;
        }
        // A failed load ends the rendering early, and the short result then fails the size check
        // in ExpectSameSound.
        if (font == FLUID_FAILED) break;
        // Programs and controllers set by the step before must not colour this one.
        fluid_synth_system_reset(synth);
        fluid_player_t *player = new_fluid_player(synth);
        fluid_player_add_mem(player, midi.data(), midi.size());
        fluid_player_play(player);
        std::vector<std::int16_t> block(2048);
        // 130 blocks of 1024 frames are 133120 frames, about 3.02 s, or 266240 samples a step.
        for (int i = 0; i < 130; ++i) {
            // Left and right go into one block at offsets 0 and 1 with a stride of 2, which
            // interleaves them.
            fluid_synth_write_s16(synth, 1024, block.data(), 0, 2, block.data(), 1, 2);
            out.insert(out.end(), block.begin(), block.end());
        }
        fluid_player_stop(player);
        delete_fluid_player(player);
        // Channel -1 means all channels, so no release tail rings on into the next step.
        fluid_synth_all_sounds_off(synth, -1);
    }
    // The synthesiser was made from the settings, so it goes before them.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

// Whether two renderings are the same, sample for sample, and not silent.
void ExpectSameSound(const std::vector<std::int16_t> &whole, const std::vector<std::int16_t> &part, std::size_t size) {
    // These assertions leave only this helper, not the calling test; equal sizes keep the scan
    // below within both vectors.
    ASSERT_EQ(whole.size(), size);
    ASSERT_EQ(part.size(), whole.size());
    // 266240 samples at full scale add up to about 8.7 thousand million, too much for 32 bits. The
    // sum is needed because two silent renderings would also be equal.
    long long energy = 0;
    for (std::int16_t s : whole) energy += s < 0 ? -s : s;
    EXPECT_GT(energy / static_cast<long long>(whole.size()), 20) << "the sequence is heard";
    std::size_t first = 0;
    while (first < whole.size() && whole[first] == part[first]) ++first;
    EXPECT_EQ(first, whole.size()) << "the first differing sample";
}

TEST(SoundfontSubset, SoundsAsTheWholeFontSampleForSample) {
    if (::access(kFont, R_OK) != 0) GTEST_SKIP() << "no General MIDI soundfont at " << kFont;
    // No sequence sets a tempo, so a quarter lasts MIDI's default half second. The longest, the
    // drums, takes 1200 ticks or 1.25 s, which leaves the rest of the three seconds for the notes
    // to die away.
    const struct {
        const char *what;
        std::vector<char> midi;
    } cases[] = {
        {"three programs over several octaves",
         Midi({{0, {0xC0, 0}}, {0, {0xC1, 33}}, {0, {0xC2, 48}}, {0, {0x90, 60, 100}}, {0, {0x91, 36, 90}},
               {0, {0x92, 64, 70}}, {480, {0x80, 60, 0}}, {0, {0x90, 84, 100}}, {0, {0x91, 43, 90}},
               {480, {0x80, 84, 0}}, {0, {0x81, 36, 0}}, {0, {0x81, 43, 0}}, {0, {0x82, 64, 0}}})},
        {"drums and the first instrument of a channel",
         Midi({{0, {0x99, 36, 100}}, {0, {0x90, 72, 100}}, {240, {0x99, 38, 100}}, {240, {0xC9, 25}},
               {0, {0x99, 42, 100}}, {240, {0x99, 46, 90}}, {480, {0x80, 72, 0}}})},
        {"a bank selected, and a program missing from it",
         Midi({{0, {0xB0, 0, 8}}, {0, {0xC0, 4}}, {0, {0x90, 62, 100}}, {0, {0xB1, 0, 5}}, {0, {0xC1, 50}},
               {0, {0x91, 55, 100}}, {960, {0x80, 62, 0}}, {0, {0x81, 55, 0}}})},
        {"a system-exclusive message",
         Midi({{0, {0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7}}, {0, {0xC3, 25}}, {0, {0x93, 50, 100}}, {960, {0x83, 50, 0}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Needs needs = platform::audio::ReadNeeds(c.midi);
        ASSERT_FALSE(needs.whole_font);
        auto subset = platform::audio::MakeSoundfontSubset(kFont, needs.presets);
        ASSERT_TRUE(subset);
        EXPECT_LT(platform::audio::SoundfontSubsetPresets(*subset), 10);
        ExpectSameSound(Render({{c.midi, kFont}}), Render({{c.midi, platform::audio::SoundfontSubsetName(*subset)}}),
                        130u * 2048);
    }
    // A second sequence that reaches more replaces the part with a larger one (the first's
    // presets and its own) in the same synthesiser, which then goes on as with the whole font.
    const std::vector<char> &first = cases[0].midi, &second = cases[1].midi;
    platform::audio::PresetChoice both = platform::audio::ReadNeeds(first).presets;
    both |= platform::audio::ReadNeeds(second).presets;
    // Both parts stay alive until the last rendering, since the synthesiser goes from one to the
    // other by name.
    auto part = platform::audio::MakeSoundfontSubset(kFont, platform::audio::ReadNeeds(first).presets);
    auto larger = platform::audio::MakeSoundfontSubset(kFont, both);
    ASSERT_TRUE(part && larger);
    ExpectSameSound(Render({{first, kFont}, {second, kFont}}),
                    Render({{first, platform::audio::SoundfontSubsetName(*part)},
                            {second, platform::audio::SoundfontSubsetName(*larger)}}),
                    2 * 130u * 2048);
}

// A soundfont of one preset, one instrument and one sample, as this layout is written.
std::vector<unsigned char> TinyFont() {
    std::vector<unsigned char> f;
    // RIFF numbers are little-endian, so the low byte goes first, and u32 writes its low half
    // first.
    auto u16 = [&](unsigned v) { f.push_back(v & 0xFF), f.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto id = [&](const char *s) { f.insert(f.end(), s, s + 4); };
    // Names fill a fixed 20 bytes padded with zeros; copying at most 19 keeps a terminator.
    auto name = [&](const char *s) {
        char n[20] = {};
        std::strncpy(n, s, sizeof n - 1);
        f.insert(f.end(), n, n + 20);
    };
    // The size is 0 for now and is patched at the end, as is that of the pdta list.
    id("RIFF"), u32(0), id("sfbk");
    id("LIST"), u32(4 + 12), id("INFO"), id("ifil"), u32(4), u16(2), u16(1);
    id("LIST"), u32(4 + 8 + 64), id("sdta"), id("smpl"), u32(64), f.insert(f.end(), 64, 0);
    const std::size_t pdta = f.size();
    id("LIST"), u32(0), id("pdta");
    // A record is 20 + 3 * 2 + 3 * 4 = 38 bytes. Each table ends in a terminal record whose index
    // closes the one before: Piano starts at zone 0 and EOP at zone 1, so Piano has just one zone.
    id("phdr"), u32(2 * 38), name("Piano"), u16(0), u16(0), u16(0), u32(0), u32(0), u32(0);
    name("EOP"), u16(0), u16(0), u16(1), u32(0), u32(0), u32(0);
    id("pbag"), u32(8), u16(0), u16(0), u16(1), u16(0);
    id("pmod"), u32(10), f.insert(f.end(), 10, 0);
    // Generator 41 names the instrument and, in igen below, 53 names the sample; both point to
    // index 0.
    id("pgen"), u32(8), u16(41), u16(0), u16(0), u16(0);
    id("inst"), u32(44), name("Inst"), u16(0), name("EOI"), u16(1);
    id("ibag"), u32(8), u16(0), u16(0), u16(1), u16(0);
    id("imod"), u32(10), f.insert(f.end(), 10, 0);
    id("igen"), u32(8), u16(53), u16(0), u16(0), u16(0);
    // Two records of 46 bytes. The sample covers 24 of the 32 sample points in smpl, loops from 4
    // to 20, and is mono (type 1) with no link.
    id("shdr"), u32(92), name("Sample"), u32(0), u32(24), u32(4), u32(20), u32(44100), f.push_back(60), f.push_back(0),
        u16(0), u16(1);
    name("EOS"), f.insert(f.end(), 26, 0);
    auto put32 = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // A chunk's size leaves out its own tag and size field, hence the 8. This can be known only
    // when everything has been appended.
    put32(pdta + 4, f.size() - pdta - 8);
    put32(4, f.size() - 8);
    return f;
}

TEST(SoundfontSubset, OnlyAPlainSoundfontIsCut) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexa-subset-" + std::to_string(::getpid()) + ".sf2")).string();
    // Program 0 of bank 0 is the one preset TinyFont holds.
    PresetChoice piano;
    piano.bank0.set(0);
    const std::vector<unsigned char> good = TinyFont();
    // Finds the first place of a tag; the chunk's data begins 8 bytes after it.
    auto find = [&](const char *tag) {
        for (std::size_t i = 0; i + 4 <= good.size(); ++i)
            if (std::memcmp(good.data() + i, tag, 4) == 0) return i;
        return good.size();
    };
    // The offsets reach single fields. In pgen and igen, 8 bytes of header and 2 of generator
    // number lead to the index at 10. In shdr the link lies 42 bytes into a record. In pbag the
    // first zone's start becomes 2, beyond the next zone's 1. The cut by 30 bytes ends inside the
    // last 46-byte sample record.
    const struct {
        const char *what;
        std::size_t at;  // byte changed, or the length kept when `cut`
        unsigned char value;
        bool cut;
        bool made;
    } cases[] = {
        {"the font as it is", 0, 0, false, true},
        {"not a RIFF file", 0, 'X', false, false},
        {"the directory cut short", good.size() - 30, 0, true, false},
        {"an instrument out of range", find("pgen") + 10, 5, false, false},
        {"a sample out of range", find("igen") + 10, 5, false, false},
        {"a stereo link out of range", find("shdr") + 8 + 42, 9, false, false},
        {"zones out of order", find("pbag") + 8, 2, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = good;
        // The first case is told by its pointer and left alone; otherwise its value 0 would
        // overwrite the R of RIFF.
        if (c.cut) bytes.resize(c.at);
        else if (c.what != cases[0].what) bytes[c.at] = c.value;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the bytes, so it must come before the font is read back from the path.
        std::fclose(f);
        auto subset = platform::audio::MakeSoundfontSubset(path, piano);
        EXPECT_EQ(static_cast<bool>(subset), c.made);
        if (subset) {
            EXPECT_EQ(platform::audio::SoundfontSubsetPresets(*subset), 1);
        }
    }
    PresetChoice none;
    none.bank0.set(7);
    // The last case left a damaged file here, so the good font is written again; only the choice
    // of program 7 can then be the reason for no subset.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
    EXPECT_FALSE(platform::audio::MakeSoundfontSubset(path, none)) << "no preset chosen: the font is loaded whole";
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vexa::testing
