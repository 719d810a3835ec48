// Animated GIFs and animation blocks: `vexa extract` writes an animation as a GIF, and
// `vexa build` makes from that GIF the same frames again (places, colours, delays,
// transparency as flag bit 0, disposal to the background as flag bit 1). An independent
// decoder reads the written GIF as viewers show it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

#include "anim/animation.h"
#include "saverfile/saver_fixture.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Appends to `out`, so one string gathers the output of several runs and a failed assertion prints
// all of it.
int Tool(const std::string &args, std::string *out) {
    const vexa::test::ToolResult r = vexa::test::RunTool(args);
    out->append(r.out);
    return r.status;
}

// A 24-bit BMP of w x h: `colour` (0x00RRGGBB) with a `key`-coloured border one pixel wide.
void WriteBmp(const fs::path &path, int w, int h, std::uint32_t colour, std::uint32_t key) {
    // Rows are appended from y = 0 although a positive BMP height means bottom row first. The
    // picture is the same upside down, so the order does not show. Each pixel is stored blue,
    // green, red, and each row is padded to a multiple of 4 bytes: 6 pixels take 18 bytes and are
    // stored as 20.
    std::string rows;
    for (int y = 0; y < h; y++) {
        std::string row;
        for (int x = 0; x < w; x++) {
            std::uint32_t c = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? key : colour;
            row += (char)(c & 0xFF), row += (char)(c >> 8 & 0xFF), row += (char)(c >> 16);
        }
        while (row.size() % 4) row += '\0';
        rows += row;
    }
    std::string s = "BM";
    // Both helpers copy the value's bytes as they lie in memory, which gives the little-endian
    // order a BMP needs on a little-endian machine.
    auto le32 = [&](std::uint32_t v) { s.append((const char *)&v, 4); };
    auto le16 = [&](std::uint16_t v) { s.append((const char *)&v, 2); };
    // The pixels start at 54, the 14-byte file header plus the 40-byte info header. A 6 x 10
    // picture has 200 bytes of rows, so its file size is 254.
    le32(54 + (std::uint32_t)rows.size()), le32(0), le32(54);
    le32(40), le32((std::uint32_t)w), le32((std::uint32_t)h), le16(1), le16(24), le32(0),
        le32((std::uint32_t)rows.size());
    le32(0), le32(0), le32(0), le32(0);
    std::ofstream(path, std::ios::binary) << s << rows;
}

// One stored frame, copied out of its block. `rgb` and `index` run in step: pixel (x, y) is at y *
// width + x in both.
struct Frame {
    OBJECTANIMFRAME record;
    std::vector<std::uint32_t> rgb;  // top-down 0x00RRGGBB
    std::vector<int> index;          // top-down colour indices
    int width, height;
};

// When a file holds no animation block, the head stays zero and the list empty, so a test should
// check the number of frames before indexing them.
struct Animation {
    ANIMDATA head;
    std::vector<Frame> frames;
};

// Gives each test an empty folder and a way to read built files back. The process id in the
// folder's name keeps test processes running side by side apart.
class AnimationGif : public saverfixture::PlatformTest {
protected:
    fs::path dir = fs::path(::testing::TempDir()) / ("vexa-animation-gif-" + std::to_string(::getpid()));
    void SetUp() override {
        PlatformTest::SetUp();
        // Tests run in one process share the folder's name. Without this, a GIF left in `out` by
        // one test could be picked up by the next one's search.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The only animation block of a saver file.
    Animation LoadAnimation(const fs::path &file) {
        Animation a{};
        // The block set is emptied and zeroed before loading, since one test loads two files in
        // turn through the same set.
        FreeBlocks(window, set.get());
        std::memset(set.get(), 0, sizeof(BLOCKSET));
        EXPECT_EQ(LoadScrFileEx(list, set.get(), file.c_str(), &error), 1) << (error.reason ? error.reason : "");
        for (LRESULT i = 0; i < Count(); i++) {
            BLOCK b = Block((int)i);
            if (b.type != TAG_ANIM) continue;
            // The pointer is used only until GlobalUnlock below, so everything a test needs is
            // copied into `a`, which then outlives the next load.
            const BYTE *d = (const BYTE *)GlobalLock(b.hdata);
            std::memcpy(&a.head, d, sizeof(a.head));
            for (LONG f = 0; f < a.head.framecount; f++) {
                Frame fr;
                const BYTE *dib = FindAnimationImage(d, f, &fr.record);
                BITMAPINFOHEADER h;
                std::memcpy(&h, dib, sizeof(h));
                fr.width = h.biWidth, fr.height = h.biHeight;
                // The offsets below hold only for 8-bit images: 40 bytes of header, then 256 table
                // entries of 4 bytes, then the pixels.
                EXPECT_EQ(h.biBitCount, 8);
                // Rows are padded to 4 bytes: a width of 9 gives a stride of 12.
                DWORD stride = ((DWORD)h.biWidth + 3) & ~3u;
                // The DIB keeps its bottom row first, so walking from the last row down to 0
                // yields the pixels from the top.
                for (LONG y = h.biHeight - 1; y >= 0; y--)
                    for (LONG x = 0; x < h.biWidth; x++) {
                        BYTE i8 = dib[40 + 1024 + y * stride + x];
                        // A table entry is blue, green, red and an unused byte, hence the reversed
                        // order when the word is put together.
                        const BYTE *q = dib + 40 + i8 * 4;
                        fr.index.push_back(i8);
                        fr.rgb.push_back((std::uint32_t)q[2] << 16 | q[1] << 8 | q[0]);
                    }
                a.frames.push_back(fr);
            }
            GlobalUnlock(b.hdata);
        }
        return a;
    }
};

// Builds frames from BMPs, extracts the GIF, builds again from that GIF and compares the two
// blocks, then decodes the GIF with stb_image. The second check matters because extract and build
// could share a mistake that cancels out in the round trip.
TEST_F(AnimationGif, ExtractWritesAGifThatBuildsTheSameFramesAgain) {
    WriteBmp(dir / "a.bmp", 12, 8, 0xFF0000, 0x000000);
    WriteBmp(dir / "b.bmp", 6, 10, 0x00FF00, 0xFFFFFF);
    WriteBmp(dir / "c.bmp", 9, 9, 0x0000FF, 0x808080);
    // The delays are multiples of 10 because a GIF counts hundredths of a second: 120 ms is stored
    // as 12 and comes back unchanged. The three frames do not overlap, so each can be probed on
    // its own.
    std::ofstream(dir / "frames.toml")
        << "[saver]\ntitle = \"gif\"\ncreated = 1\nowner = \"o\"\norganisation = \"g\"\n"
           "[[item]]\ntype = \"animation\"\nwidth = 40\nheight = 30\nloop = 3\n"
           "frames = [\n"
           "  { file = \"a.bmp\", bits = 8, delay = 120, x = 0, y = 0, transparent = false },\n"
           "  { file = \"b.bmp\", bits = 8, delay = 50, x = 20, y = 5, transparent = 0 },\n"
           "  { file = \"c.bmp\", bits = 8, delay = 300, x = 7, y = 17, transparent = 0, restore = true },\n"
           "]\n";
    std::string out;
    ASSERT_EQ(
        Tool("build " + (dir / "frames.toml").string() + " -o " + (dir / "frames.scr").string() + " --content-only",
             &out),
        0)
        << out;
    ASSERT_EQ(Tool("extract " + (dir / "frames.scr").string() + " " + (dir / "out").string(), &out), 0) << out;
    fs::path gif;
    for (const auto &e : fs::directory_iterator(dir / "out"))
        if (e.path().extension() == ".gif") gif = e.path();
    ASSERT_FALSE(gif.empty()) << "no GIF written";
    // This manifest gives no size, places or delays, so those compared below must come from the
    // GIF itself.
    std::ofstream(dir / "gif.toml") << "[saver]\ntitle = \"gif\"\ncreated = 1\nowner = \"o\"\norganisation = \"g\"\n"
                                       "[[item]]\ntype = \"animation\"\nloop = 3\nfile = \""
                                    << gif.string() << "\"\n";
    ASSERT_EQ(
        Tool("build " + (dir / "gif.toml").string() + " -o " + (dir / "gif.scr").string() + " --content-only", &out), 0)
        << out;

    Animation original = LoadAnimation(dir / "frames.scr"), rebuilt = LoadAnimation(dir / "gif.scr");
    ASSERT_EQ(original.frames.size(), 3u);
    ASSERT_EQ(rebuilt.frames.size(), 3u);
    EXPECT_EQ(rebuilt.head.width, 40) << "the GIF's screen is the window";
    EXPECT_EQ(rebuilt.head.height, 30);
    for (std::size_t i = 0; i < 3; i++) {
        const Frame &o = original.frames[i], &r = rebuilt.frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(r.width, o.width);
        EXPECT_EQ(r.height, o.height);
        EXPECT_EQ(r.record.x, o.record.x);
        EXPECT_EQ(r.record.y, o.record.y);
        EXPECT_EQ(r.record.delay, o.record.delay);
        EXPECT_EQ(r.record.flags & 3, o.record.flags & 3) << "transparency and restoring";
        // The transparent index means something only when flag bit 0 is set, so it is left
        // uncompared for opaque frames.
        if (o.record.flags & 1) {
            EXPECT_EQ(r.record.transparent, o.record.transparent);
        }
        EXPECT_EQ(r.rgb, o.rgb) << "the colours of every pixel";
    }
    // Fixed values as well as the comparison above, which would also hold if both builds had lost
    // the flags.
    EXPECT_EQ(rebuilt.frames[2].record.flags & 3, 3u);
    EXPECT_EQ(rebuilt.frames[0].record.flags & 3, 0u);

    // Viewers see the frames in place, the transparent border showing what was there.
    std::ifstream in(gif, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int *delays = nullptr, w = 0, h = 0, n = 0, comp = 0;
    // Asks for 4 channels. The result is n whole canvases one after another, each already composed
    // with the frames before it, and the delays are in milliseconds.
    unsigned char *px = stbi_load_gif_from_memory(bytes.data(), (int)bytes.size(), &delays, &w, &h, &n, &comp, 4);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    ASSERT_EQ(n, 3);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(delays[0], 120);
    EXPECT_EQ(delays[2], 300);
    auto at = [&](int frame, int x, int y) {
        // Pixel (22, 7) of frame 1 is number 1200 + 7 * 40 + 22 = 1502, so its bytes start at
        // 6008. The word is packed as 0xAARRGGBB, which lets the checks below see transparency
        // too.
        const unsigned char *p = px + ((std::size_t)frame * w * h + (std::size_t)y * w + x) * 4;
        return (std::uint32_t)p[0] << 16 | p[1] << 8 | p[2] | (std::uint32_t)p[3] << 24;
    };
    EXPECT_EQ(at(0, 5, 4), 0xFFFF0000u) << "frame 1's red inside";
    EXPECT_EQ(at(1, 22, 7), 0xFF00FF00u) << "frame 2's green at its place";
    EXPECT_EQ(at(1, 5, 4), 0xFFFF0000u) << "frame 1 stays under frame 2";
    // (20, 5) is the top left corner of b, so it lies on the border, and a reaches only to x = 11.
    EXPECT_EQ(at(1, 20, 5) >> 24, 0u) << "frame 2's transparent border shows the empty canvas";
    EXPECT_EQ(at(2, 10, 20), 0xFF0000FFu) << "frame 3's blue";
    // `restore` was set on c, yet it is b that vanishes: the block marks the frame drawn after the
    // clearing, while a GIF marks the frame to be cleared.
    EXPECT_EQ(at(2, 22, 7) >> 24, 0u) << "frame 2 was disposed to the background before frame 3";
    // The pixels and the delays are separate allocations, both owned by the caller.
    stbi_image_free(px);
    free(delays);
}

// Covers a GIF disposal that the block's two flag bits cannot express: build must then store whole
// composed canvases instead of the GIF's own smaller images.
TEST_F(AnimationGif, AGifRestoringToThePreviousImageBuildsComposedFrames) {
    WriteBmp(dir / "a.bmp", 12, 8, 0xFF0000, 0x000000);
    WriteBmp(dir / "b.bmp", 6, 10, 0x00FF00, 0xFFFFFF);
    // Both frames are opaque here, so any transparency in the rebuilt block comes from composing.
    std::ofstream(dir / "frames.toml")
        << "[saver]\ntitle = \"gif\"\ncreated = 1\nowner = \"o\"\norganisation = \"g\"\n"
           "[[item]]\ntype = \"animation\"\nwidth = 30\nheight = 20\n"
           "frames = [\n"
           "  { file = \"a.bmp\", bits = 8, delay = 100, transparent = false },\n"
           "  { file = \"b.bmp\", bits = 8, delay = 100, x = 20, y = 5, transparent = false },\n"
           "]\n";
    std::string out;
    ASSERT_EQ(
        Tool("build " + (dir / "frames.toml").string() + " -o " + (dir / "frames.scr").string() + " --content-only",
             &out),
        0)
        << out;
    ASSERT_EQ(Tool("extract " + (dir / "frames.scr").string() + " " + (dir / "out").string(), &out), 0) << out;
    fs::path gif;
    for (const auto &e : fs::directory_iterator(dir / "out"))
        if (e.path().extension() == ".gif") gif = e.path();
    ASSERT_FALSE(gif.empty());
    // Every graphic control asks for disposal 3, which the block's flags cannot say.
    std::ifstream in(gif, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int patched = 0;
    // Finds each graphic control extension by its introducer, label and block size of 4; the byte
    // after these holds the flags. Disposal is bits 2 to 4, so a flags byte of 0x04 becomes 0x0C,
    // and the transparency bit 0 is kept.
    for (std::size_t i = 0; i + 3 < bytes.size(); i++)
        if ((unsigned char)bytes[i] == 0x21 && (unsigned char)bytes[i + 1] == 0xF9 && bytes[i + 2] == 4) {
            bytes[i + 3] = (char)((bytes[i + 3] & ~0x1C) | 3 << 2);
            ++patched;
        }
    // One control for each frame. A higher count would mean that image data happened to match the
    // pattern and was changed as well.
    ASSERT_EQ(patched, 2);
    std::ofstream(dir / "previous.gif", std::ios::binary) << bytes;
    // Asks for 8 bits, the depth LoadAnimation reads.
    std::ofstream(dir / "gif.toml") << "[saver]\ntitle = \"gif\"\ncreated = 1\nowner = \"o\"\norganisation = \"g\"\n"
                                       "[[item]]\ntype = \"animation\"\nbits = 8\nfile = \"previous.gif\"\n";
    ASSERT_EQ(
        Tool("build " + (dir / "gif.toml").string() + " -o " + (dir / "gif.scr").string() + " --content-only", &out), 0)
        << out;
    Animation a = LoadAnimation(dir / "gif.scr");
    ASSERT_EQ(a.frames.size(), 2u);
    for (const Frame &f : a.frames) {
        EXPECT_EQ(f.width, 30) << "composed frames cover the whole canvas";
        EXPECT_EQ(f.height, 20);
        EXPECT_EQ(f.record.x, 0);
        EXPECT_EQ(f.record.y, 0);
    }
    // The first image is put back to the canvas before it (empty) before the second is drawn:
    // the second frame shows green at (22, 7) and the screen (its transparent key) at (5, 4).
    EXPECT_EQ(a.frames[0].rgb[4 * 30 + 5], 0xFF0000u);
    EXPECT_EQ(a.frames[1].rgb[7 * 30 + 22], 0x00FF00u);
    // Must hold before the next check, since the key has a meaning only in a transparent frame.
    ASSERT_EQ(a.frames[1].record.flags & 3, 3u) << "transparent, restoring the frame before";
    // Compares the index and not the colour, because the key marks a pixel as see-through whatever
    // colour its table entry holds.
    EXPECT_EQ(a.frames[1].index[4 * 30 + 5], (int)a.frames[1].record.transparent);
}

TEST_F(AnimationGif, ADamagedGifIsAnErrorNamingTheManifestLine) {
    // The signature is right but the data ends inside the screen descriptor, so the file is
    // recognised as a GIF and fails while being read.
    std::ofstream(dir / "bad.gif", std::ios::binary) << "GIF89a\x0a\x00\x0a\x00";
    std::ofstream(dir / "bad.toml") << "[saver]\ntitle = \"gif\"\n[[item]]\ntype = \"animation\"\nfile = \"bad.gif\"\n";
    std::string out;
    // Expects exactly 1, so that a tool the shell cannot find, which gives 127, does not pass for
    // a reported error.
    EXPECT_EQ(
        Tool("build " + (dir / "bad.toml").string() + " -o " + (dir / "bad.scr").string() + " --content-only", &out),
        1);
    // The colon belongs to the search: it looks for the manifest as the start of a position, not
    // just a mention of its name.
    EXPECT_NE(out.find("bad.toml:"), std::string::npos) << out;
    EXPECT_NE(out.find("bad.gif"), std::string::npos) << out;
}

}  // namespace
