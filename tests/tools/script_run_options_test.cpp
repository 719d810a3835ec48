// `vexa script run` with the script's numbered pictures and a screenshot of the screen it drew.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/tool_run.h"

namespace {

using ToolRun = vexa::test::ToolResult;
// The arguments are one string, split later, so the paths put into it must hold no spaces; those
// from Folder hold none.
ToolRun RunScript(const std::string &args) { return vexa::test::RunTool("script run " + args); }

// mkdtemp fills in the X's in place and creates the folder, so each call gives a fresh one and the
// tests cannot meet each other's files.
std::string Folder() {
    char path[] = "/tmp/vexa-run-options-XXXXXX";
    EXPECT_NE(mkdtemp(path), nullptr);
    return path;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the tool reads it.
void Write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A w x h RGB PNG of one colour, through libpng.
void WriteSolidPng(const std::string &path, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    // A failed ASSERT leaves only this helper; the calling test goes on and then fails on the
    // missing picture.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // 8 bits a channel and no alpha: 3 bytes a pixel, which is the size the row below is given.
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    // The colour is the same everywhere, so one row serves for all h lines.
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(ScriptRunOptions, NumberedPicturesAndTheScreenshot) {
    const std::string dir = Folder();
    WriteSolidPng(dir + "/red.png", 20, 10, 255, 0, 0);
    Write(dir + "/draw.vs",
          "declareint(@w)\ndeclareint(@h)\ngetpicturedimensions(7,@w,@h,@h)\ndrawpicture(7,5,5)\nend()\n");
    // The picture is given number 7 because the script asks for 7; the 100x80 screen leaves room
    // around it.
    const ToolRun r = RunScript(dir + "/draw.vs --pictures 7=" + dir + "/red.png --screen 100x80 --screenshot " + dir +
                                "/shot.png --json");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"w\", \"kind\": \"int\", \"value\": 20}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"h\", \"kind\": \"int\", \"value\": 10}"), std::string::npos) << r.out;
    vexa::testing::PixelImage shot;
    ASSERT_TRUE(vexa::testing::ReadPng(dir + "/shot.png", &shot));
    ASSERT_EQ(shot.width, 100);
    ASSERT_EQ(shot.height, 80);
    // Shifts green and blue out and leaves red. 20 x 10 pixels drawn at (5,5) cover x 5 to 24 and
    // y 5 to 14, so (24,14) is the last red pixel and (25,15) lies just outside.
    auto at = [&](int x, int y) { return shot.At(x, y) >> 16; };
    EXPECT_EQ(at(5, 5), 255) << "the picture's corner";
    EXPECT_EQ(at(24, 14), 255) << "its far corner";
    EXPECT_EQ(at(25, 15), 0) << "past the picture";

    // A number the script does not have.
    const ToolRun missing = RunScript(dir + "/draw.vs --pictures 1=" + dir + "/red.png --json");
    EXPECT_EQ(missing.status, 1) << missing.out;
    // The script still asks for picture 7 but only 1 exists: the run starts and ends with error
    // 16, status 1.
    EXPECT_NE(missing.out.find("\"error\": 16"), std::string::npos) << missing.out;
}

TEST(ScriptRunOptions, BadObjectArgumentsAreRefused) {
    const std::string dir = Folder();
    WriteSolidPng(dir + "/red.png", 4, 4, 255, 0, 0);
    Write(dir + "/s.vs", "end()\n");
    Write(dir + "/noise.wav", "not a wave file at all");
    // The script is a bare end(), so a failure can come only from the options. The numbers 0 and
    // 16384 get the same refusal as the letter x: the range is checked along with the form.
    const struct {
        std::string args, message;
    } cases[] = {
        {"--pictures x=" + dir + "/red.png", "is not N=FILE"},
        {"--pictures 0=" + dir + "/red.png", "is not N=FILE"},
        {"--pictures 16384=" + dir + "/red.png", "is not N=FILE"},
        {"--pictures 1=" + dir + "/red.png --pictures 1=" + dir + "/red.png", "picture 1 is given twice"},
        {"--pictures 1=" + dir + "/none.png", "none.png"},
        {"--sounds 1=" + dir + "/none.wav", "cannot read"},
        {"--sounds 1=" + dir + "/noise.wav", "noise.wav: "},
    };
    for (const auto &c : cases) {
        const ToolRun r = RunScript(dir + "/s.vs " + c.args);
        // Status 2, as for a wrong command line, and not the 1 of a script that fails while
        // running.
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

}  // namespace
