#include "platform/gdi/row_bands.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexa::platform {
namespace {

// Below this many pixels a band costs more to hand over than it saves (a wake-up is some
// microseconds; a megabyte copies in about a hundred).
constexpr std::int64_t kBandPixels = 1 << 18;

// What the workers share. They are detached and hold it to the end of the process, so that
// nothing they wait on is destroyed under them at exit.
struct Shared {
    std::mutex lock;
    std::condition_variable start, finished;
    std::uint64_t round = 0;  // bumped for each piece of work
    int running = 0;          // workers still at the current round's bands
    int bands = 0, top = 0, bottom = 0;
    RowBandWork run = nullptr;
    void *context = nullptr;
};

// Band `band` of `bands` over [top, bottom): whole rows, in order, sizes differing by one at most.
void BandRows(int top, int bottom, int bands, int band, int *first, int *end) {
    const std::int64_t rows = bottom - top;
    *first = top + static_cast<int>(rows * band / bands);
    *end = top + static_cast<int>(rows * (band + 1) / bands);
}

void Work(std::shared_ptr<Shared> shared, int band) {
    Shared &s = *shared;
    std::uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(s.lock);
        s.start.wait(hold, [&] { return s.round != seen; });
        seen = s.round;
        if (band >= s.bands) continue;
        const int top = s.top, bottom = s.bottom, bands = s.bands;
        RowBandWork run = s.run;
        void *context = s.context;
        hold.unlock();
        int first = 0, end = 0;
        BandRows(top, bottom, bands, band, &first, &end);
        run(context, band, first, end);
        hold.lock();
        if (--s.running == 0) s.finished.notify_one();
    }
}

class Workers {
public:
    Workers() : owner_(::getpid()) {
        const unsigned cores = std::thread::hardware_concurrency();
        count_ = static_cast<int>(std::min<unsigned>(cores > 1 ? cores : 1, kMaxRowBands)) - 1;
        shared_ = std::make_shared<Shared>();
        for (int i = 0; i < count_; ++i) {
            try {
                std::thread(Work, shared_, i + 1).detach();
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
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.top = top, s.bottom = bottom, s.bands = bands, s.run = run, s.context = context;
            s.running = bands - 1;
            ++s.round;
        }
        s.start.notify_all();
        int first = 0, end = 0;
        BandRows(top, bottom, bands, 0, &first, &end);
        run(context, 0, first, end);
        std::unique_lock<std::mutex> hold(s.lock);
        s.finished.wait(hold, [&] { return s.running == 0; });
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
    if (pixels < 2 * kBandPixels || rows < 2) return 1;
    const std::int64_t wanted = std::min<std::int64_t>({pixels / kBandPixels, rows, kMaxRowBands});
    return static_cast<int>(std::min<std::int64_t>(wanted, TheWorkers().Count() + 1));
}

void RunRowBands(int top, int bottom, int bands, RowBandWork run, void *context) {
    if (bands <= 1) {
        run(context, 0, top, bottom);
        return;
    }
    TheWorkers().Run(top, bottom, bands, run, context);
}

}  // namespace vexa::platform
