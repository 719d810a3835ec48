// `vexa build`, `vexa info` and `vexa extract` run as users run them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "saverfile_test_util.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = vexa::test::ToolResult;

// Runs the tool with `args`, standard error joined to standard output.
ToolRun Tool(const std::string &args, const std::string &env = "") { return vexa::test::RunTool(args, env); }

// A file that cannot be opened reads as an empty string, so two missing files compare equal; check
// the tool's status before comparing its outputs.
std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps line ends as given, and the stream closes with the statement, so a tool
// started next sees the whole file.
void Put(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Appends the bytes of v as they lie in memory, which is little-endian on a little-endian host.
// Callers name T because its size sets the field width: Le<std::uint16_t>(s, 1) adds 01 00.
template <typename T>
void Le(std::string &s, T v) {
    s.append((const char *)&v, sizeof(v));
}

// A 24-bit BMP with `colours` distinct colours in a w x h picture.
std::string Bmp(int w, int h, int colours) {
    std::string rows;
    for (int y = 0; y < h; y++) {
        std::string row;
        for (int x = 0; x < w; x++) {
            // Runs through the colours in turn, so a picture shows them all only when it has
            // enough pixels: 30 x 20 is 600 pixels for 400 colours, 9 x 7 is 63 for 5.
            int c = (y * w + x) % colours;
            // Multiplying by the odd 37 gives a different first byte for each c below 256; c and c
            // + 256 share it but differ by 32 in the third byte. The colours therefore stay
            // distinct up to 2048 of them.
            row += (char)(c * 37), row += (char)(c * 11), row += (char)(c >> 3);
        }
        while (row.size() % 4) row += '\0';
        // BMP rows end on a 4-byte boundary: 9 pixels are 27 bytes padded to 28, and 30 pixels are
        // 90 padded to 92.
        rows += row;
    }
    std::string s = "BM";
    // The pixels start at 54, after 14 bytes of file header and 40 of info header. The 30 x 20
    // picture is 54 + 20 * 92 = 1894 bytes in full.
    Le<std::uint32_t>(s, 54 + (std::uint32_t)rows.size());
    Le<std::uint32_t>(s, 0);
    Le<std::uint32_t>(s, 54);
    Le<std::uint32_t>(s, 40);
    Le<std::int32_t>(s, w);
    Le<std::int32_t>(s, h);
    Le<std::uint16_t>(s, 1);
    Le<std::uint16_t>(s, 24);
    // These 24 zero bytes complete the 40-byte info header. Zero means no compression, and an
    // uncompressed picture may leave its image size at 0.
    for (int i = 0; i < 6; i++) Le<std::uint32_t>(s, 0);
    return s + rows;
}

// Only the format tag varies: 1 is PCM, while 2 gives a file with the same bytes otherwise, which
// the builder must refuse for its tag.
std::string Wav(std::uint16_t format) {
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk, 8 for the empty
    // LIST, then 8 and 10 for data, 54 in a file of 62.
    Le<std::uint32_t>(s, 4 + 24 + 8 + 8 + 10);
    s += "WAVEfmt ";
    Le<std::uint32_t>(s, 16);
    Le<std::uint16_t>(s, format);
    Le<std::uint16_t>(s, 1);
    Le<std::uint32_t>(s, 8000);
    Le<std::uint32_t>(s, 8000);
    Le<std::uint16_t>(s, 1);
    Le<std::uint16_t>(s, 8);
    s += "LIST";  // a chunk the parser must step over
    Le<std::uint32_t>(s, 0);
    s += "data";
    Le<std::uint32_t>(s, 10);
    s += std::string("\x80\x90\xA0\xB0\xC0\x80\x70\x60\x50\x40", 10);
    return s;
}

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together give each test its own folder. The name of a
        // parameterised test holds a slash, as in NamesTheLine/syntax, so the path can be two
        // levels deep and needs create_directories.
        dir = fs::temp_directory_path() / ("vexa-tools-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, so that checks for files
        // that must not exist start from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The two pictures lie on either side of the 256-colour limit of a palette: 400 colours
        // here, 5 in the next.
        Put(dir / "deep.bmp", Bmp(30, 20, 400));
        Put(dir / "few.bmp", Bmp(9, 7, 5));
        Put(dir / "beep.wav", Wav(1));
        Put(dir / "adpcm.wav", Wav(2));
        std::string midi = "MThd";
        // The lengths are passed because the literals hold zero bytes; without them each string
        // would stop at its first zero and come out empty. The track holds just the end-of-track
        // event.
        midi += std::string("\0\0\0\x06\0\0\0\x01\0\x60", 10) + "MTrk" + std::string("\0\0\0\x04\0\xff\x2f\0", 8);
        Put(dir / "tune.mid", midi);
        // Holds a two-byte UTF-8 letter and CRLF line ends, so that a change of encoding or of
        // line ends on the round trip shows up.
        Put(dir / "prog.txt", "print \"caf\xC3\xA9\"\r\nend\r\n");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &name) { return (dir / name).string(); }

    fs::path dir;
};

const char *kManifest = R"([saver]
title = "Round trip"
description = "All kinds"
background = "#204060"
created = 1600000000
preview = "few.bmp"

[[item]]
type = "picture"
file = "deep.bmp"
anchor = "bottom-right"
x = -5
appear = "tile"
disappear = "Chaos and Order"
speed = 70

[[item]]
type = "picture"
file = "few.bmp"
compression = 0
remap = true

[[item]]
type = "text"
text = "Line one\nLine two \u00e9"
layout = 5
box_width = 200
italic = true
face = "Times New Roman"

[[item]]
type = "sound"
file = "beep.wav"
hold = true

[[item]]
type = "sound"
file = "tune.mid"

[[item]]
type = "animation"
loop = 3
close_on_header = true
frames = [ { file = "few.bmp", delay = 40 }, { file = "few.bmp", delay = 0, x = 4, y = 2, transparent = 2, restore = true } ]

[[item]]
type = "script"
file = "prog.txt"
stack = 512
pictures = [ { number = 2, file = "few.bmp" }, { number = 7, file = "deep.bmp" } ]
sounds = [ { number = 1, file = "beep.wav" }, { number = 4, file = "tune.mid" } ]
)";

TEST_F(Tools, BuildInfoExtractBuildGivesTheSameFile) {
    Put(dir / "m.toml", kManifest);
    ToolRun built = Tool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
    ASSERT_EQ(built.status, 0) << built.out;

    ToolRun info = Tool("info --json " + P("a.scr"));
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("\"ok\": true"), std::string::npos);
    // Both BMP files are 24-bit, but the one with 5 colours is expected at 8 bits, and the one
    // with 400 stays at 24.
    EXPECT_NE(info.out.find("\"picture\": {\"width\": 9, \"height\": 7, \"bits\": 8}"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"width\": 30, \"height\": 20, \"bits\": 24"), std::string::npos) << "over 256 colours";
    // The script's own number 7 must survive; renumbering its two pictures by position would make
    // it 2.
    EXPECT_NE(info.out.find("{\"number\": 7, \"kind\": \"pict\""), std::string::npos);
    EXPECT_NE(info.out.find("\"kind\": \"midi\""), std::string::npos);
    EXPECT_NE(info.out.find("\"title\": \"Round trip\""), std::string::npos);
    // The JSON keeps the numbers and adds the names.
    for (const char *named : {"\"backcolour\": 6307872, \"backcolour_rgb\": \"#204060\"",
                              "\"appeareffect\": 8, \"appeareffect_name\": \"Tile\"",
                              "\"anchor\": 4, \"anchor_name\": \"bottom-right\"", "\"layout\": 5, \"layout_name\": \"wrapped\"",
                              "\"flags_names\": [\"valid\", \"italic\"]"})
        EXPECT_NE(info.out.find(named), std::string::npos) << named << "\n" << info.out;
    // The text form shows the background as #204060, the same colour the JSON gives as 6307872.
    // That number is 0x604020, with blue in the high byte and red in the low one.
    ToolRun text = Tool("info " + P("a.scr"));
    // The manifest sets no text colour, so the white expected here is the builder's default.
    for (const char *named : {"  backcolour: #204060\n", "  appeareffect: 8 (Tile)\n",
                              "  disappeareffect: 1 (Chaos and Order)\n", "  flags: 0x8001 (valid, compressed)\n",
                              "  textcolour: #FFFFFF\n", "  layout: 5 (wrapped)\n"})
        EXPECT_NE(text.out.find(named), std::string::npos) << named << "\n" << text.out;

    ToolRun extracted = Tool("extract " + P("a.scr") + " " + P("out"));
    ASSERT_EQ(extracted.status, 0) << extracted.out;
    // The first number in a name is the item's place in the manifest; frames add their own place,
    // while script objects add the number the manifest gave them, hence picture-7 and sound-4.
    for (const char *f :
         {"manifest.toml", "preview.png", "picture-01.png", "text-03.txt", "sound-04.wav", "sound-05.mid",
          "animation-06-frame-02.png", "script-07.txt", "script-07-picture-7.png", "script-07-sound-4.mid"})
        EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
    EXPECT_EQ(Slurp(dir / "out" / "text-03.txt"), "Line one\nLine two \xC3\xA9") << "texts come back as UTF-8";
    EXPECT_EQ(Slurp(dir / "out" / "script-07.txt"), Slurp(dir / "prog.txt"));
    EXPECT_EQ(Slurp(dir / "out" / "sound-05.mid"), Slurp(dir / "tune.mid"));

    ToolRun rebuilt = Tool("build " + P("out/manifest.toml") + " -o " + P("b.scr") + " --content-only");
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.out;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(Slurp(dir / "a.scr") == Slurp(dir / "b.scr")) << "the rebuilt saver differs";

    // The animation also comes out as a GIF, which builds into an animation of its frames.
    ASSERT_TRUE(fs::exists(dir / "out" / "animation-06.gif"));
    Put(dir / "gif.toml", "[saver]\n[[item]]\ntype = \"animation\"\nfile = \"out/animation-06.gif\"\n");
    ToolRun gif = Tool("build " + P("gif.toml") + " -o " + P("gif.scr") + " --content-only");
    ASSERT_EQ(gif.status, 0) << gif.out;
    ASSERT_EQ(Tool("extract " + P("gif.scr") + " " + P("gifout")).status, 0);
    EXPECT_TRUE(fs::exists(dir / "gifout" / "animation-01-frame-02.png"));
    // With frame 2 present and frame 3 absent, the GIF is known to have given exactly the two
    // frames of the manifest.
    EXPECT_FALSE(fs::exists(dir / "gifout" / "animation-01-frame-03.png"));
    std::string manifest = Slurp(dir / "gifout" / "manifest.toml");
    // The first frame's delay of 40 has to come through the GIF and back unchanged.
    EXPECT_NE(manifest.find("delay = 40"), std::string::npos) << manifest;
    // An animation made from a GIF keeps its palettes and indices through extract and build.
    ToolRun regif = Tool("build " + P("gifout/manifest.toml") + " -o " + P("gif2.scr") + " --content-only");
    ASSERT_EQ(regif.status, 0) << regif.out;
    EXPECT_TRUE(Slurp(dir / "gif.scr") == Slurp(dir / "gif2.scr")) << "the saver rebuilt from a GIF differs";
}

// What loads but the builder would not make by itself comes back exactly too: header bit 0
// without a preview, object numbers 0, 20000 and twice, sounds of other kinds, another zlib
// level, a picture header with fields of its own; and what cannot be kept is named.
TEST_F(Tools, ExtractKeepsEveryFileThatLoads) {
    std::string odd = Bmp(9, 7, 5);
    // Byte 38 of the file: 14 bytes of file header, then 24 into the info header.
    odd[14 + 24] = 0x13;  // biXPelsPerMeter, which a converted picture would not keep
    Put(dir / "odd.bmp", odd);
    Put(dir / "raw.bin", "not a sound anyone plays");
    Put(dir / "m.toml", R"([saver]
title = "Odd"
extra_flags = 3
created = 1
[[item]]
type = "picture"
file = "odd.bmp"
stored = true
compression = 6
speed = 200
anchor = 9
appear = 12
[[item]]
type = "sound"
file = "raw.bin"
kind = "xyz!"
extra_flags = 0x8000
[[item]]
type = "sound"
file = "beep.wav"
kind = "midi"
[[item]]
type = "script"
file = "prog.txt"
pictures = [ { number = 0, file = "few.bmp" }, { number = 20000, file = "few.bmp" } ]
sounds = [ { number = 3, file = "tune.mid" }, { number = 3, file = "raw.bin", kind = "wave" } ]
)");
    ToolRun built = Tool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
    // Values out of range bring warnings and not errors: the build must succeed and keep them, or
    // there would be nothing odd to extract.
    ASSERT_EQ(built.status, 0) << built.out;
    EXPECT_NE(built.out.find("m.toml:26: warning: number 3 is used twice"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("m.toml:10: warning: 'speed' 200 is outside 0 to 80"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("m.toml:12: warning: 'appear' 12 is none of 0 to 11"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("number 20000 is outside"), std::string::npos) << built.out;
    ToolRun extracted = Tool("extract " + P("a.scr") + " " + P("out"));
    ASSERT_EQ(extracted.status, 0) << extracted.out;
    // Extract must not report a loss here, and the byte comparison after the rebuild then proves
    // that it was right.
    EXPECT_EQ(extracted.out.find("not kept"), std::string::npos) << extracted.out;
    ToolRun rebuilt = Tool("build " + P("out/manifest.toml") + " -o " + P("b.scr") + " --content-only");
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.out;
    EXPECT_TRUE(Slurp(dir / "a.scr") == Slurp(dir / "b.scr")) << Slurp(dir / "out" / "manifest.toml");

    // A reserved field the manifest has no key for: extract says which block it loses.
    std::string bytes = Slurp(dir / "a.scr");
    // Finds the first picture block by its tag; the position is reused in the expected message, so
    // the test does not depend on how long the parts before it are.
    std::size_t imag = bytes.find("IMAG");
    ASSERT_NE(imag, std::string::npos);
    // Offset 36 counts from the tag at the start of the record and is the offset the message must
    // name. The loss is reported while the exit status stays 0.
    bytes[imag + 36] = 7;
    Put(dir / "c.scr", bytes);
    ToolRun lossy = Tool("extract " + P("c.scr") + " " + P("lossy"));
    EXPECT_EQ(lossy.status, 0) << lossy.out;
    EXPECT_NE(lossy.out.find("not kept exactly: block at byte " + std::to_string(imag) + " (IMAG): reserved bytes at offset 36 of its record are not zero"),
              std::string::npos)
        << lossy.out;
}

TEST_F(Tools, ExecutableFormCarriesTheRuntime) {
    Put(dir / "m.toml", "[saver]\ntitle = \"Exe\"\n[[item]]\ntype = \"picture\"\nfile = \"few.bmp\"\n");
    // The builder copies the runtime without running it here, so 5000 equal bytes will do and make
    // the prefix easy to check.
    Put(dir / "runtime", std::string(5000, 'R'));
    ToolRun built = Tool("build " + P("m.toml") + " -o " + P("saver"));
    ASSERT_EQ(built.status, 0) << built.out;
    std::string exe = Slurp(dir / "saver");
    std::string runtime = Slurp(VEXA_SAVER_PATH);
    // Strictly longer, because the saver's content has to follow the copied runtime.
    ASSERT_GT(exe.size(), runtime.size());
    EXPECT_EQ(exe.compare(0, runtime.size(), runtime), 0) << "a copy of vexa-saver comes first";
    EXPECT_EQ(Tool("info " + P("saver")).status, 0);

    // Another runtime given by the environment; the integrity check covers it.
    ToolRun other = Tool("build " + P("m.toml") + " -o " + P("saver2"), "VEXA_SAVER_RUNTIME=" + P("runtime"));
    ASSERT_EQ(other.status, 0) << other.out;
    std::string two = Slurp(dir / "saver2");
    EXPECT_EQ(two.compare(0, 5000, std::string(5000, 'R')), 0);
    EXPECT_EQ(Tool("info " + P("saver2")).status, 0);
    // Byte 100 lies within the 5000 runtime bytes, far from the saver's content. The unchanged
    // file passed just before, so the failure can come from this byte alone.
    two[100] = 'X';
    Put(dir / "saver3", two);
    ToolRun broken = Tool("info " + P("saver3"));
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("program-check"), std::string::npos) << broken.out;
}

TEST_F(Tools, InfoNamesTheReasonOfABrokenFile) {
    Put(dir / "m.toml", "[saver]\ntitle = \"X\"\n[[item]]\ntype = \"text\"\ntext = \"t\"\n");
    ASSERT_EQ(Tool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only").status, 0);
    std::string bytes = Slurp(dir / "a.scr");
    // Flipping a bit is sure to change the byte, whatever it held. The message names offset 0,
    // where the header starts in a content-only file, and not 900, where the damage is.
    bytes[900] ^= 1;  // inside the header record
    Put(dir / "bad.scr", bytes);
    ToolRun text = Tool("info " + P("bad.scr"));
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("header-crc at byte offset 0"), std::string::npos) << text.out;
    ToolRun json = Tool("info --json " + P("bad.scr"));
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"error\": {\"reason\": \"header-crc\", \"offset\": 0}"), std::string::npos) << json.out;
    // Extract must refuse the same file that info rejects.
    EXPECT_EQ(Tool("extract " + P("bad.scr") + " " + P("x")).status, 1);
}

struct BadManifest {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char *name;
    const char *text;
    const char *expected;  // part of the message, after "m.toml:"
};

// Building on Tools gives each case a fresh folder with the same sample files, so the manifests
// can name few.bmp or adpcm.wav without making them.
class ToolsBadManifest : public Tools, public ::testing::WithParamInterface<BadManifest> {};

TEST_P(ToolsBadManifest, NamesTheLine) {
    Put(dir / "m.toml", GetParam().text);
    ToolRun r = Tool("build " + P("m.toml") + " -o " + P("a.scr") + " --content-only");
    EXPECT_EQ(r.status, 1);
    // The expected text starts with the line number, so for the syntax case the output must
    // contain "m.toml:4: error:".
    EXPECT_NE(r.out.find(std::string("m.toml:") + GetParam().expected), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "a.scr")) << "nothing written on failure";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolsBadManifest,
    ::testing::Values(
        BadManifest{"syntax", "[saver]\ntitle = \"x\"\n\nspeed = = 3\n", "4: error:"},
        BadManifest{"nosaver", "[[item]]\ntype = \"text\"\ntext = \"x\"\n", "1: error: the manifest needs a [saver]"},
        BadManifest{"unknownkey",
                    "[saver]\ntitle = \"x\"\n\n[[item]]\ntype = \"picture\"\nfile = \"few.bmp\"\nspede = 3\n",
                    "7: error: unknown key 'spede'"},
        BadManifest{"effectname", "[saver]\n[[item]]\ntype = \"picture\"\nfile = \"few.bmp\"\nappear = \"swirl\"\n",
                    "5: error: 'appear' must be one of"},
        BadManifest{"speedtype", "[saver]\n[[item]]\ntype = \"picture\"\nfile = \"few.bmp\"\nspeed = 4.5\n",
                    "5: error: 'speed' must be a whole number"},
        BadManifest{"speedwidth", "[saver]\n[[item]]\ntype = \"picture\"\nfile = \"few.bmp\"\nspeed = 5000000000\n",
                    "5: error: 'speed' must be from -2147483648 to 2147483647"},
        BadManifest{"missingfile", "[saver]\n\n[[item]]\ntype = \"picture\"\nfile = \"nothere.png\"\n",
                    "3: error: cannot read"},
        BadManifest{"notpcm", "[saver]\n[[item]]\ntype = \"sound\"\nfile = \"adpcm.wav\"\n",
                    "2: error: adpcm.wav: the sound is not PCM (format tag 2)"},
        BadManifest{"badtype", "[saver]\n[[item]]\ntype = \"movie\"\n", "2: error: item 'type' must be"},
        BadManifest{"colour", "[saver]\nbackground = \"red\"\n", "2: error: 'background' must be a colour"},
        BadManifest{"toomanycolours", "[saver]\n[[item]]\ntype = \"picture\"\nfile = \"deep.bmp\"\nbits = 8\n",
                    "2: error: "},
        BadManifest{"nonumber",
                    "[saver]\n[[item]]\ntype = \"script\"\nfile = \"prog.txt\"\npictures = [ { number = 1, file = "
                    "\"few.bmp\" },\n { file = \"few.bmp\" } ]\n",
                    "6: error: each of 'pictures' needs a 'number'"},
        BadManifest{"soundkind", "[saver]\n[[item]]\ntype = \"sound\"\nfile = \"beep.wav\"\nkind = \"waves\"\n",
                    "5: error: 'kind' must be a tag"},
        BadManifest{"notcp1252", "[saver]\ntitle = \"\xE2\x9C\x93\"\n",
                    "2: error: title: '\xE2\x9C\x93' (U+2713) has no place"}),
    [](const ::testing::TestParamInfo<BadManifest> &info) { return std::string(info.param.name); });

}  // namespace
