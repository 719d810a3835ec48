/*
 * Loads PNGs as 0x00RRGGBB words through libpng's simplified API and checks drawn pictures against
 * stored ones. MatchesGolden looks at the environment first, and in update mode it writes the
 * golden and compares nothing. Otherwise it loads the golden with ReadPng, compares the sizes,
 * then the pixels, and leaves its pictures under ArtifactPath when it fails.
 */
#include "support/golden_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/png_writer.h"

namespace vexa::testing {

bool ReadPng(const std::string &path, PixelImage *out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    // A stride of 0 means rows packed without gaps, which is how the vector is sized. `out` is
    // filled only after this succeeds, so a failed read leaves the caller's image as it was.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Drops the alpha byte, so an opaque red read as 0xFFFF0000 becomes 0x00FF0000.
    for (auto &p : pixels) p &= 0x00FFFFFF;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels = std::move(pixels);
    return true;
}

std::string ArtifactPath(const std::string &file) {
    std::filesystem::path dir = std::filesystem::path(VEXA_BINARY_DIR) / "test-artifacts";
    std::error_code ec;
    // The error_code overload does not throw; a folder that cannot be made shows up when the
    // picture is written.
    std::filesystem::create_directories(dir, ec);
    return (dir / file).string();
}

::testing::AssertionResult MatchesGolden(const std::string &golden, const std::string &name,
                                         const std::uint32_t *pixels, int width, int height, int tolerance,
                                         int allowed_bad) {
    std::string error;
    const char *update = std::getenv("VEXA_UPDATE_GOLDENS");
    if (update && std::strcmp(update, "1") == 0) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path(), ec);
        if (!platform::WritePng(golden, pixels, width, height, &error))
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
        return ::testing::AssertionSuccess() << "golden written";
    }
    const std::string actual = ArtifactPath(name + "-actual.png");
    PixelImage expected;
    if (!ReadPng(golden, &expected)) {
        platform::WritePng(actual, pixels, width, height, &error);
        return ::testing::AssertionFailure() << "no golden " << golden
                                             << " (VEXA_UPDATE_GOLDENS=1 makes it); actual in " << actual;
    }
    // The sizes must agree before the loop, because one index walks both pixel arrays.
    if (expected.width != width || expected.height != height) {
        platform::WritePng(actual, pixels, width, height, &error);
        return ::testing::AssertionFailure() << name << ": got " << width << "x" << height << ", golden "
                                             << expected.width << "x" << expected.height << "; actual in " << actual;
    }
    std::vector<std::uint32_t> diff(expected.pixels.size());
    int bad = 0, first_x = -1, first_y = -1;
    for (std::size_t i = 0; i < diff.size(); ++i) {
        // A pixel is judged by its worst channel: 0x102030 against 0x102433 differs by 0, 4 and 3,
        // so it passes a tolerance of 4 and is bad at 3.
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int((pixels[i] >> shift) & 0xFF) - int((expected.pixels[i] >> shift) & 0xFF)));
        if (worst > tolerance) {
            if (bad++ == 0) first_x = int(i % width), first_y = int(i / width);
            diff[i] = 0xFF0000;
        } else {
            // Matching pixels are dimmed to a quarter so that the red ones stand out. The mask
            // clears the bits shifted in from the channel above: 0xFF8040 becomes 0x3F2010.
            diff[i] = (pixels[i] >> 2) & 0x3F3F3F;
        }
    }
    if (bad <= allowed_bad) return ::testing::AssertionSuccess();
    const std::string difference = ArtifactPath(name + "-diff.png");
    platform::WritePng(actual, pixels, width, height, &error);
    platform::WritePng(difference, diff.data(), width, height, &error);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ from " << golden << " by more than "
                                         << tolerance << " (" << allowed_bad << " allowed), first at " << first_x << ","
                                         << first_y << "; see " << actual << " and " << difference;
}

}  // namespace vexa::testing
