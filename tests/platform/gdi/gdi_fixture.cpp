#include "platform/gdi/gdi_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/png_writer.h"

namespace vexa::testing {

void GdiTest::StartPlatform(int width, int height, int bits) {
    platform::Shutdown();
    platform::Options options;
    options.screen_width = width;
    options.screen_height = height;
    options.bits = bits;
    std::string error;
    ASSERT_TRUE(platform::Initialize(options, &error)) << error;
}

HDC GdiTest::ColourDc(int w, int h, COLORREF fill, HBITMAP *bitmap) {
    HDC screen = GetDC(0);
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(0, screen);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, b);
    Keep(b);
    dcs_.push_back(dc);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (bitmap) *bitmap = b;
    return dc;
}

HDC GdiTest::MonoDc(int w, int h, HBITMAP *bitmap) {
    HBITMAP b = CreateBitmap(w, h, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, b);
    Keep(b);
    dcs_.push_back(dc);
    if (bitmap) *bitmap = b;
    return dc;
}

std::vector<std::uint32_t> GdiTest::Pixels(HDC dc, int w, int h) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            out.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    return out;
}

std::string GdiTest::Picture(HDC dc, int x, int y, int w, int h) {
    static const std::map<COLORREF, char> legend = {
        {RGB(0, 0, 0), '.'}, {RGB(255, 255, 255), 'W'}, {RGB(255, 0, 0), 'R'}, {RGB(0, 255, 0), 'G'},
        {RGB(0, 0, 255), 'B'}, {RGB(128, 128, 128), 'g'}, {RGB(192, 192, 192), 'l'}, {RGB(223, 223, 223), 'L'}};
    std::string out;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            auto it = legend.find(GetPixel(dc, x + i, y + j));
            out += it == legend.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

std::string ArtifactPath(const std::string &file) {
    std::filesystem::create_directories("gdi-artifacts");
    return "gdi-artifacts/" + file;
}

namespace {

bool ReadPng(const std::string &path, std::vector<std::uint32_t> *pixels, int *w, int *h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> data(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) return false;
    for (auto &p : data) p &= 0xFFFFFF;
    *pixels = std::move(data);
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    return true;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string &name, const std::vector<std::uint32_t> &pixels, int w,
                                         int h, int tolerance, int allowed_bad) {
    std::string golden = std::string(VEXA_SOURCE_DIR) + "/tests/platform/gdi/golden/" + name + ".png";
    std::string error;
    const char *update = std::getenv("VEXA_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        if (!platform::WritePng(golden, pixels.data(), w, h, &error))
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
        return ::testing::AssertionSuccess() << "golden written";
    }
    std::vector<std::uint32_t> expected;
    int ew = 0, eh = 0;
    if (!ReadPng(golden, &expected, &ew, &eh))
        return ::testing::AssertionFailure() << "no golden " << golden << " (run with VEXA_UPDATE_GOLDENS=1 to make it)";
    if (ew != w || eh != h)
        return ::testing::AssertionFailure() << "size " << w << "x" << h << ", golden " << ew << "x" << eh;
    std::vector<std::uint32_t> diff(pixels.size(), 0);
    int bad = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int((pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
        if (worst > tolerance) ++bad, diff[i] = 0xFF0000;
        else diff[i] = (pixels[i] >> 2) & 0x3F3F3F;
    }
    if (bad <= allowed_bad) return ::testing::AssertionSuccess();
    platform::WritePng(ArtifactPath(name + "-actual.png"), pixels.data(), w, h, &error);
    platform::WritePng(ArtifactPath(name + "-diff.png"), diff.data(), w, h, &error);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << golden << " by more than " << tolerance
                                         << "; see gdi-artifacts/" << name << "-actual.png and -diff.png";
}

}  // namespace vexa::testing
