// Global memory: zero fill, reallocation, lock counts, stale handles.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"

namespace {

TEST(GlobalMemoryTest, ZeroInitAndRequestedSize) {
    HGLOBAL h = GlobalAlloc(GHND, 37);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), 37u);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(p[i], 0) << "byte " << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0u);
}

TEST(GlobalMemoryTest, ReallocationKeepsContentAndZeroesGrowth) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    // Shrink, then grow: the kept bytes stay and the regrown ones are zero.
    ASSERT_EQ(GlobalReAlloc(h, 2, GHND), h);
    ASSERT_EQ(GlobalReAlloc(h, 4096, GHND), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    EXPECT_EQ(p[0], 'a');
    EXPECT_EQ(p[1], 'b');
    for (int i = 2; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemoryTest, LockCountsPairUp) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    void *a = GlobalLock(h);
    void *b = GlobalLock(h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 2u);
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(h);
}

TEST(GlobalMemoryTest, StaleAndForeignHandlesFail) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_EQ(GlobalFree(h), 0u);
    HGLOBAL again = GlobalAlloc(GHND, 8);  // may reuse the slot, never the handle
    EXPECT_NE(again, h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalReAlloc(h, 16, GHND), 0u);
    EXPECT_EQ(GlobalLock(0), nullptr);
    EXPECT_EQ(GlobalLock(0x12345678u), nullptr);
    GlobalFree(again);
}

TEST(GlobalMemoryTest, FreedHandleFailsEvenRightAfterUse) {
    // Locks find recently used objects without the table: a freed one must not be found there.
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(GlobalLock(h), nullptr);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalFree(h), 0u);
    SetLastError(NO_ERROR);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A new object in the same slot is found, and the old handle still is not.
    HGLOBAL again = GlobalAlloc(GHND, 4);
    ASSERT_NE(again, h);
    auto *p = static_cast<unsigned char *>(GlobalLock(again));
    ASSERT_NE(p, nullptr);
    p[3] = 7;
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_FALSE(GlobalUnlock(again));
    EXPECT_EQ(static_cast<unsigned char *>(GlobalLock(again))[3], 7);
    GlobalUnlock(again);
    GlobalFree(again);
    EXPECT_EQ(GlobalLock(again), nullptr);
}

TEST(GlobalMemoryTest, ImpossibleSizesFail) {
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T{1} << 40), 0u);
    HGLOBAL h = GlobalAlloc(GHND, 1);
    EXPECT_EQ(GlobalReAlloc(h, SIZE_T{1} << 40, GHND), 0u);
    EXPECT_EQ(GlobalSize(h), 1u);
    GlobalFree(h);
}

TEST(GlobalMemoryTest, EmptyObjectHasNoMemoryToLock) {
    HGLOBAL h = GlobalAlloc(GHND, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), 0u);
}

}  // namespace
