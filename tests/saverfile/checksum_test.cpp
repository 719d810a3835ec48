/*
 * Compares the CRC-32 with fixed values and with zlib, and checks that a result passed back as the
 * start value continues the sum over split data.
 */
#include "saverfile/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

TEST(Checksum, KnownValuesAndNullInput) {
    const BYTE abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(vexa::crc32(0, abc, 3), 0x352441C2u);
    EXPECT_EQ(vexa::crc32(0, nullptr, 5), 0u);
    EXPECT_EQ(vexa::crc32(0, abc, 0), 0u);
    // A null buffer gives 0 whatever the start value, so the running sum is lost.
    EXPECT_EQ(vexa::crc32(0x12345678, nullptr, 0), 0u);
    EXPECT_EQ(vexa::crc_table[0], 0u);
    EXPECT_EQ(vexa::crc_table[1], 0x77073096u);
    EXPECT_EQ(vexa::crc_table[255], 0x2D02EF8Du);
}

// Every split point of a buffer longer than the eight-byte unrolled step, and the value zlib gives.
TEST(Checksum, SplitRunsEqualOneRunAndZlib) {
    std::vector<BYTE> data(77);
    std::mt19937 random(7);
    for (BYTE &b : data) b = (BYTE)random();
    DWORD whole = vexa::crc32(0, data.data(), (UINT)data.size());
    EXPECT_EQ(whole, (DWORD)::crc32(0, data.data(), (uInt)data.size()));
    // The bound is inclusive: cuts 0 and 77 give an empty run on either side.
    for (UINT cut = 0; cut <= data.size(); cut++) {
        DWORD first = vexa::crc32(0, data.data(), cut);
        EXPECT_EQ(vexa::crc32(first, data.data() + cut, (UINT)data.size() - cut), whole) << "cut at " << cut;
    }
}
