// Inflating ahead through the platform's inflate module changes nothing a load shows: the same
// blocks with the same bytes, and for a file that fails, the same reason, offset and blocks
// left in the list, whichever block fails. And the total of what a load keeps in memory is
// bounded: hostile files fail with "data-budget" before the memory is taken.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <random>

#include "platform/kernel/inflate_module.h"
#include "platform/kernel/library_table.h"
#include "saver_fixture.h"
#include "saverfile/limits.h"

namespace {

using saverfixture::MakeDib;
using saverfixture::SaverFile;

// What one load gave: the result, the failure, and every block's data.
struct Outcome {
    int ok;
    std::string reason;
    LONG offset;
    std::vector<SAVERBYTES> data;
};

// Dates the file's last write a minute back: only a file written a while ago is inflated ahead.
void Settle(const std::string &path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// How the streams are inflated: by the walk alone, by the module during the load, or by the
// module ahead of the load (as the runtime does while it opens its display).
enum class Inflater { Walk, Module, Ahead };

class ParallelLoad : public saverfixture::PlatformTest {
protected:
    Outcome LoadOnce(const SAVERBYTES &bytes, Inflater inflater) {
        if (inflater == Inflater::Walk) vexa::platform::UnregisterBuiltinModule(INFLATEMODULE);
        const std::string path = saverfixture::WriteFile("fixture.scr", bytes);
        if (inflater == Inflater::Ahead) {
            Settle(path);
            InflateScrFileAhead(path.c_str());
        }
        Outcome o;
        o.ok = LoadScrFileEx(list, set.get(), path.c_str(), &error);
        o.reason = error.reason ? error.reason : "";
        o.offset = error.offset;
        for (LRESULT i = 0; i < Count(); i++) {
            BLOCK b = Block((int)i);
            SAVERBYTES d;
            if (b.hdata != 0) {
                const BYTE *p = (const BYTE *)GlobalLock(b.hdata);
                d.assign(p, p + GlobalSize(b.hdata));
                GlobalUnlock(b.hdata);
            }
            o.data.push_back(d);
        }
        FreeBlocks(window, set.get());
        vexa::platform::RegisterInflateModule();
        return o;
    }
    void ExpectSame(const SAVERBYTES &bytes, const std::string &what) {
        Outcome serial = LoadOnce(bytes, Inflater::Walk);
        for (Inflater inflater : {Inflater::Module, Inflater::Ahead}) {
            Outcome parallel = LoadOnce(bytes, inflater);
            const std::string how = what + (inflater == Inflater::Ahead ? ", inflated ahead" : ", in the load");
            EXPECT_EQ(parallel.ok, serial.ok) << how;
            EXPECT_EQ(parallel.reason, serial.reason) << how;
            EXPECT_EQ(parallel.offset, serial.offset) << how;
            ASSERT_EQ(parallel.data.size(), serial.data.size()) << how;
            for (std::size_t i = 0; i < serial.data.size(); i++)
                EXPECT_TRUE(parallel.data[i] == serial.data[i]) << how << ", block " << i;
        }
    }
};

// Pictures of noise over gradients, each its own, so a mix-up between blocks shows.
SAVERBYTES Photo(int seed) {
    SAVERBYTES dib = MakeDib(64, 48, 24);
    std::mt19937 random(seed);
    for (std::size_t i = 40; i < dib.size(); i++) dib[i] = (BYTE)(i / 7 + (random() & 15));
    return dib;
}

SaverFile Pictures(int n) {
    SaverFile f;
    f.runtime = SAVERBYTES(100, 0x33);
    for (int i = 0; i < n; i++) f.AddPicture(Photo(i), true);
    return f;
}

// Where the data of block i begins.
LONG DataAt(const SaverFile &f, int i) { return (LONG)(f.blockpositions[i] + SCRIMAGESIZE); }

TEST_F(ParallelLoad, SameBlocksAsOneAfterTheOther) {
    SaverFile f = Pictures(10);
    f.AddPicture(Photo(50), true, false);  // no recorded size: a growing object
    f.AddText("between");
    SAVERBYTES big = Photo(60);
    SCRIMAGE record{};
    record.tag = TAG_IMAG;
    record.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
    SAVERBYTES stream;
    DeflateBytes(big.data(), big.size(), 9, &stream);
    // A recorded size past the picture leaves zero bytes behind it.
    record.datasize = (DWORD)big.size() + 4096;
    f.AddRecord(&record, sizeof(record), stream);
    // Bytes behind the end of the stream are ignored.
    SAVERBYTES trailing = stream;
    trailing.insert(trailing.end(), 50, 0xEE);
    record.datasize = (DWORD)big.size();
    f.AddRecord(&record, sizeof(record), trailing);
    f.AddPicture(Photo(70), true);
    SAVERBYTES bytes = f.Bytes();
    Outcome o = LoadOnce(bytes, Inflater::Module);
    ASSERT_EQ(o.ok, 1) << o.reason;
    ASSERT_EQ(o.data.size(), 16u);
    EXPECT_TRUE(o.data[1] == Photo(0));
    EXPECT_TRUE(o.data[10] == Photo(9));
    ExpectSame(bytes, "good file");
}

// The module itself: a whole stream that fits is inflated; anything else is left undone.
TEST_F(ParallelLoad, TheModuleDoesOnlyWholeStreamsThatFit) {
    SAVERBYTES plain = Photo(5);
    SAVERBYTES stream;
    DeflateBytes(plain.data(), plain.size(), 9, &stream);
    SAVERBYTES corrupt = stream;
    corrupt[30] ^= 0x5A;
    SAVERBYTES file = stream;
    file.insert(file.end(), corrupt.begin(), corrupt.end());
    file.insert(file.end(), stream.begin(), stream.end() - 1);  // cut: no checksum
    std::string path = saverfixture::WriteFile("streams.bin", file);
    HMODULE module = LoadLibraryA(INFLATEMODULE);
    ASSERT_NE(module, 0u);
    auto inflate = (INFLATESTREAMSPROC)GetProcAddress(module, INFLATEPROC);
    ASSERT_NE(inflate, nullptr);
    const LONG n = (LONG)stream.size();
    std::vector<SAVERBYTES> rooms = {SAVERBYTES(plain.size() + 10, 0xAA), SAVERBYTES(plain.size() - 1),
                                     SAVERBYTES(plain.size()), SAVERBYTES(plain.size())};
    INFLATESTREAM streams[4] = {
        {0, (DWORD)n, rooms[0].data(), (DWORD)rooms[0].size(), 0, 0},
        {0, (DWORD)n, rooms[1].data(), (DWORD)rooms[1].size(), 0, 0},  // does not fit
        {n, (DWORD)n, rooms[2].data(), (DWORD)rooms[2].size(), 0, 0},  // corrupt
        {2 * n, (DWORD)n - 1, rooms[3].data(), (DWORD)rooms[3].size(), 0, 0},
    };
    HFILE file_handle = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file_handle, HFILE_ERROR);
    _llseek(file_handle, 7, FILE_BEGIN);
    EXPECT_TRUE(inflate(file_handle, streams, 4));
    EXPECT_EQ(_llseek(file_handle, 0, FILE_CURRENT), 7) << "the file's position stays";
    _lclose(file_handle);
    FreeLibrary(module);
    EXPECT_EQ(streams[0].done, 1);
    EXPECT_EQ(streams[0].stored, plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), rooms[0].begin()));
    EXPECT_EQ(rooms[0].back(), 0xAA) << "nothing written past the output";
    EXPECT_EQ(streams[1].done, 0);
    EXPECT_EQ(streams[2].done, 0);
    EXPECT_EQ(streams[3].done, 0);
    EXPECT_FALSE(inflate(HFILE_ERROR, streams, 1));
}

// Whichever block fails, and however, the load fails as it does without the module.
TEST_F(ParallelLoad, AFailingBlockFailsTheWholeLoadAlike) {
    struct Case {
        const char *name;
        std::function<void(SaverFile &, SAVERBYTES &)> mutate;
        const char *reason;
    };
    auto poke = [](SAVERBYTES &b, std::size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); };
    const Case cases[] = {
        {"corrupt stream in the first block", [](SaverFile &f, SAVERBYTES &b) { b[DataAt(f, 0) + 2] ^= 0xFF; },
         "inflate"},
        {"corrupt stream in the middle",
         [](SaverFile &f, SAVERBYTES &b) {
             b[DataAt(f, 4) + 40] ^= 0x55;
             b[DataAt(f, 4) + 41] ^= 0x55;
         },
         "inflate"},
        {"checksum of the last block", [](SaverFile &, SAVERBYTES &b) { b[b.size() - SCRENDSIZE - 1] ^= 1; },
         "inflate"},
        {"flags cleared after good blocks", [&](SaverFile &f, SAVERBYTES &b) { poke(b, f.blockpositions[5] + 8, 0); },
         "block-flags"},
        {"size past the end", [&](SaverFile &f, SAVERBYTES &b) { poke(b, f.blockpositions[6] + 4, 0x7FFFFFF); },
         "block-size"},
        {"recorded size too large", [&](SaverFile &f, SAVERBYTES &b) { poke(b, f.blockpositions[3] + 52, MAXBLOCKDATA + 1); },
         "data-size"},
        {"picture header broken by a short recorded size",
         [&](SaverFile &f, SAVERBYTES &b) { poke(b, f.blockpositions[2] + 52, 20); }, "picture-header"},
    };
    for (const Case &c : cases) {
        SaverFile f = Pictures(8);
        SAVERBYTES bytes = f.Bytes();
        c.mutate(f, bytes);
        Outcome o = LoadOnce(bytes, Inflater::Module);
        EXPECT_EQ(o.ok, 0) << c.name;
        EXPECT_EQ(o.reason, c.reason) << c.name;
        ExpectSame(bytes, c.name);
    }
}

// A file written again after its streams were started ahead, in place or replaced by another,
// loads as that new file: what was inflated of the old one is not taken.
TEST_F(ParallelLoad, AFileChangedAfterTheStartLoadsAsItIsNow) {
    SaverFile f = Pictures(6);
    const SAVERBYTES good = f.Bytes();
    SAVERBYTES bad = good;
    bad[DataAt(f, 3) + 40] ^= 0x55;
    bad[DataAt(f, 3) + 41] ^= 0x55;
    const Outcome expected = LoadOnce(bad, Inflater::Walk);
    ASSERT_EQ(expected.reason, "inflate");
    for (bool in_place : {true, false}) {
        const std::string path = saverfixture::WriteFile("fixture.scr", good);
        Settle(path);
        InflateScrFileAhead(path.c_str());
        if (in_place) {
            saverfixture::WriteFile("fixture.scr", bad);
        } else {
            const std::string other = saverfixture::WriteFile("other.scr", bad);
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        }
        EXPECT_EQ(LoadScrFileEx(list, set.get(), path.c_str(), &error), 0) << in_place;
        EXPECT_STREQ(error.reason, "inflate") << in_place;
        EXPECT_EQ(error.offset, expected.offset) << in_place;
        EXPECT_EQ(Count(), (LRESULT)expected.data.size()) << in_place;
        FreeBlocks(window, set.get());
    }
}

// A zlib stream of a picture header followed by zeros up to `total` bytes: a picture that big
// in a stream of a few hundred bytes.
SAVERBYTES HeaderThenZeros(LONG width, LONG height, std::uint64_t total) {
    SAVERBYTES dib = MakeDib(width, height, 32);
    SAVERBYTES plain(dib.begin(), dib.begin() + 40);
    plain.resize(total, 0);
    SAVERBYTES stream;
    DeflateBytes(plain.data(), plain.size(), 9, &stream);
    return stream;
}

class LoadBudget : public saverfixture::PlatformTest {
protected:
    void TearDown() override {
        saverloadbudget = MAXLOADDATA;
        PlatformTest::TearDown();
    }
};

// Hostile files: many pictures that each declare nearly the most one block may hold, in a
// small file. The load fails at the first block past the total, with the blocks before it
// loaded, so it never takes more than the total; a growing stream stops where the total ends.
TEST_F(LoadBudget, HostileFilesFailAtTheFirstBlockPastTheTotal) {
    const LONG side = 8192, rows = 8191;  // 32 bits: just under 256 MiB
    const DWORD big = 40 + (DWORD)side * rows * 4;
    const SAVERBYTES bigstream = HeaderThenZeros(side, rows, big);
    const SAVERBYTES smallstream = HeaderThenZeros(256, 256, 40 + 256 * 256 * 4);  // 256 KiB
    struct Case {
        const char *name;
        unsigned long long budget;
        int blocks;
        const SAVERBYTES *stream;
        DWORD datasize;  // 0: not recorded, the object grows
        bool script;     // the pictures are objects of one script block
        int ok;
        LRESULT appended;  // blocks in the list, the header included
        const char *reason;
    };
    const Case cases[] = {
        {"8 pictures of 256 MiB", MAXLOADDATA, 8, &bigstream, big, false, 0, 5, "data-budget"},
        {"20 pictures of 256 MiB", MAXLOADDATA, 20, &bigstream, big, false, 0, 5, "data-budget"},
        {"growing pictures", 1 << 20, 6, &smallstream, 0, false, 0, 4, "data-budget"},
        {"pictures of a script", 1 << 20, 6, &smallstream, 0, true, 0, 1, "data-budget"},
        {"pictures within the total", 1 << 21, 6, &smallstream, 40 + 256 * 256 * 4, false, 1, 7, nullptr},
    };
    for (const Case &c : cases) {
        saverloadbudget = c.budget;
        SaverFile f;
        SCRIMAGE record{};
        record.tag = TAG_IMAG;
        record.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
        record.datasize = c.datasize;
        SAVERBYTES objects;
        for (int i = 0; i < c.blocks; i++) {
            if (c.script)
                AppendAppletObjectData(objects, KIND_PICT, i + 1, c.stream->data(), c.stream->size());
            else
                f.AddRecord(&record, sizeof(record), *c.stream);
        }
        if (c.script) {
            SCRAPPLET applet{};
            applet.tag = TAG_APPL;
            applet.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
            applet.picturecount = c.blocks;
            objects.push_back(0);
            f.AddRecord(&applet, sizeof(applet), objects);
        }
        SAVERBYTES bytes = f.Bytes();
        EXPECT_LT(bytes.size(), (std::size_t)c.blocks * 300 * 1024) << c.name;  // 260 KiB a stream
        EXPECT_EQ(Load(bytes), c.ok) << c.name;
        EXPECT_EQ(Count(), c.appended) << c.name;
        if (c.reason) {
            ASSERT_NE(error.reason, nullptr) << c.name;
            EXPECT_STREQ(error.reason, c.reason) << c.name;
            if (!c.script) {
                EXPECT_EQ(error.offset, (LONG)(f.blockpositions[c.appended - 1] + SCRIMAGESIZE)) << c.name;
            }
        }
        FreeBlocks(window, set.get());
    }
}

}  // namespace
