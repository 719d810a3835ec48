// Golden frames of the show bench: exact comparison with PNG files, written only on request.
#include "show/effect_bench.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/png_writer.h"

namespace vexa::showtest {
namespace {

std::filesystem::path GoldenPath(const std::string &name) {
    return std::filesystem::path(VEXA_SOURCE_DIR) / "tests" / "show" / "goldens" / (name + ".png");
}

bool LoadPng(const std::filesystem::path &path, Frame *out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.assign(static_cast<std::size_t>(out->width) * out->height, 0);
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (auto &p : out->pixels) p &= 0x00FFFFFF;
    return true;
}

}  // namespace

Frame JoinFrames(const std::vector<Frame> &frames) {
    Frame out;
    if (frames.empty()) return out;
    const int gap = 2;
    out.height = frames[0].height;
    out.width = static_cast<int>(frames.size()) * (frames[0].width + gap) - gap;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0x808080);
    int left = 0;
    for (const Frame &f : frames) {
        for (int y = 0; y < f.height && y < out.height; ++y)
            for (int x = 0; x < f.width; ++x)
                out.pixels[static_cast<std::size_t>(y) * out.width + left + x] = f.At(x, y);
        left += f.width + gap;
    }
    return out;
}

Frame Enlarge(const Frame &frame, int factor) {
    Frame out;
    out.width = frame.width * factor;
    out.height = frame.height * factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = frame.At(x / factor, y / factor);
    return out;
}

bool SaveFrame(const std::string &path, const Frame &frame) {
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::string error;
    return platform::WritePng(path, frame.pixels.data(), frame.width, frame.height, &error);
}

::testing::AssertionResult MatchesGolden(const std::string &name, const Frame &actual) {
    const char *update = std::getenv("VEXA_UPDATE_GOLDENS");
    if (update && std::strcmp(update, "1") == 0) {
        if (!SaveFrame(GoldenPath(name).string(), actual))
            return ::testing::AssertionFailure() << "cannot write golden " << GoldenPath(name);
        return ::testing::AssertionSuccess() << "golden written";
    }
    Frame golden;
    if (!LoadPng(GoldenPath(name), &golden)) {
        SaveFrame("show-failures/" + name + "-actual.png", actual);
        return ::testing::AssertionFailure()
               << "no golden " << GoldenPath(name) << " (run with VEXA_UPDATE_GOLDENS=1 to create it)";
    }
    if (golden == actual) return ::testing::AssertionSuccess();
    Frame diff = actual;
    int differing = 0, first_x = -1, first_y = -1;
    if (golden.width == actual.width && golden.height == actual.height) {
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x) {
                bool same = golden.At(x, y) == actual.At(x, y);
                diff.pixels[static_cast<std::size_t>(y) * diff.width + x] = same ? 0 : 0xFF0000;
                if (!same && differing++ == 0) first_x = x, first_y = y;
            }
    }
    SaveFrame("show-failures/" + name + "-actual.png", actual);
    SaveFrame("show-failures/" + name + "-diff.png", diff);
    return ::testing::AssertionFailure() << name << ": got " << actual.width << "x" << actual.height << ", expected "
                                         << golden.width << "x" << golden.height << "; " << differing
                                         << " pixels differ, first at " << first_x << "," << first_y
                                         << " (actual and diff in show-failures/)";
}

}  // namespace vexa::showtest
