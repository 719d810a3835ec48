// Running `vexa render` in tests: the tool as a process, saver files with pictures made of
// chosen pixels, and reading back what it wrote.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "saverfile/saver_fixture.h"
#include "support/test_files.h"
#include "support/tool_run.h"

namespace rendertool {

// Runs `vexa ARGS` through the shell; returns its exit status, with what it printed to
// standard output and standard error in `out`.
inline int Vexa(const std::string &args, std::string *out, const std::string &environment = "") {
    const vexa::test::ToolResult r = vexa::test::RunTool(args, environment);
    out->append(r.out);
    return r.status;
}

// A 24-bit packed DIB of w x h whose pixel (x, y) (top-down) is colour(x, y), 0x00RRGGBB.
inline SAVERBYTES Dib24(LONG w, LONG h, const std::function<std::uint32_t(int, int)> &colour) {
    DWORD stride = (24u * (DWORD)w + 31) / 32 * 4;
    SAVERBYTES dib(40 + stride * (DWORD)h);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = stride * (DWORD)h;
    std::memcpy(dib.data(), &header, 40);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            BYTE *p = dib.data() + 40 + (std::size_t)stride * (DWORD)(h - 1 - y) + (std::size_t)x * 3;
            p[0] = (BYTE)c, p[1] = (BYTE)(c >> 8), p[2] = (BYTE)(c >> 16);
        }
    return dib;
}

// A saver of one picture that fills a w x h screen: it wipes in within a few tenths of a
// second and then stays for a minute.
inline std::string PictureSaver(const std::string &name, LONG w, LONG h,
                                const std::function<std::uint32_t(int, int)> &colour) {
    saverfixture::SaverFile file;
    SCRIMAGE record{};
    record.tag = TAG_IMAG;
    record.flags = SCRFLAG_VALID;
    record.speed = 80;
    record.appeareffect = 10;
    record.waitseconds = 60;
    SAVERBYTES dib = Dib24(w, h, colour);
    record.datasize = (DWORD)dib.size();
    file.AddRecord(&record, sizeof(record), dib);
    return saverfixture::WriteFile(name, file.Bytes());
}

// A PNG file's pixels as 0x00RRGGBB, top-down; empty when it cannot be read.
inline std::vector<std::uint32_t> ReadPng(const std::string &path, int *width = nullptr, int *height = nullptr) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    for (std::uint32_t &p : pixels) p &= 0xFFFFFF;
    if (width) *width = static_cast<int>(image.width);
    if (height) *height = static_cast<int>(image.height);
    return pixels;
}

inline std::string ReadText(const std::string &path) { return vexa::test::ReadFile(path); }

}  // namespace rendertool
