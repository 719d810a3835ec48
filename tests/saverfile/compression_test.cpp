/*
 * Deflates byte patterns and inflates them again from memory and from an open file, comparing the
 * results byte for byte. The count goes in as the length of the input and, on success, comes back
 * from the memory calls as the length of the output, so the tests set it anew before each call. An
 * inflater returns a global object that the caller frees, or 0 when it fails. The fixture starts
 * the platform before each test and shuts it down after it, so objects and files are released
 * inside the test.
 */
#include "saverfile/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/runtime.h"
#include "saverfile/limits.h"
#include "saverfile/writer.h"
#include "saverfile_test_util.h"

namespace {

class Compression : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vexa::platform::Initialize(vexa::platform::Options{}, nullptr)); }
    void TearDown() override { vexa::platform::Shutdown(); }

    // The low byte of i * 31 alone would repeat every 256 bytes. The second term changes every 128
    // bytes, so data copied from a wrong place shows: at i = 128 the product 3968 has the low byte
    // 0x80, and xor 1 makes it 0x81.
    static std::vector<BYTE> Pattern(std::size_t n) {
        std::vector<BYTE> data(n);
        for (std::size_t i = 0; i < n; i++) data[i] = (BYTE)((i * 31) ^ (i >> 7));
        return data;
    }
    // Takes the length from the object itself, so a comparison also catches an object that is too
    // long. An empty object is never locked.
    static std::vector<BYTE> Contents(HGLOBAL h) {
        std::vector<BYTE> out(GlobalSize(h));
        if (!out.empty()) {
            void *p = GlobalLock(h);
            std::memcpy(out.data(), p, out.size());
            GlobalUnlock(h);
        }
        return out;
    }
    // Opens a file holding `bytes` for the file inflaters.
    static HFILE OpenBytes(const std::vector<BYTE> &bytes, const char *name) {
        std::string path = saverfiletest::WriteBytes(name, bytes);
        return _lopen(path.c_str(), OF_READ);
    }
};

TEST_F(Compression, RoundTripThroughEveryInflater) {
    std::vector<BYTE> data = Pattern(50000);  // several 8192-byte output steps
    SAVERBYTES stream;
    ASSERT_TRUE(DeflateBytes(data.data(), data.size(), 9, &stream));
    // A zlib stream begins with 0x78 for deflate with a 32 KiB window. 0xDA marks the highest
    // compression level and makes the pair 0x78DA, 30938, a multiple of 31 as zlib requires.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0xDA);

    DWORD count = (DWORD)stream.size();
    HGLOBAL h = UncompressData(stream.data(), &count, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(count, data.size());
    EXPECT_EQ(Contents(h), data);
    GlobalFree(h);

    HFILE file = OpenBytes(stream, "stream.z");
    count = (DWORD)stream.size();
    h = UncompressDataFromFile(file, &count, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Contents(h), data);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), (LONG)stream.size()) << "left behind the consumed bytes";
    GlobalFree(h);

    // The call before left the position behind the stream, and the inflater reads from the current
    // position.
    _llseek(file, 0, FILE_BEGIN);
    count = (DWORD)stream.size();
    h = UncompressDataFromFileEx(file, &count, 1, (DWORD)data.size());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(count, data.size());
    EXPECT_EQ(Contents(h), data);
    GlobalFree(h);
    _lclose(file);
}

TEST_F(Compression, ExStoresExactlyItsCapacity) {
    std::vector<BYTE> data = Pattern(30000);
    SAVERBYTES stream;
    ASSERT_TRUE(DeflateBytes(data.data(), data.size(), 9, &stream));
    // The capacities are a single byte, part of an output step, exactly one step, and two steps
    // with 3616 bytes of a third. Running out of room is no failure here.
    for (DWORD capacity : {1u, 100u, 8192u, 20000u}) {
        HFILE file = OpenBytes(stream, "cap.z");
        DWORD count = (DWORD)stream.size();
        HGLOBAL h = UncompressDataFromFileEx(file, &count, 1, capacity);
        ASSERT_NE(h, 0u) << capacity;
        EXPECT_EQ(count, capacity);
        EXPECT_EQ(GlobalSize(h), capacity);
        EXPECT_EQ(Contents(h), std::vector<BYTE>(data.begin(), data.begin() + capacity));
        GlobalFree(h);
        _lclose(file);
    }
}

TEST_F(Compression, TruncatedStreamGivesWhatWasProduced) {
    std::vector<BYTE> data = Pattern(40000);
    SAVERBYTES stream;
    ASSERT_TRUE(DeflateBytes(data.data(), data.size(), 1, &stream));
    // Half a stream in memory still gives an object, so a nonzero handle does not prove the stream
    // was complete. Only the count tells how much came out.
    DWORD cut = (DWORD)stream.size() / 2;
    DWORD count = cut;
    HGLOBAL h = UncompressData(stream.data(), &count, 1);
    ASSERT_NE(h, 0u);
    ASSERT_GT(count, 0u);
    ASSERT_LT(count, data.size());
    EXPECT_EQ(Contents(h), std::vector<BYTE>(data.begin(), data.begin() + count));
    GlobalFree(h);

    // From a file whose end comes before the claimed compressed length: a short read fails.
    HFILE file = OpenBytes(SAVERBYTES(stream.begin(), stream.begin() + cut), "short.z");
    count = (DWORD)stream.size();
    EXPECT_EQ(UncompressDataFromFile(file, &count, 1), 0u);
    _lclose(file);
}

TEST_F(Compression, EmptyOutputAndCorruptStreamsFail) {
    // Deflating nothing gives a valid stream, but inflating it returns 0, the same result as a
    // failure.
    SAVERBYTES empty;
    ASSERT_TRUE(DeflateBytes(nullptr, 0, 9, &empty));
    DWORD count = (DWORD)empty.size();
    EXPECT_EQ(UncompressData(empty.data(), &count, 1), 0u);
    HFILE file = OpenBytes(empty, "empty.z");
    count = (DWORD)empty.size();
    EXPECT_EQ(UncompressDataFromFile(file, &count, 1), 0u);
    _lclose(file);

    std::vector<BYTE> data = Pattern(1000);
    SAVERBYTES stream;
    ASSERT_TRUE(DeflateBytes(data.data(), data.size(), 9, &stream));
    // Bytes 5 and 6 lie behind the two-byte zlib header, so the damage is in the deflated data.
    // The junk below fails at the header: 0x0102 is 258, not a multiple of 31.
    stream[5] ^= 0xFF;
    stream[6] ^= 0xFF;
    count = (DWORD)stream.size();
    EXPECT_EQ(UncompressData(stream.data(), &count, 1), 0u);
    const BYTE junk[] = {1, 2, 3, 4, 5, 6};
    count = sizeof(junk);
    EXPECT_EQ(UncompressData(junk, &count, 1), 0u);
}

// A stream of a few hundred kilobytes that inflates to more than the limit.
TEST_F(Compression, BombStopsAtTheLimit) {
    SAVERBYTES bomb = saverfiletest::ZeroStream((std::uint64_t)MAXBLOCKDATA + (1u << 20));
    ASSERT_LT(bomb.size(), 1u << 20);
    DWORD count = (DWORD)bomb.size();
    EXPECT_EQ(UncompressData(bomb.data(), &count, 1), 0u);
    HFILE file = OpenBytes(bomb, "bomb.z");
    count = (DWORD)bomb.size();
    // Output beyond the 4096 bytes of the object still counts towards the limit, so filling the
    // object does not make the call succeed.
    EXPECT_EQ(UncompressDataFromFileEx(file, &count, 1, 4096), 0u) << "a fixed object stops at the limit too";
    _lclose(file);
}

TEST_F(Compression, CompressDataOfAnObject) {
    std::vector<BYTE> data = Pattern(20000);
    HGLOBAL h = GlobalAlloc(GHND, data.size());
    std::memcpy(GlobalLock(h), data.data(), data.size());
    GlobalUnlock(h);
    DWORD count = (DWORD)data.size();
    BYTE *stream = CompressData(h, &count, 6, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<BYTE> out(data.size());
    // On entry this is the room in the buffer; zlib replaces it with the length written.
    uLongf outlen = out.size();
    EXPECT_EQ(uncompress(out.data(), &outlen, stream, count), Z_OK);
    EXPECT_EQ(out, data);
    // The stream is ordinary heap memory, not a global object. CompressData leaves its source
    // object with the caller, which uses it once more below.
    std::free(stream);
    count = 10;
    EXPECT_EQ(CompressData(0, &count, 9, 0), nullptr) << "an object that cannot be locked";
    count = (DWORD)data.size();
    EXPECT_EQ(CompressData(h, &count, 42, 0), nullptr) << "a level zlib refuses";
    GlobalFree(h);
}

}  // namespace
