// `vexa render`: usage errors, when the run stops, the frames it writes, the progress line, the
// scratch folder, and MP4 with and without the show's sound.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "support/render_tool.h"

namespace {

namespace fs = std::filesystem;
using rendertool::Vexa;

fs::path Folder(const std::string &name) {
    fs::path dir = fs::temp_directory_path() / ("vexa-render-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A test's folder goes when the test passed; a failure leaves it to look at.
void Tidy(const fs::path &dir) {
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A script that never ends and never waits: the show spins on posted messages.
std::string SpinningSaver() {
    saverfixture::SaverFile file;
    file.AddApplet({}, {}, ":a\ngoto(:a)\n", false);
    return saverfixture::WriteFile("spinning.scr", file.Bytes());
}

std::string GradientSaver() {
    return rendertool::PictureSaver("render-gradient.scr", 96, 64, [](int x, int y) {
        return (std::uint32_t)(x * 2) << 16 | (std::uint32_t)(y * 3) << 8 | (std::uint32_t)((x * y) & 0xFF);
    });
}

// A tenth of a second of 8-bit mono wave, then a picture.
std::string SoundSaver() {
    saverfixture::SaverFile file;
    SAVERBYTES wave = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    for (int i = 0; i < 800; i++) wave.push_back((BYTE)(i % 16 < 8 ? 0x20 : 0xE0));
    file.AddSound(KIND_WAVE, wave);
    file.AddPicture(saverfixture::MakeDib(32, 32, 8), false);
    return saverfixture::WriteFile("sound.scr", file.Bytes());
}

TEST(RenderCommand, UsageErrorsExitTwoAndSayWhatIsWrong) {
    std::string saver = GradientSaver();
    fs::path dir = Folder("usage");
    const std::string out = " --out " + (dir / "frames").string();
    struct Case {
        std::string args, message;
    } cases[] = {
        {out + " --fps 0", "--fps wants frames per virtual second above 0"},
        {out + " --fps -5", "--fps wants frames per virtual second above 0"},
        {out + " --fps nan", "not nan"},
        {out + " --fps 2000", "at most 1000"},
        {" --out " + (dir / "x.webm").string(), "--out takes a folder for PNG frames, FILE.png for one frame, FILE.gif or FILE.mp4, not '"},
        {" --out " + (dir / "x.gif").string() + " --fps 60", "--fps above 50 cannot be kept in a GIF"},
        {out + " --at 1 --fps 5", "--fps and --at cannot be used together"},
        {out + " --at -1", "--at times are seconds from 0 to a day"},
        {out + " --at 5 --seconds 2", "--at times (seconds) must lie within --seconds"},
        {" --out " + (dir / "one.png").string() + " --at 1,2", "FILE.png holds one frame"},
        {out + " --seconds 0", "--seconds wants a time above 0"},
        {out + " --jobs 0", "--jobs wants 1 to 1024 threads"},
    };
    for (const Case &c : cases) {
        std::string text;
        EXPECT_EQ(Vexa("render " + saver + c.args, &text), 2) << c.args << "\n" << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.args << "\n" << text;
    }
    // Nothing was made for the refused runs.
    EXPECT_TRUE(fs::is_empty(dir));
    Tidy(dir);
}

TEST(RenderCommand, StopsAfterTheLastAtFrame) {
    // Run to --seconds, this show would spin through millions of messages.
    fs::path dir = Folder("at");
    std::string text;
    ASSERT_EQ(Vexa("render " + SpinningSaver() + " --out " + (dir / "frames").string() + " --seconds 600 --at 0.02,0.05 --trace " +
                       (dir / "trace.jsonl").string(),
                   &text),
              0)
        << text;
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame-000000020.png"));
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame-000000050.png"));
    // The run ends a millisecond after the last frame, so that frame shows its time's messages.
    std::string trace = rendertool::ReadText((dir / "trace.jsonl").string());
    EXPECT_NE(trace.find(R"({"t": 51, "event": "end")"), std::string::npos) << trace;
    Tidy(dir);
}

TEST(RenderCommand, FramesAreTheSameWhateverTheThreadsAndMatchOneFrameRenders) {
    std::string saver = GradientSaver();
    fs::path dir = Folder("frames");
    std::string text;
    const std::string common = " --screen 96x64 --seconds 1 --fps 30";
    ASSERT_EQ(Vexa("render " + saver + " --out " + (dir / "one").string() + common + " --jobs 1", &text), 0) << text;
    ASSERT_EQ(Vexa("render " + saver + " --out " + (dir / "many").string() + common + " --jobs 6", &text), 0) << text;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir / "one")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Frame i at i/30 s, rounded to the millisecond: 31 frames in a second, none lost to rounding.
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names[1], "frame-000000033.png");
    EXPECT_EQ(names[2], "frame-000000067.png");
    EXPECT_EQ(names[30], "frame-000001000.png");
    for (const std::string &name : names)
        EXPECT_EQ(rendertool::ReadText((dir / "one" / name).string()), rendertool::ReadText((dir / "many" / name).string()))
            << name;
    // FILE.png --at T is the frame at T of a longer run, and decodes to what the screen showed.
    ASSERT_EQ(Vexa("render " + saver + " --out " + (dir / "at.png").string() + " --screen 96x64 --at 0.467", &text), 0) << text;
    int width = 0, height = 0;
    std::vector<std::uint32_t> single = rendertool::ReadPng((dir / "at.png").string(), &width, &height);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(single, rendertool::ReadPng((dir / "one" / "frame-000000467.png").string()));
    Tidy(dir);
}

TEST(RenderCommand, ProgressLineOnlyOnATerminal) {
    fs::path dir = Folder("progress");
    const std::string args = "render " + SpinningSaver() + " --out " + (dir / "frames").string() + " --seconds 3 --fps 5";
    // On a pseudo-terminal: carriage-return lines, cleared at the end.
    int terminal = -1;
    pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", (std::string(VEXA_TOOL_PATH) + " " + args).c_str(), (char *)nullptr);
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, (std::size_t)n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    EXPECT_NE(shown.find("\rvexa render: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 3.0 seconds, "), std::string::npos) << shown;
    // Elsewhere: nothing at all.
    std::string text;
    ASSERT_EQ(Vexa(args, &text), 0);
    EXPECT_EQ(text, "");
    Tidy(dir);
}

TEST(RenderCommand, Mp4ScratchLivesInTmpdirAndGoesOnEveryPath) {
    fs::path dir = Folder("scratch");
    fs::create_directories(dir / "tmp");
    const std::string tmpdir = "TMPDIR=" + (dir / "tmp").string();
    std::string text;
    ASSERT_EQ(Vexa("render " + GradientSaver() + " --out " + (dir / "show.mp4").string() + " --seconds 0.5", &text, tmpdir), 0)
        << text;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_GT(fs::file_size(dir / "show.mp4"), 0u);
    // A failure after the run (no folder to write the video into) cleans up too.
    EXPECT_EQ(Vexa("render " + GradientSaver() + " --out " + (dir / "missing" / "show.mp4").string() + " --seconds 0.5", &text,
                   tmpdir),
              1)
        << text;
    EXPECT_NE(text.find("cannot write in the folder of"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Interrupted: status 128 + SIGINT, no scratch, no output, no hidden file beside it.
    const std::string saver = SpinningSaver();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        ::execl(VEXA_TOOL_PATH, "vexa", "render", saver.c_str(), "--out", (dir / "long.mp4").c_str(), "--seconds",
                "3600", (char *)nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 600 && fs::is_empty(dir / "tmp"); i++) ::usleep(50000);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    for (const auto &entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().filename().string().substr(0, 6), ".long.");
    EXPECT_FALSE(fs::exists(dir / "long.mp4"));
    Tidy(dir);
}

// The streams ffprobe finds in a file, as "video", "audio" lines.
std::string Streams(const fs::path &file) {
    return vexa::test::RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + file.string()).out;
}

TEST(RenderCommand, Mp4CarriesTheSoundWhenTheShowMadeAny) {
    fs::path dir = Folder("mp4");
    std::string text;
    ASSERT_EQ(Vexa("render " + SoundSaver() + " --out " + (dir / "sound.mp4").string() + " --seconds 1", &text), 0) << text;
    EXPECT_EQ(Streams(dir / "sound.mp4"), "video\naudio\n");
    ASSERT_EQ(Vexa("render " + GradientSaver() + " --out " + (dir / "quiet.mp4").string() + " --seconds 1", &text), 0) << text;
    EXPECT_EQ(Streams(dir / "quiet.mp4"), "video\n");
    // The same run makes the same file.
    ASSERT_EQ(Vexa("render " + SoundSaver() + " --out " + (dir / "again.mp4").string() + " --seconds 1 --jobs 2", &text), 0)
        << text;
    EXPECT_EQ(rendertool::ReadText((dir / "sound.mp4").string()), rendertool::ReadText((dir / "again.mp4").string()));
    Tidy(dir);
}

// Bands of flat colour, saturated and dark, in an MP4 decode to the colours of the PNG frames
// of the same run: the frames' matrix and range are the ones the file is tagged with.
TEST(RenderCommand, Mp4KeepsTheColoursOfTheFrames) {
    const std::uint32_t bands[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x101828, 0xFFFFFF, 0xE0A040};
    std::string saver = rendertool::PictureSaver("mp4-bands.scr", 96, 64, [&](int x, int) { return bands[x / 16]; });
    fs::path dir = Folder("mp4-colours");
    std::string text;
    const std::string common = " --screen 96x64 --seconds 2";
    ASSERT_EQ(Vexa("render " + saver + " --out " + (dir / "frames").string() + common, &text), 0) << text;
    ASSERT_EQ(Vexa("render " + saver + " --out " + (dir / "bands.mp4").string() + common, &text), 0) << text;
    // Decoded to raw RGB: a PNG from ffmpeg carries gamma chunks that a reader would apply.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -nostdin -i " + (dir / "bands.mp4").string() +
                           " -f rawvideo -pix_fmt rgb24 " + (dir / "decoded.rgb").string())
                              .c_str()),
              0);
    std::vector<std::string> frames;
    for (const auto &entry : fs::directory_iterator(dir / "frames")) frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_EQ(frames.size(), 21u);
    std::vector<std::uint32_t> want = rendertool::ReadPng(frames.back());
    const std::string rgb = rendertool::ReadText((dir / "decoded.rgb").string());
    const std::size_t frame_bytes = 96 * 64 * 3;
    ASSERT_EQ(rgb.size(), 21 * frame_bytes);
    std::vector<std::uint32_t> got(96 * 64);
    for (std::size_t i = 0; i < got.size(); i++) {
        const auto *p = reinterpret_cast<const unsigned char *>(rgb.data() + 20 * frame_bytes + i * 3);
        got[i] = (std::uint32_t)p[0] << 16 | (std::uint32_t)p[1] << 8 | p[2];
    }
    ASSERT_EQ(got.size(), want.size());
    // Each band's mean keeps its colour (another matrix or range is off by 10 to 40 levels);
    // single pixels near the edges may carry a little of the coding's ringing.
    for (int band = 0; band < 6; band++)
        for (int shift : {16, 8, 0}) {
            int want_sum = 0, got_sum = 0, n = 0;
            for (int y = 16; y < 48; y++)
                for (int x = band * 16 + 4; x < band * 16 + 12; x++, n++) {
                    const std::size_t at = (std::size_t)y * 96 + x;
                    const int a = (int)(want[at] >> shift & 0xFF), b = (int)(got[at] >> shift & 0xFF);
                    want_sum += a, got_sum += b;
                    EXPECT_LE(std::abs(a - b), 16) << "band " << band << " at " << x << "," << y;
                }
            EXPECT_LE(std::abs(want_sum - got_sum), 3 * n) << "band " << band << ", channel at bit " << shift;
        }
    Tidy(dir);
}

}  // namespace
