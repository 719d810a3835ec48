/*
 * Tests the store of BLOCK records behind a window: appending, access by index, freeing and
 * locking the BLOCKSET. The fixture supplies the window, the list and the set. Freed memory is
 * recognised by GlobalSize returning 0 for its old handle, so the tests copy handles before the
 * call that clears them.
 */
#include "saver_fixture.h"
#include "saverfile/applet_objects.h"

namespace {

using saverfixture::PlatformTest;

HGLOBAL Object(std::size_t n) { return GlobalAlloc(GHND, n); }

class BlockStore : public PlatformTest {};

TEST_F(BlockStore, AppendNumbersFromOneAndRefusesANullSet) {
    BLOCK b{};
    b.type = TAG_TEXT;
    // The result is the new block's position counted from one, which leaves 0 for failure; Block
    // and GetBlock count from zero.
    EXPECT_EQ(AppendBlock(list, set.get(), &b), 1);
    EXPECT_EQ(AppendBlock(list, set.get(), &b), 2);
    EXPECT_EQ(AppendBlock(list, nullptr, &b), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(+Block(1).type, (DWORD)TAG_TEXT);
    // A null source gives a zeroed block.
    EXPECT_EQ(AppendBlock(list, set.get(), nullptr), 3);
    EXPECT_EQ(+Block(2).type, 0u);
}

TEST_F(BlockStore, GetAndPutByIndex) {
    BLOCK b{};
    b.serial = 7;
    ASSERT_EQ(AppendBlock(list, set.get(), &b), 1);
    BLOCK dest;
    // A pattern rather than zeros, so that a destination cleared on failure would show.
    std::memset(&dest, 0xAB, sizeof(dest));
    EXPECT_EQ(GetBlock(list, 5, &dest), 0);
    EXPECT_EQ(+dest.serial, 0xABAB) << "a failed GetBlock leaves the destination as it was";
    b.serial = 9;
    EXPECT_EQ(PutBlock(list, 0, &b), 1);
    EXPECT_EQ(PutBlock(list, 3, &b), 0);
    EXPECT_EQ(+Block(0).serial, 9);
}

TEST_F(BlockStore, DestroyBlockFreesDataAndObjects) {
    BLOCK b{};
    b.hdata = Object(10);
    APPLETOBJECT o{};
    o.kind = KIND_PICT;
    o.number = 1;
    o.hdata = Object(20);
    // DestroyBlock zeroes the BLOCK, so the handles are kept aside to ask about them afterwards.
    HGLOBAL objectdata = o.hdata;
    ASSERT_EQ(AddAppletObject(&b.hpictures, &b.picturecount, &o), 1);
    HGLOBAL data = b.hdata, pictures = b.hpictures;
    DestroyBlock(&b);
    EXPECT_EQ(GlobalSize(data), 0u);
    EXPECT_EQ(GlobalSize(objectdata), 0u);
    EXPECT_EQ(GlobalSize(pictures), 0u);
    BLOCK zero{};
    // The cleared record holds no stale handles that a later call could free again.
    EXPECT_EQ(std::memcmp(&b, &zero, sizeof(BLOCK)), 0);

    // Empty object lists: only hdata is freed.
    BLOCK plain{};
    plain.hdata = Object(4);
    data = plain.hdata;
    DestroyBlock(&plain);
    EXPECT_EQ(GlobalSize(data), 0u);
}

TEST_F(BlockStore, FreeBlocksEmptiesTheListAndZeroesTheSet) {
    BLOCK b{};
    b.hdata = Object(16);
    HGLOBAL data = b.hdata;
    ASSERT_EQ(AppendBlock(list, set.get(), &b), 1);
    // Nonzero values, so the comparison with a zeroed set proves that they were cleared.
    set->count = 3;
    set->current = 2;
    // Both calls return 0, so the result does not tell a refusal from success; the count of blocks
    // does.
    EXPECT_EQ(FreeBlocks(window, nullptr), 0);
    EXPECT_EQ(Count(), 1) << "a null set does not touch the list";
    EXPECT_EQ(FreeBlocks(window, set.get()), 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(GlobalSize(data), 0u);
    std::vector<BYTE> zero(sizeof(BLOCKSET), 0);
    EXPECT_EQ(std::memcmp(set.get(), zero.data(), sizeof(BLOCKSET)), 0);
    // An empty list: the set is still zeroed.
    set->count = 1;
    FreeBlocks(window, set.get());
    EXPECT_EQ(+set->count, 0);
    // No undo list exists: FreeUndo does nothing.
    EXPECT_EQ(FreeUndo(window, set.get()), 0);
}

TEST_F(BlockStore, LockBlockSetThroughTheUserData) {
    EXPECT_EQ(LockBlockSet(window), nullptr) << "no set attached yet";
    HGLOBAL h = GlobalAlloc(GHND, sizeof(BLOCKSET));
    // The window's user data carries the handle of the set, which is where LockBlockSet looks for
    // it.
    SetWindowLongA(window, GWL_USERDATA, (LONG)h);
    BLOCKSET *locked = LockBlockSet(window);
    ASSERT_NE(locked, nullptr);
    // The memory was allocated zeroed and the test never writes hwnd, so LockBlockSet must have
    // filled it in.
    EXPECT_EQ(+locked->hwnd, window);
    UnlockBlockSet(window);
    // The low byte of GlobalFlags is the lock count, so 0 means each lock was matched by an
    // unlock.
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 0u) << "unlocked again";
    // Detached before it is freed, so the window does not keep a dead handle.
    SetWindowLongA(window, GWL_USERDATA, 0);
    GlobalFree(h);
}

}  // namespace
