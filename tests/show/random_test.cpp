// The show's generator: the cheap remainder by 32767 equals the remainder over the whole range
// of the numbers drawn.
#include <gtest/gtest.h>

#include "show/random.h"

namespace {

// The multiply-and-shift quotient is never below the true one and can only come out one too
// large where a's remainder is at its largest: the last value before each multiple of 32767
// (with the multiples and the range's end) decides it for every value.
TEST(Random, TheRemainderBy32767IsExactOverTheDrawnRange) {
    constexpr DWORD d = 32767;
    for (DWORD k = 0; k <= RANDOMMAX / d; ++k) {
        for (DWORD r : {DWORD{0}, DWORD{1}, d - 1}) {
            const unsigned long long a = static_cast<unsigned long long>(k) * d + r;
            if (a > RANDOMMAX) continue;
            ASSERT_EQ(RandomMod32767(static_cast<DWORD>(a)), static_cast<DWORD>(a) % d) << a;
        }
    }
    EXPECT_EQ(RandomMod32767(RANDOMMAX), DWORD{RANDOMMAX} % d);
}

TEST(Random, DrawsStayInRangeAndRepeatFromTheSameSeed) {
    SeedRandom(7);
    LONG first[64];
    for (LONG &v : first) {
        v = GetRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RANDOMMAX);
    }
    SeedRandom(7);
    for (LONG v : first) EXPECT_EQ(GetRandom(), v);
}

}  // namespace
