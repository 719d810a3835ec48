// `vexa render`: the PNG writer on photo-like 1920 x 1080 frames against the settings it
// replaced (adaptive filters, zlib level 3) and against libspng at level 1; the render of a
// photo-like picture to PNG frames on 4 cores against the former writer encoding as many
// frames one after the other (as the show's thread did); and 60 s of the demo at 25 frames a
// second, 1920 x 1080, on 4 cores, to PNG frames and to MP4, against ffmpeg encoding the same
// ready frames with the same settings (a lower bound).
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef VEXA_BENCH_SPNG
#include <spng.h>
#endif

#include "platform/png_writer.h"
#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "support/dib24.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1920, kHeight = 1080;

std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// A frame like a photograph: smooth light over the whole frame, soft-edged objects, fine
// grain (sensor noise of a few levels), so that neither runs nor repeats come cheap.
std::vector<std::uint32_t> PhotoFrame() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const double fx = x / double(kWidth), fy = y / double(kHeight);
            std::uint32_t p = 0;
            for (int c = 0; c < 3; c++) {
                double v = 0.5 + 0.25 * std::sin(6.0 * fx + c * 1.3 + 2 * fy) + 0.15 * std::sin(17 * fy + 9 * fx * fx + c) +
                           0.07 * std::sin(53 * fx * fy + c * 2.1);
                if ((x / 240 + y / 180) % 3 == 0) v = v * 0.6 + 0.2;
                const int grain = static_cast<int>(Hash(static_cast<std::uint32_t>(x * 7919 + y * 104729 + c)) % 9) - 4;
                const double level = std::clamp(v * 255 + grain, 0.0, 255.0);
                p = p << 8 | static_cast<std::uint32_t>(level);
            }
            pixels[static_cast<std::size_t>(y) * kWidth + x] = p;
        }
    return pixels;
}

const std::vector<std::uint32_t> &Photo() {
    static const std::vector<std::uint32_t> photo = PhotoFrame();
    return photo;
}

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The writer's former settings: libpng's adaptive filters at zlib level 3.
std::size_t FormerPng(const std::vector<std::uint32_t> &pixels) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(kWidth) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t *in = pixels.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3] = static_cast<png_byte>(in[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

#ifdef VEXA_BENCH_SPNG
// libspng at level 1 with its own filter choice.
std::size_t Spng(const std::vector<std::uint32_t> &pixels) {
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); i++) {
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{};
    ihdr.width = kWidth;
    ihdr.height = kHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int error = 0;
    void *buffer = spng_get_png_buffer(ctx, &size, &error);
    std::free(buffer);
    spng_ctx_free(ctx);
    return size;
}
#endif

double Seconds(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One photo-like frame a round with the writer; the reference encodes the same frame in the
// same round, so the ratio holds however busy the machine is.
void PngWriter(benchmark::State &state, std::size_t (*reference)(const std::vector<std::uint32_t> &)) {
    const auto &photo = Photo();
    std::vector<std::uint8_t> bytes;
    double ours = 0, theirs = 0;
    std::size_t their_bytes = 0;
    for (auto _ : state) {
        const double t = Seconds([&] { vexa::platform::EncodePng(photo.data(), kWidth, kHeight, &bytes); });
        theirs += Seconds([&] { their_bytes = reference(photo); });
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ms_per_frame"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["reference_ms_per_frame"] = theirs * 1000 / static_cast<double>(state.iterations());
    state.counters["speedup"] = theirs / ours;
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["reference_bytes"] = static_cast<double>(their_bytes);
}
BENCHMARK_CAPTURE(PngWriter, vs_former_level3, FormerPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
#ifdef VEXA_BENCH_SPNG
BENCHMARK_CAPTURE(PngWriter, vs_libspng_level1, Spng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
#endif

int Shell(const std::string &command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo saver, built from the project's own content into a folder of the benchmark's.
std::string DemoSaver(const fs::path &dir) {
    static std::string saver;
    if (!saver.empty()) return saver;
    fs::create_directories(dir / "content");
    const std::string source = VEXA_SOURCE_DIR;
    if (Shell("python3 " + source + "/demo/make-pictures.py " + (dir / "content").string() + " >/dev/null && cp " + source +
              "/demo/demo-saver.toml " + source + "/demo/showcase.txt " + (dir / "content").string() + " && " +
              VEXA_TOOL_PATH + " build " + (dir / "content" / "demo-saver.toml").string() + " -o " +
              (dir / "demo.scr").string() + " >/dev/null") == 0)
        saver = (dir / "demo.scr").string();
    return saver;
}

constexpr const char *kFourCores = "taskset -c 0-3 ";
constexpr double kFrames = 60 * 25 + 1;

// 60 s of the demo at 25 frames a second and 1920 x 1080 (1501 frames), to PNG frames or to an
// MP4; ffmpeg then encodes the PNG frames of the same run with the render's own settings.
void RenderDemo(benchmark::State &state, bool mp4) {
    const fs::path dir = fs::temp_directory_path() / "vexa-bench-render";
    const std::string saver = DemoSaver(dir);
    if (saver.empty() || Shell("command -v ffmpeg >/dev/null && command -v taskset >/dev/null") != 0) {
        state.SkipWithError("needs python3, ffmpeg and taskset");
        return;
    }
    const std::string frames = (dir / "frames").string(), video = (dir / "demo.mp4").string();
    const std::string render = std::string(kFourCores) + VEXA_TOOL_PATH + " render " + saver +
                               " --seconds 60 --fps 25 --screen 1920x1080 --out ";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        fs::remove_all(frames);
        int code = 0;
        ours += Seconds([&] { code = Shell(render + (mp4 ? video : frames)); });
        if (code != 0) {
            state.SkipWithError("vexa render failed");
            return;
        }
        if (mp4) Shell(render + frames + " >/dev/null");
        theirs += Seconds([&] {
            Shell(std::string(kFourCores) + "ffmpeg -loglevel error -nostdin -y -framerate 25 -pattern_type glob -i '" + frames +
                  "/frame-*.png' -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p " + (dir / "ffmpeg.mp4").string());
        });
        state.SetIterationTime(ours / static_cast<double>(state.iterations() ? state.iterations() : 1));
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["seconds"] = ours / rounds;
    state.counters["frames_per_second"] = kFrames * rounds / ours;
    state.counters["ffmpeg_seconds"] = theirs / rounds;
    state.counters["ffmpeg_frames_per_second"] = kFrames * rounds / theirs;
    state.counters["ratio_to_ffmpeg"] = theirs / ours;
    fs::remove_all(frames);
}
// A saver of the photo-like frame as a full-screen picture that wipes in and stays.
std::string PhotoSaver(const fs::path &dir) {
    const auto &photo = Photo();
    const SAVERBYTES dib = vexa::testing::Dib24(
        kWidth, kHeight, [&](int x, int y) { return photo[static_cast<std::size_t>(y) * kWidth + x]; });
    SCRHEADER head{};
    head.tag = MAKETAG('H', 'E', 'A', 'D');
    head.version = SCRHEADER_VERSION;
    head.screenwide = kWidth;
    head.screendeep = kHeight;
    SAVERBYTES out;
    std::size_t at = BeginSaverFile(out, head, nullptr, 0);
    SCRIMAGE image{};
    image.tag = MAKETAG('I', 'M', 'A', 'G');
    image.flags = SCRFLAG_VALID;
    image.appeareffect = 10;
    image.speed = 80;
    image.waitseconds = 60;
    image.datasize = static_cast<DWORD>(dib.size());
    AppendSaverBlock(out, &image, sizeof image, dib.data(), dib.size());
    EndSaverFile(out, at);
    fs::create_directories(dir);
    const std::string path = (dir / "photo.scr").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// 4 s of the photo at 25 frames a second (101 frames of 1920 x 1080) to PNG frames.
void BM_RenderPhotoFrames(benchmark::State &state) {
    const fs::path dir = fs::temp_directory_path() / "vexa-bench-render-photo";
    const std::string saver = PhotoSaver(dir), frames = (dir / "frames").string();
    constexpr double kCount = 4 * 25 + 1;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        fs::remove_all(frames);
        int code = 0;
        const double t = Seconds([&] {
            code = Shell(std::string(kFourCores) + VEXA_TOOL_PATH + " render " + saver +
                         " --seconds 4 --fps 25 --screen 1920x1080 --out " + frames);
        });
        if (code != 0) {
            state.SkipWithError("vexa render failed (taskset is needed)");
            return;
        }
        ours += t;
        theirs += kCount * Seconds([&] { FormerPng(Photo()); });
        state.SetIterationTime(t);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = kCount * rounds / ours;
    state.counters["former_writer_frames_per_second"] = kCount * rounds / theirs;
    state.counters["ratio_to_former"] = theirs / ours;
    fs::remove_all(dir);
}
BENCHMARK(BM_RenderPhotoFrames)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

BENCHMARK_CAPTURE(RenderDemo, png_frames, false)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(RenderDemo, mp4, true)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
