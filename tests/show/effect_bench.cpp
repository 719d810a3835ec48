// Golden frames of the show bench: exact comparison with PNG files, written only on request.
#include "show/effect_bench.h"

#include <filesystem>

#include "platform/png_writer.h"
#include "support/golden_image.h"

namespace vexa::showtest {
namespace {

// Goldens live in the source tree, so an update rewrites the files there and not copies in the
// build folder. The name comes without its extension.
std::filesystem::path GoldenPath(const std::string &name) {
    return std::filesystem::path(VEXA_SOURCE_DIR) / "tests" / "show" / "goldens" / (name + ".png");
}

}  // namespace

// The first frame sets the layout, so all frames should share its width. Three frames 64 wide give
// 3 * 66 - 2 = 196 pixels, starting at 0, 66 and 132. Taller frames are cut, and shorter ones
// leave grey below.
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

// Each source pixel becomes a factor by factor block without blending: at factor 3, output columns
// 0 to 2 all read column 0.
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
    // A failure to make the folder is not reported here; it surfaces when the write below returns
    // false.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::string error;
    return platform::WritePng(path, frame.pixels.data(), frame.width, frame.height, &error);
}

::testing::AssertionResult MatchesGolden(const std::string &name, const Frame &actual) {
    // The prefix is not part of the golden's file name, which uses the bare name.
    return vexa::testing::MatchesGolden(GoldenPath(name).string(), "show-" + name, actual.pixels.data(), actual.width,
                                        actual.height);
}

}  // namespace vexa::showtest
