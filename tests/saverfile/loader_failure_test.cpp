// Malformed saver files: every failure gives the result 0 and a named reason at an offset.
#include <functional>

#include "saver_fixture.h"
#include "saverfile/limits.h"
#include "saverfile/trailer.h"

namespace {

using saverfixture::MakeAnimation;
using saverfixture::MakeDib;
using saverfixture::SaverFile;

// Rewrites the end record after the bytes before it were changed.
void Reseal(SAVERBYTES &bytes, std::size_t headerposition) {
    // The bytes must still end with the old end record, because exactly that many are cut off. The
    // new record carries checksums for the changed bytes, so a change in the header gets past the
    // checksum to the check under test.
    bytes.erase(bytes.end() - SCRENDSIZE, bytes.end());
    EndSaverFile(bytes, headerposition);
}

// The type sets how many bytes are overwritten, so callers name it: Poke<WORD> changes two bytes
// and leaves the next field alone. The copy works at unaligned offsets, but the value must fit
// inside the buffer.
template <typename T>
void Poke(SAVERBYTES &bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// The standard fixture: a runtime part, a picture, a text, and a script.
SaverFile Standard() {
    // The blocks are numbered from 0 here: picture 0, text 1, script 2. In the loaded list the
    // header comes first, so each stands one place later. Table rows rely on this order and on the
    // 300 runtime bytes.
    SaverFile f;
    f.runtime = SAVERBYTES(300, 0x5A);
    f.preview = MakeDib(4, 2, 8);
    f.AddPicture(MakeDib(6, 5, 8), true);
    f.AddText("page");
    f.AddApplet({MakeDib(2, 2, 4)}, {SAVERBYTES(20, 1)}, "end", false);
    return f;
}

// One row of the table: a change to a good file and what the load must report for it. A row builds
// on a fresh fixture, so changes do not add up.
struct FailureCase {
    const char *name;
    // Changes the standard fixture's bytes; `f` has the positions.
    std::function<void(SaverFile &f, SAVERBYTES &bytes)> mutate;
    const char *reason;
    // Includes the header but not the block that failed: a fault in block 1 leaves 2, the header
    // and block 0.
    int appended;  // blocks left in the list
    long offset;   // -1: not checked
};

// GoogleTest finds this by the argument's type and prints the name; otherwise it would dump the
// raw bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class LoaderFailure : public saverfixture::PlatformTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailure, FailsWithItsReason) {
    const FailureCase &c = GetParam();
    SaverFile f = Standard();
    SAVERBYTES bytes = f.Bytes();
    c.mutate(f, bytes);
    EXPECT_EQ(Load(bytes), 0);
    ASSERT_NE(error.reason, nullptr);
    EXPECT_STREQ(error.reason, c.reason);
    EXPECT_EQ(Count(), c.appended);
    if (c.offset >= 0) {
        EXPECT_EQ(error.offset, c.offset);
    }
}

// Must equal the length of the runtime part in Standard(), since the header follows directly
// behind it.
const std::size_t kHeader = 300;
const std::size_t kPreview = kHeader + SCRHEADERSIZE;

// Offsets into block i of the standard fixture.
std::size_t At(SaverFile &f, int i, std::size_t offset) { return f.blockpositions[i] + offset; }

// The rows go from the end record through the header, the preview and the blocks to the program
// check, which comes last and so finds all four entries in the list. The tag of the end record
// lies 52 bytes before the end, so 51 bytes cannot hold it. The header distance is stored xored
// with a mask: 0x7FFFFFFF reaches past the start of the file, and 60 leaves too little room for
// the header.
INSTANTIATE_TEST_SUITE_P(
    Table, LoaderFailure,
    ::testing::Values(
        FailureCase{"shortfile", [](SaverFile &, SAVERBYTES &b) { b.resize(51); }, "trailer-short", 0, 0},
        FailureCase{"notendb", [](SaverFile &, SAVERBYTES &b) { b[b.size() - 52] = 'X'; }, "trailer-tag", 0, -1},
        FailureCase{"distancepastfile",
                    [](SaverFile &, SAVERBYTES &b) { Poke<DWORD>(b, b.size() - 40, 0x7FFFFFFF ^ HEADERDISTANCEMASK); },
                    "header-distance", 0, -1},
        FailureCase{"distanceinsidetrailer",
                    [](SaverFile &, SAVERBYTES &b) { Poke<DWORD>(b, b.size() - 40, 60 ^ HEADERDISTANCEMASK); },
                    "header-distance", 0, -1},
        FailureCase{"headertag", [](SaverFile &, SAVERBYTES &b) { b[kHeader] = 'h'; }, "header-tag", 0, (long)kHeader},
        FailureCase{"headercrc", [](SaverFile &, SAVERBYTES &b) { b[kHeader + 900] ^= 1; }, "header-crc", 0,
                    (long)kHeader},
        FailureCase{"previewflagclear",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // The flags are part of the header, so without the new end record the load
                        // would stop at "header-crc".
                        Poke<DWORD>(b, kHeader + 8, 0);
                        Reseal(b, f.headerposition);
                    },
                    "preview-flags", 0, -1},
        FailureCase{"previewdepth2",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // Offset 14 of a bitmap header is the bit count, and 2 is not a depth the
                        // loader takes.
                        Poke<WORD>(b, kPreview + 14, 2);
                        Reseal(b, f.headerposition);
                    },
                    "preview-header", 0, (long)kPreview},
        FailureCase{"previewtoowide",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // The width is at offset 4. The size is refused as a bad header, before
                        // the missing pixels could be reported as "preview-short".
                        Poke<LONG>(b, kPreview + 4, 16385);
                        Reseal(b, f.headerposition);
                    },
                    "preview-header", 0, -1},
        FailureCase{"previewpastheader",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // The height is at offset 8. A row of four 8-bit pixels takes 4 bytes, so
                        // three rows need 12 where 8 are stored, while the header itself stays
                        // valid.
                        Poke<LONG>(b, kPreview + 8, 3);  // three rows where the header holds two
                        Reseal(b, f.headerposition);
                    },
                    "preview-short", 0, -1},
        FailureCase{"recordshort",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 0, 4), 50); }, "block-short", 1,
                    -1},
        FailureCase{"flagclear", [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 1, 8), 0); },
                    "block-flags", 2, -1},
        FailureCase{"sizepastend",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 2, 4), 0x100000); }, "block-size", 3,
                    -1},
        FailureCase{"sizebelowprefix", [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 1, 4), 3); },
                    "block-size", 2, -1},
        FailureCase{"corruptstream",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // The stream follows the image record; skipping its first two bytes keeps
                        // the zlib header intact and damages the deflated data.
                        b[At(f, 0, SCRIMAGESIZE + 2)] ^= 0xFF;
                        b[At(f, 0, SCRIMAGESIZE + 3)] ^= 0xFF;
                    },
                    "inflate", 1, -1},
        FailureCase{"datasizeclaimsgigabytes",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 0, 52), 0xF0000000u); }, "data-size", 1,
                    -1},
        FailureCase{"picturedepth16",
                    [](SaverFile &f, SAVERBYTES &b) {
                        // Uncompressed picture with a bad depth: rewrite the picture block.
                        SaverFile g = Standard();
                        SAVERBYTES dib = MakeDib(6, 5, 8);
                        Poke<WORD>(dib, 14, 16);
                        // The bad picture goes to the end, behind the text and the script, so the
                        // list holds three entries when it fails: the header and those two.
                        g.blocks.erase(g.blocks.begin());
                        g.AddPicture(dib, false);
                        b = g.Bytes();
                    },
                    "picture-header", 3, -1},
        FailureCase{"objectkind", [](SaverFile &f, SAVERBYTES &b) { b[At(f, 2, SCRAPPLETSIZE)] = 'q'; },
                    "object-kind", 3, -1},
        FailureCase{"objectsizepastblock",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<DWORD>(b, At(f, 2, SCRAPPLETSIZE + 4), 0x10000); },
                    "object-size", 3, -1},
        FailureCase{"objectcountnegative",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<LONG>(b, At(f, 2, 16), -1); }, "object-count", 3, -1},
        FailureCase{"objectcountpastdata",
                    [](SaverFile &f, SAVERBYTES &b) { Poke<LONG>(b, At(f, 2, 20), 1000); }, "object-short", 3, -1},
        FailureCase{"programcheck", [](SaverFile &, SAVERBYTES &b) { b[10] ^= 1; }, "program-check", 4, -1}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

class LoaderLimits : public saverfixture::PlatformTest {};

TEST_F(LoaderLimits, MissingFile) {
    EXPECT_EQ(LoadScrFileEx(list, set.get(), "/nonexistent/saver.scr", &error), 0);
    EXPECT_STREQ(error.reason, "open");
}

TEST_F(LoaderLimits, BadAnimationData) {
    for (int variant = 0; variant < 3; variant++) {
        SAVERBYTES anim = MakeAnimation(8, 8, 2);
        if (variant == 0) Poke<LONG>(anim, 8, 0);                // no frames
        if (variant == 1) Poke<LONG>(anim, 8, 100000);           // a table past the data
        if (variant == 2) Poke<DWORD>(anim, 48 + 60, 0xFFFFF0);  // a frame past the data
        SaverFile f;
        f.AddAnimation(anim, variant == 1);
        EXPECT_EQ(Load(f.Bytes()), 0) << variant;
        EXPECT_STREQ(error.reason, "animation-data") << variant;
        // The same list and set serve each pass, so they are emptied before the next load.
        FreeBlocks(window, set.get());
    }
}

// A tiny stream that yields more than the limit, with and without a recorded size.
TEST_F(LoaderLimits, DeflateBombStopsAtTheLimit) {
    SAVERBYTES bomb = saverfiletest::ZeroStream((std::uint64_t)MAXBLOCKDATA + 8192);
    // With 0 no size is recorded and the object grows; with 4096 it is fixed and far smaller than
    // the output. Both must end at the limit.
    for (DWORD datasize : {0u, 4096u}) {
        SaverFile f;
        // The record is made by hand so that its size can differ from what the stream really
        // yields.
        SCRIMAGE record{};
        record.tag = TAG_IMAG;
        record.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
        record.datasize = datasize;
        f.AddRecord(&record, sizeof(record), bomb);
        EXPECT_EQ(Load(f.Bytes()), 0) << datasize;
        EXPECT_STREQ(error.reason, "inflate");
        FreeBlocks(window, set.get());
    }
}

// Every prefix of a small saver file, and the file with any one byte removed, fails cleanly.
// Removing a byte of the runtime part leaves every block loaded and fails the program check.
TEST_F(LoaderLimits, TruncationSweep) {
    SaverFile f;
    f.runtime = SAVERBYTES(40, 0x11);
    f.preview = MakeDib(2, 2, 1);
    f.AddPicture(MakeDib(3, 2, 8), true);
    f.AddText("t");
    f.AddApplet({MakeDib(1, 1, 24)}, {SAVERBYTES(17, 2)}, "x", true);
    f.AddAnimation(MakeAnimation(2, 2, 1), true);
    SAVERBYTES bytes = f.Bytes();
    // Starts with an empty file and stops one byte short of the whole, which would load.
    for (std::size_t cut = 0; cut < bytes.size(); cut++) {
        SAVERBYTES prefix(bytes.begin(), bytes.begin() + cut);
        ASSERT_EQ(Load(prefix, "prefix.scr"), 0) << "prefix of " << cut;
        ASSERT_NE(error.reason, nullptr);
        FreeBlocks(window, set.get());
    }
    for (std::size_t at = 0; at < bytes.size(); at++) {
        SAVERBYTES cut = bytes;
        cut.erase(cut.begin() + (long)at);
        ASSERT_EQ(Load(cut, "cut.scr"), 0) << "byte " << at << " removed";
        // The header is found by its distance from the end, so losing one of the 40 runtime bytes
        // moves everything together and the header, picture, text, script and animation still
        // load. Past them the reason depends on where the byte was, so only the result is checked.
        if (at < f.runtime.size()) {
            EXPECT_STREQ(error.reason, "program-check");
            EXPECT_EQ(Count(), 5);
        }
        FreeBlocks(window, set.get());
    }
}

}  // namespace
