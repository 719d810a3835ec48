// Bands of rows done side by side: every band of every round runs exactly once, over the rows
// it is given, whether the workers were woken ahead of the work, have stopped watching for it
// and gone back to sleep, or are woken by the work itself.
#include "platform/gdi/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vexa::testing {
namespace {

TEST(RowBands, EveryBandOfEveryRoundRunsOnceWokenAheadOrNot) {
    const int bands = platform::MostRowBands(1000);
    if (bands < 2) GTEST_SKIP() << "one processor: no drawing threads";
    constexpr int kTop = 7, kBottom = 1007;
    struct Case {
        const char *name;
        bool wake_ahead;
        std::chrono::milliseconds pause;  // between the wake-up (or the last round) and the work
    };
    const Case cases[] = {
        {"woken by the work", false, std::chrono::milliseconds(0)},
        {"woken ahead, work at once", true, std::chrono::milliseconds(0)},
        {"woken ahead, asleep again when the work comes", true, std::chrono::milliseconds(3)},
        {"asleep, woken by the work", false, std::chrono::milliseconds(3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 50; ++round) {
            if (c.wake_ahead) platform::WakeRowBands();
            if (c.pause.count() > 0 && round % 10 == 0) std::this_thread::sleep_for(c.pause);
            std::vector<std::atomic<int>> rows(kBottom);
            std::vector<std::atomic<int>> ran(static_cast<std::size_t>(bands));
            std::atomic<int> strays{0};  // bands outside [0, bands)
            platform::RunRowBands(kTop, kBottom, bands, [&](int band, int first, int end) {
                if (band < 0 || band >= bands) {
                    strays.fetch_add(1);
                    return;
                }
                ran[static_cast<std::size_t>(band)].fetch_add(1);
                EXPECT_EQ(first, kTop + (kBottom - kTop) * band / bands);
                EXPECT_EQ(end, kTop + (kBottom - kTop) * (band + 1) / bands);
                for (int y = first; y < end; ++y) rows[static_cast<std::size_t>(y)].fetch_add(1);
            });
            ASSERT_EQ(strays.load(), 0);
            for (int k = 0; k < bands; ++k) ASSERT_EQ(ran[static_cast<std::size_t>(k)].load(), 1) << "band " << k;
            for (int y = 0; y < kBottom; ++y) ASSERT_EQ(rows[static_cast<std::size_t>(y)].load(), y >= kTop ? 1 : 0) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace vexa::testing
