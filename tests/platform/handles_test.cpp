// The handle tables: a handle finds its own entry only, and never one of another kind, a freed
// slot, a reused slot's new entry or an index past the table.
#include <gtest/gtest.h>

#include <memory>

#include "platform/handles.h"

namespace vexa::platform {
namespace {

TEST(HandleTable, AHandleFindsOnlyItsOwnLiveEntry) {
    HandleTable<int> table(HandleKind::DeviceContext);
    HandleTable<int> other(HandleKind::GdiObject);
    const std::uint32_t a = table.Insert(std::make_unique<int>(1));
    const std::uint32_t b = table.Insert(std::make_unique<int>(2));
    const std::uint32_t foreign = other.Insert(std::make_unique<int>(3));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(table.Get(a), nullptr);
    EXPECT_EQ(*table.Get(a), 1);
    EXPECT_EQ(*table.Get(b), 2);

    const std::uint32_t kind_bits = a & 0xF0000000u, rest = a & 0x0FFFFFFFu;
    struct Case {
        const char *name;
        std::uint32_t handle;
    } misses[] = {
        {"zero", 0},
        {"the kind alone (index 0)", kind_bits},
        {"another table's handle", foreign},
        {"the same bits of another kind", (foreign & 0xF0000000u) | rest},
        {"another generation", a ^ (1u << 20)},
        {"an index past the table", kind_bits | 0x000FFFFFu},
        {"every bit", 0xFFFFFFFFu},
    };
    for (const Case &c : misses) EXPECT_EQ(table.Get(c.handle), nullptr) << c.name;

    // Freed, then its slot reused: the old handle stays stale and the new one differs.
    ASSERT_NE(table.Remove(a), nullptr);
    EXPECT_EQ(table.Get(a), nullptr);
    EXPECT_EQ(table.Remove(a), nullptr);
    const std::uint32_t c = table.Insert(std::make_unique<int>(4));
    EXPECT_NE(c, a);
    EXPECT_EQ(table.Get(a), nullptr);
    ASSERT_NE(table.Get(c), nullptr);
    EXPECT_EQ(*table.Get(c), 4);
    EXPECT_EQ(*table.Get(b), 2);
    EXPECT_EQ(table.Count(), 2u);
}

TEST(HandleTable, NoObjectGetsNoHandle) {
    HandleTable<int> table(HandleKind::Memory);
    EXPECT_EQ(table.Insert(nullptr), 0u);
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace vexa::platform
