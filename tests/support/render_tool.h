// Running `vexa render` in tests: the tool as a process, saver files with pictures made of
// chosen pixels, and reading back what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "saverfile/saver_fixture.h"
#include "support/dib24.h"
#include "support/golden_image.h"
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

using vexa::testing::Dib24;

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
    vexa::testing::PixelImage image;
    if (!vexa::testing::ReadPng(path, &image)) return {};
    if (width) *width = image.width;
    if (height) *height = image.height;
    return std::move(image.pixels);
}

inline std::string ReadText(const std::string &path) { return vexa::test::ReadFile(path); }

}  // namespace rendertool
