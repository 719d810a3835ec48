// `vexa render --out FILE.gif`: every frame of the GIF, as a viewer composes it, shows what
// the PNG frames of the same run show: exactly when the screen has 256 colours or fewer, and
// within the tones of a dithered palette when it has more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <stb/stb_image.h>

#include "support/render_tool.h"

namespace {

namespace fs = std::filesystem;

struct GifFrames {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint32_t>> frames;  // 0x00RRGGBB
    std::vector<int> starts_ms;                       // when each frame starts
    int end_ms = 0;
};

GifFrames ReadGif(const std::string &path) {
    std::string bytes = rendertool::ReadText(path);
    GifFrames gif;
    int *delays = nullptr, count = 0, comp = 0;
    stbi_uc *pixels = stbi_load_gif_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), (int)bytes.size(),
                                                &delays, &gif.width, &gif.height, &count, &comp, 4);
    if (!pixels) return gif;
    int at = 0;
    const std::size_t size = (std::size_t)gif.width * gif.height;
    for (int i = 0; i < count; i++) {
        std::vector<std::uint32_t> frame(size);
        const stbi_uc *p = pixels + size * 4 * i;
        for (std::size_t j = 0; j < size; j++) frame[j] = (std::uint32_t)p[j * 4] << 16 | p[j * 4 + 1] << 8 | p[j * 4 + 2];
        gif.frames.push_back(std::move(frame));
        gif.starts_ms.push_back(at);
        at += delays[i];
    }
    gif.end_ms = at;
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return gif;
}

// The run's PNG frames by time, and its GIF.
struct RenderRun {
    std::map<int, std::vector<std::uint32_t>> frames;
    GifFrames gif;
};

RenderRun Render(const std::string &saver, const std::string &name) {
    fs::path dir = fs::temp_directory_path() / ("vexa-render-gif-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string common = " --screen 64x48 --seconds 4 --fps 10";
    std::string out;
    EXPECT_EQ(rendertool::Vexa("render " + saver + " --out " + (dir / "frames").string() + common, &out), 0) << out;
    EXPECT_EQ(rendertool::Vexa("render " + saver + " --out " + (dir / "show.gif").string() + common, &out), 0) << out;
    RenderRun run;
    for (const auto &entry : fs::directory_iterator(dir / "frames")) {
        int ms = std::atoi(entry.path().filename().string().substr(6).c_str());
        run.frames[ms] = rendertool::ReadPng(entry.path().string());
    }
    run.gif = ReadGif((dir / "show.gif").string());
    // What was written is held in memory now; the folder stays only after a failed render.
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    return run;
}

TEST(RenderGif, KeepsExactColoursWhenTheScreenHasAtMost256) {
    // 255 colours, #101828 among them, and the background: 256 on the screen.
    std::string saver = rendertool::PictureSaver("gif-exact.scr", 64, 48, [](int x, int y) {
        int i = (x + y * 64) % 255;
        return i == 0 ? 0x101828u : (std::uint32_t)i << 16 | (std::uint32_t)(255 - i) << 8 | 0x40;
    });
    RenderRun run = Render(saver, "exact");
    ASSERT_FALSE(run.gif.frames.empty());
    std::size_t most = 0;
    for (const auto &[ms, frame] : run.frames) most = std::max(most, std::set<std::uint32_t>(frame.begin(), frame.end()).size());
    ASSERT_EQ(most, 256u) << "the fixture shows 256 colours at once";
    bool seen = false;
    for (std::size_t i = 0; i < run.gif.frames.size(); i++) {
        const auto &expected = run.frames.at(run.gif.starts_ms[i]);
        ASSERT_EQ(run.gif.frames[i], expected) << "GIF frame " << i << " at " << run.gif.starts_ms[i] << " ms";
        seen = seen || std::count(expected.begin(), expected.end(), 0x101828u) > 0;
    }
    EXPECT_TRUE(seen) << "no GIF frame showed #101828";
    // Frames that show no change lengthen the one before: the GIF lasts the whole run.
    EXPECT_LT(run.gif.frames.size(), run.frames.size());
    EXPECT_EQ(run.gif.end_ms, 4100);
}

TEST(RenderGif, DithersAGradientWithoutBanding) {
    // 3072 colours: red across, green down.
    std::string saver = rendertool::PictureSaver("gif-gradient.scr", 64, 48,
                                                 [](int x, int y) { return (std::uint32_t)(x * 4) << 16 | (std::uint32_t)(y * 5) << 8 | 0x80; });
    RenderRun run = Render(saver, "gradient");
    ASSERT_FALSE(run.gif.frames.empty());
    const std::vector<std::uint32_t> &last = run.frames.rbegin()->second;
    const std::vector<std::uint32_t> &shown = run.gif.frames.back();
    ASSERT_EQ(shown.size(), last.size());
    // The mean of every 8 x 8 block keeps its tone; a palette of fixed levels without
    // dithering misses by up to a level's width (36 of 255 for 3-3-2).
    int worst = 0;
    for (int by = 0; by < 48; by += 8)
        for (int bx = 0; bx < 64; bx += 8)
            for (int shift : {16, 8, 0}) {
                int want = 0, got = 0;
                for (int y = by; y < by + 8; y++)
                    for (int x = bx; x < bx + 8; x++) {
                        want += (int)(last[(std::size_t)y * 64 + x] >> shift & 0xFF);
                        got += (int)(shown[(std::size_t)y * 64 + x] >> shift & 0xFF);
                    }
                worst = std::max(worst, std::abs(want - got) / 64);
            }
    EXPECT_LE(worst, 4) << "an 8x8 block's mean is off by " << worst;
    std::set<std::uint32_t> colours(shown.begin(), shown.end());
    EXPECT_GT(colours.size(), 128u) << "the GIF frame uses too few colours";
}

}  // namespace
