#include "platform/gdi/row_bands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexa::platform {
namespace {

// Work of fewer pixels than this (12 MiB) stays on the calling thread: it mostly lies in the
// caches, where one thread copies it about as fast as several, and handing bands over (a wake-up
// is tens of microseconds on a busy or virtual machine) would only add to the tick. Beyond it
// the copy is held by the memory's speed for one core, which bands of at least a mebipixel share.
constexpr std::int64_t kParallelPixels = 3 << 20;
constexpr std::int64_t kBandPixels = 1 << 20;
// Copies and fills in rows are held by the memory's speed, which four cores take up.
constexpr int kMostCopyBands = 4;

// What the workers share. They are detached and hold it to the end of the process, so that
// nothing they wait on is destroyed under them at exit.
//
// Bands are claimed, not assigned: the calling thread and whichever workers are awake take the
// next band until none is left, so a worker slow to wake (a busy machine, an idle virtual CPU)
// never holds a copy up; at worst the calling thread does every band itself. A claim names the
// round it belongs to, so that a worker waking late takes nothing of a later round's bands
// with an earlier one's work.
struct Shared {
    std::mutex lock;
    std::condition_variable start, finished;
    std::uint32_t round = 0;               // bumped for each piece of work, under the lock
    std::atomic<std::uint64_t> ticket{0};  // the round above 32 bits, the next band below
    std::atomic<int> done{0};              // bands of the current round finished
    int bands = 0, top = 0, bottom = 0;
    RowBandWork run = nullptr;
    void *context = nullptr;

    // The next of the `count` bands of `of_round`; -1 when none is left or that round is over.
    int Claim(std::uint32_t of_round, int count) {
        std::uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<std::uint32_t>(t >> 32) != of_round || static_cast<int>(t & 0xFFFFFFFF) >= count) return -1;
            if (ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) return static_cast<int>(t & 0xFFFFFFFF);
        }
    }
    // Claims and runs bands of `of_round` until none is left; the round's work as read with it.
    void Take(std::uint32_t of_round, int top_row, int bottom_row, int count, RowBandWork work, void *data) {
        for (int band; (band = Claim(of_round, count)) >= 0;) {
            const std::int64_t rows = bottom_row - top_row;
            work(data, band, top_row + static_cast<int>(rows * band / count),
                 top_row + static_cast<int>(rows * (band + 1) / count));
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard<std::mutex> hold(lock);
                finished.notify_all();
            }
        }
    }
};

void Work(std::shared_ptr<Shared> shared) {
    Shared &s = *shared;
    std::uint32_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(s.lock);
        s.start.wait(hold, [&] { return s.round != seen; });
        seen = s.round;
        const int top = s.top, bottom = s.bottom, bands = s.bands;
        RowBandWork run = s.run;
        void *context = s.context;
        hold.unlock();
        s.Take(seen, top, bottom, bands, run, context);
    }
}

class Workers {
public:
    Workers() : owner_(::getpid()) {
        const unsigned cores = std::thread::hardware_concurrency();
        count_ = static_cast<int>(std::min<unsigned>(cores > 1 ? cores : 1, kMaxRowBands)) - 1;
        // VEXA_DRAW_THREADS caps the threads that draw, the calling one included (1: it alone).
        if (const char *asked = std::getenv("VEXA_DRAW_THREADS"); asked && *asked) {
            const int most = std::atoi(asked);
            if (most >= 1) count_ = std::min(count_, most - 1);
        }
        shared_ = std::make_shared<Shared>();
        for (int i = 0; i < count_; ++i) {
            try {
                std::thread(Work, shared_).detach();
            } catch (const std::system_error &) {
                count_ = i;  // no more threads to be had: fewer bands
                break;
            }
        }
    }
    // Workers exist only in the process that started them.
    int Count() const { return ::getpid() == owner_ ? count_ : 0; }
    void Run(int top, int bottom, int bands, RowBandWork run, void *context) {
        Shared &s = *shared_;
        std::uint32_t round;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.top = top, s.bottom = bottom, s.bands = bands, s.run = run, s.context = context;
            round = ++s.round;
            s.done.store(0, std::memory_order_relaxed);
            s.ticket.store(std::uint64_t{round} << 32, std::memory_order_release);
        }
        // Only as many workers as there are bands for it are woken.
        for (int i = 1; i < bands; ++i) s.start.notify_one();
        s.Take(round, top, bottom, bands, run, context);
        std::unique_lock<std::mutex> hold(s.lock);
        s.finished.wait(hold, [&] { return s.done.load(std::memory_order_acquire) == bands; });
    }

private:
    pid_t owner_;
    int count_ = 0;
    std::shared_ptr<Shared> shared_;
};

Workers &TheWorkers() {
    static Workers workers;
    return workers;
}

}  // namespace

int RowBandsFor(int rows, std::int64_t pixels) {
    if (pixels < kParallelPixels || rows < 2) return 1;
    const std::int64_t wanted = std::min<std::int64_t>({pixels / kBandPixels, rows, kMostCopyBands});
    return static_cast<int>(std::min<std::int64_t>(wanted, TheWorkers().Count() + 1));
}

int MostRowBands(int rows) {
    if (rows < 2) return 1;
    return std::min({rows, kMaxRowBands, TheWorkers().Count() + 1});
}

void RunRowBands(int top, int bottom, int bands, RowBandWork run, void *context) {
    if (bands <= 1) {
        run(context, 0, top, bottom);
        return;
    }
    TheWorkers().Run(top, bottom, bands, run, context);
}

}  // namespace vexa::platform
