// Frames of whole shows, byte for byte: the demo and a saver of every transition effect,
// rendered with `vexa render` at 640x480 and 1920x1080, against the pixel hashes kept in
// frame-hashes.txt beside this file. A speed-up of drawing or presenting must leave every
// frame as it was. VEXA_UPDATE_FRAME_HASHES=1 writes the list instead (a deliberate act, after
// a change of what a show looks like); VEXA_FRAME_TOOL names another `vexa` to render with,
// so that the list can be made by an older build.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/bmp_file.h"

namespace {

namespace fs = std::filesystem;

const char *const kEffectNames[12] = {"none",      "chaos-and-order", "horizontal-split", "no-clear",
                                      "plummet",   "quadrants",       "random",           "sandstorm",
                                      "tile",      "vertical-split",  "wipe-left",        "wipe-right"};

std::string Tool() {
    const char *other = std::getenv("VEXA_FRAME_TOOL");
    return other && *other ? other : VEXA_TOOL_PATH;
}

bool RunQuietly(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A hash of the pixels (0x00RRGGBB, rows top-down) and the size: the PNG encoding may change,
// the picture may not.
std::string PixelHash(const std::string &png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return "unreadable";
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return "unreadable";
    // FNV-1a, a pixel a step.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    mix(image.width), mix(image.height);
    for (const std::uint32_t *p = pixels.data(), *end = p + pixels.size(); p != end; ++p) mix(*p & 0xFFFFFF);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string FileHash(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c; in.get(c);) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

const fs::path kList = fs::path(VEXA_SOURCE_DIR) / "tests/tools/frame-hashes.txt";

// "case frame hash" lines, sorted by case and frame.
std::map<std::string, std::string> ReadList() {
    std::map<std::string, std::string> out;
    std::ifstream in(kList);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, frame, hash;
        if (line.empty() || line[0] == '#' || !(words >> key >> frame >> hash)) continue;
        out[key + " " + frame] = hash;
    }
    return out;
}

void WriteList(const std::string &name, const std::map<std::string, std::string> &hashes) {
    std::map<std::string, std::string> all = ReadList();
    for (auto it = all.begin(); it != all.end();) it = it->first.rfind(name + " ", 0) == 0 ? all.erase(it) : ++it;
    all.insert(hashes.begin(), hashes.end());
    std::ofstream out(kList);
    out << "# Pixel hashes of rendered frames (tests/tools/frame_hashes_test.cpp): case, frame, hash.\n";
    for (const auto &[key, hash] : all) out << key << " " << hash << "\n";
}

class FrameHashes : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vexa-frame-hashes-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Renders `saver` at `screen` at the times given and compares (or writes) the hashes of
    // its frames, and of its trace when `trace` is set.
    void Check(const std::string &name, const fs::path &saver, const std::string &screen, double seconds,
               const std::string &at, bool trace, const std::string &extra = "") {
        fs::path frames = dir_ / ("frames-" + screen);
        fs::path events = dir_ / ("trace-" + screen + ".jsonl");
        std::string command = Tool() + " render " + saver.string() + " --out " + frames.string() + " --screen " +
                              screen + " --seconds " + std::to_string(seconds) + " --at " + at + " --seed 7" +
                              (trace ? " --trace " + events.string() : "") + " " + extra;
        ASSERT_TRUE(RunQuietly(command)) << command;
        std::map<std::string, std::string> got;
        for (const auto &entry : fs::directory_iterator(frames))
            got[name + "@" + screen + " " + entry.path().stem().string()] = PixelHash(entry.path().string());
        if (trace) got[name + "@" + screen + " trace"] = FileHash(events.string());
        ASSERT_FALSE(got.empty());
        if (const char *update = std::getenv("VEXA_UPDATE_FRAME_HASHES"); update && std::string(update) == "1") {
            WriteList(name + "@" + screen, got);
            return;
        }
        std::map<std::string, std::string> kept = ReadList();
        std::size_t kept_here = 0;
        for (const auto &[key, hash] : kept) kept_here += key.rfind(name + "@" + screen + " ", 0) == 0;
        EXPECT_EQ(kept_here, got.size()) << "frames of " << name << " at " << screen;
        for (const auto &[key, hash] : got) {
            auto it = kept.find(key);
            if (it == kept.end()) ADD_FAILURE() << key << ": not in the list";
            else EXPECT_EQ(hash, it->second) << key;
        }
    }

    fs::path dir_;
};

// Every `step` ms from `from` to `to`, in seconds as --at takes them.
std::string Times(int from, int to, int step) {
    std::string out;
    char text[32];
    for (int t = from; t <= to; t += step) {
        std::snprintf(text, sizeof text, "%s%d.%03d", out.empty() ? "" : ",", t / 1000, t % 1000);
        out += text;
    }
    return out;
}

// One saver a transition effect: two photo-like pictures, each brought on and taken off by it,
// the second over what the first left.
fs::path EffectSaver(const fs::path &dir, int index) {
    vexa::testing::WriteBmp24(dir / "first.bmp", 400, 240, [](int x, int y) {
        return static_cast<std::uint32_t>(((x * 3 + y) & 0xFF) << 16 | ((y * 255 / 240) << 8) | ((x ^ y) & 0xFF));
    });
    vexa::testing::WriteBmp24(dir / "second.bmp", 333, 251, [](int x, int y) {
        return static_cast<std::uint32_t>(((x * y / 7) & 0xFF) << 16 | ((x * 2) & 0xFF) << 8 | 0x40);
    });
    std::string effect = kEffectNames[index];
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Frames\"\nbackground = \"#102030\"\nscreen = [640, 480]\n"
                                  << "[[item]]\ntype = \"picture\"\nfile = \"first.bmp\"\nappear = \"" << effect
                                  << "\"\ndisappear = \"" << effect << "\"\nspeed = 80\nwait = 1\n"
                                  << "[[item]]\ntype = \"picture\"\nfile = \"second.bmp\"\nanchor = \"top-left\"\n"
                                  << "x = 20\ny = 30\nappear = \"" << effect << "\"\ndisappear = \"" << effect
                                  << "\"\nspeed = 80\nwait = 1\n";
    fs::path saver = dir / ("effect-" + std::to_string(index) + ".scr");
    EXPECT_TRUE(RunQuietly(Tool() + " build " + (dir / "m.toml").string() + " -o " + saver.string() + " --content-only"));
    return saver;
}

const char *const kScreens[] = {"640x480", "1920x1080"};

class EffectFrameHashes : public FrameHashes, public ::testing::WithParamInterface<std::tuple<int, const char *>> {};

TEST_P(EffectFrameHashes, AreTheKeptOnes) {
    auto [index, screen] = GetParam();
    fs::path saver = EffectSaver(dir_, index);
    // Ticks of 10 ms: both cycles within the rendered seconds, each transition over several
    // frames (finer where frames are cheap).
    const int every = std::string(screen) == "640x480" ? 100 : 300;
    Check("effect-" + std::to_string(index), saver, screen, 9, Times(0, 9000, every), true, "--timer-resolution 10");
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectFrameHashes,
                         ::testing::Combine(::testing::Range(0, 12), ::testing::ValuesIn(kScreens)),
                         [](const auto &info) {
                             return "effect" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

class DemoFrameHashes : public FrameHashes, public ::testing::WithParamInterface<const char *> {};

TEST_P(DemoFrameHashes, AreTheKeptOnes) {
    fs::path content = dir_ / "content";
    fs::create_directories(content);
    fs::path demo = fs::path(VEXA_SOURCE_DIR) / "demo";
    ASSERT_TRUE(RunQuietly("python3 " + (demo / "make-pictures.py").string() + " " + content.string()));
    fs::copy_file(demo / "demo-saver.toml", content / "demo-saver.toml");
    fs::copy_file(demo / "showcase.txt", content / "showcase.txt");
    fs::path saver = dir_ / "demo.scr";
    ASSERT_TRUE(RunQuietly(Tool() + " build " + (content / "demo-saver.toml").string() + " -o " + saver.string() + " --content-only"));
    // Its sound depends on the soundfonts of the machine; its frames do not.
    Check("demo", saver, GetParam(), 40, Times(0, 40000, 1000), false);
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoFrameHashes, ::testing::ValuesIn(kScreens),
                         [](const auto &info) { return std::string("demo_") + info.param; });

}  // namespace
