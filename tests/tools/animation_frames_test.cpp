// `vexa build` of an animation from a list of frames: a transparent colour given for a frame
// stored with a colour table becomes that colour's entry in the table.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "anim/animation.h"
#include "saverfile/saver_fixture.h"

namespace {

class AnimationFrames : public saverfixture::PlatformTest {};

TEST_F(AnimationFrames, AColourNamesItsEntryInAFramesTable) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vexa-frames-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // An 8-bit frame whose table is 256 grey levels: entry i is (i, i, i).
    SAVERBYTES dib = saverfixture::MakeDib(16, 8, 8);
    std::ofstream bmp(dir / "frame.bmp", std::ios::binary);
    std::uint32_t file_size = 14 + static_cast<std::uint32_t>(dib.size()), pixels = 14 + 40 + 1024;
    bmp.write("BM", 2);
    bmp.write(reinterpret_cast<const char *>(&file_size), 4);
    bmp.write("\0\0\0\0", 4);
    bmp.write(reinterpret_cast<const char *>(&pixels), 4);
    bmp.write(reinterpret_cast<const char *>(dib.data()), static_cast<std::streamsize>(dib.size()));
    bmp.close();
    std::ofstream(dir / "m.toml") << "[saver]\n[[item]]\ntype = \"animation\"\n"
                                     "frames = [ { file = \"frame.bmp\", bits = 8, transparent = 0x1B1B1B } ]\n";
    std::string command = std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " --content-only -o " +
                          (dir / "a.vxs").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "a.vxs", std::ios::binary);
    SAVERBYTES bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Load(bytes), 1) << (error.reason ? error.reason : "");
    BLOCK block = Block(1);
    ASSERT_EQ(block.type, static_cast<DWORD>(TAG_ANIM));
    const BYTE *data = static_cast<const BYTE *>(GlobalLock(block.hdata));
    ASSERT_NE(data, nullptr);
    OBJECTANIMFRAME frame;
    std::memcpy(&frame, data + sizeof(ANIMDATA), sizeof frame);
    EXPECT_EQ(frame.flags & 1u, 1u) << "the frame is transparent";
    // The first pixel's grey, 27, is in the stored frame's table: its entry is the key.
    ASSERT_LT(frame.transparent, 256u) << "the colour was not turned into a table entry";
    const BYTE *entry = data + frame.offset + 40 + frame.transparent * 4;
    EXPECT_EQ(entry[0], 27);
    EXPECT_EQ(entry[1], 27);
    EXPECT_EQ(entry[2], 27);
    GlobalUnlock(block.hdata);
    fs::remove_all(dir);
}

}  // namespace
