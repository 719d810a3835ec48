#include "platform/gdi/row_bands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// A hint to the processor inside a wait loop.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// What the workers share. They are detached and hold it to the end of the process, so that
// nothing they wait on is destroyed under them at exit.
//
// Bands are claimed, not assigned: the calling thread and whichever workers are awake take the
// next band until none is left, so a worker slow to wake (a busy machine, an idle virtual CPU)
// never holds a copy up; at worst the calling thread does every band itself. A claim names the
// round it belongs to, so that a worker waking late takes nothing of a later round's bands
// with an earlier one's work.
//
// Waking a sleeping thread costs the thread that wakes it: on the 15-core virtual machine this
// was measured on, the calling thread spent 90 microseconds (at the 99th percentile 1.7 ms)
// waking seven workers before it could start its band, and each took about 100 microseconds
// more to wake. A caller that expects work soon can have them woken ahead of it
// (WakeRowBands): it wakes one, which wakes the others (`relay`), and they watch for the
// round for up to kWatch before they sleep again. The calling thread, too, watches for the
// last bands to finish before it sleeps.
struct Shared {
    std::mutex lock;
    std::condition_variable start, finished;
    std::atomic<std::uint32_t> round{0};   // bumped under the lock for each piece of work, once set out
    std::atomic<std::uint32_t> wakes{0};   // bumped under the lock to wake the workers ahead of work
    std::atomic<int> relay{0};             // how many more workers the first one to wake wakes
    std::atomic<std::uint64_t> ticket{0};  // the round above 32 bits, the next band below
    std::atomic<int> done{0};              // bands of the current round finished
    // The round's work. A worker reads it after the round and uses it only for a band it then
    // claims of that round; the caller sets out the next round's only once all its bands are done.
    std::atomic<int> bands{0}, top{0}, bottom{0};
    std::atomic<RowBandWork> run{nullptr};
    std::atomic<void *> context{nullptr};

    // The next of the `count` bands of `of_round`; -1 when none is left or that round is over.
    int Claim(std::uint32_t of_round, int count) {
        std::uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<std::uint32_t>(t >> 32) != of_round || static_cast<int>(t & 0xFFFFFFFF) >= count) return -1;
            if (ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) return static_cast<int>(t & 0xFFFFFFFF);
        }
    }
    // Claims and runs bands of `of_round` until none is left.
    void Take(std::uint32_t of_round) {
        const int top_row = top.load(std::memory_order_relaxed), bottom_row = bottom.load(std::memory_order_relaxed);
        const int count = bands.load(std::memory_order_relaxed);
        const RowBandWork work = run.load(std::memory_order_relaxed);
        void *const data = context.load(std::memory_order_relaxed);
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

// How long a thread watches for what it waits on before it sleeps: about a tick's queueing of
// Chaos and Order's cells, and more than its landing takes at 1920 x 1080.
constexpr auto kWatch = std::chrono::microseconds(1000);

// Watches `ready` for up to kWatch; whether it became true.
template <typename F>
bool Watch(F &&ready) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned n = 1;; ++n) {
        if (ready()) return true;
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
        CpuRelax();
    }
}

void Work(std::shared_ptr<Shared> shared) {
    Shared &s = *shared;
    std::uint32_t seen = 0, seen_wakes = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(s.lock);
            s.start.wait(hold, [&] {
                return s.round.load(std::memory_order_relaxed) != seen || s.wakes.load(std::memory_order_relaxed) != seen_wakes;
            });
            seen_wakes = s.wakes.load(std::memory_order_relaxed);
        }
        for (int n = s.relay.exchange(0, std::memory_order_relaxed); n > 0; --n) s.start.notify_one();
        if (!Watch([&] { return s.round.load(std::memory_order_acquire) != seen; })) continue;
        seen = s.round.load(std::memory_order_acquire);
        s.Take(seen);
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
    // Wakes one worker, and through it the others.
    void Wake() {
        Shared &s = *shared_;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.wakes.fetch_add(1, std::memory_order_relaxed);
        }
        s.relay.store(count_ - 1, std::memory_order_relaxed);
        s.start.notify_one();
    }
    void Run(int top, int bottom, int bands, RowBandWork run, void *context) {
        Shared &s = *shared_;
        std::uint32_t round;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.top.store(top, std::memory_order_relaxed), s.bottom.store(bottom, std::memory_order_relaxed);
            s.bands.store(bands, std::memory_order_relaxed);
            s.run.store(run, std::memory_order_relaxed), s.context.store(context, std::memory_order_relaxed);
            s.done.store(0, std::memory_order_relaxed);
            round = s.round.load(std::memory_order_relaxed) + 1;
            s.ticket.store(std::uint64_t{round} << 32, std::memory_order_release);
            s.round.store(round, std::memory_order_release);
        }
        // As many workers as there are bands for it besides this thread's, woken from here, so
        // that they wake side by side; workers woken ahead and still watching need no waking,
        // and a wake-up with none asleep costs nothing.
        for (int i = 1; i < bands; ++i) s.start.notify_one();
        s.Take(round);
        auto all_done = [&] { return s.done.load(std::memory_order_acquire) == bands; };
        if (Watch(all_done)) return;
        std::unique_lock<std::mutex> hold(s.lock);
        s.finished.wait(hold, all_done);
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

void WakeRowBands() {
    if (TheWorkers().Count() > 0) TheWorkers().Wake();
}

void RunRowBands(int top, int bottom, int bands, RowBandWork run, void *context) {
    if (bands <= 1) {
        run(context, 0, top, bottom);
        return;
    }
    TheWorkers().Run(top, bottom, bands, run, context);
}

}  // namespace vexa::platform
