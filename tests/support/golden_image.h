// Pictures in tests: the one PNG reader, the one golden comparison, and where a failure leaves
// its pictures (the build folder's test-artifacts/, never the source tree).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::testing {

// Pixels as 0x00RRGGBB words, row by row from the top.
struct PixelImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file is missing or no PNG.
bool ReadPng(const std::string &path, PixelImage *out);

// BUILD/test-artifacts/FILE, the folder made on the way.
std::string ArtifactPath(const std::string &file);

// Compares pixels with the golden PNG at `golden`: every channel within `tolerance` for all but
// `allowed_bad` pixels (0 and 0: exact). VEXA_UPDATE_GOLDENS=1 writes the golden instead. A
// failure writes NAME-actual.png and NAME-diff.png (differing pixels red) to ArtifactPath.
::testing::AssertionResult MatchesGolden(const std::string &golden, const std::string &name,
                                         const std::uint32_t *pixels, int width, int height, int tolerance = 0,
                                         int allowed_bad = 0);

}  // namespace vexa::testing
