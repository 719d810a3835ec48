/*
 * Runs an encode callback on several worker threads while keeping delivery in submission order.
 * Submit copies pixels into a numbered job, Work encodes jobs in whatever order they finish, and
 * DeliverReady hands on the result whose number equals delivered_. One mutex guards the queue,
 * counters and flags, and one condition variable signals every change to them. Submit and Finish
 * also use last_ without the lock, so both belong to a single thread, with Finish after the last
 * Submit.
 */
#include "tools/frame_pool.h"

#include <algorithm>
#include <cstring>
#include <sched.h>

namespace vexa::tools {

int FramePool::DefaultThreads() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

FramePool::FramePool(int threads, Encode encode, Deliver deliver)
    : encode_(std::move(encode)), deliver_(std::move(deliver)),
      capacity_(static_cast<std::size_t>(std::max(1, threads)) * 2 + 2),
      spare_(std::make_shared<std::vector<std::vector<std::uint32_t>>>()), spare_mutex_(std::make_shared<std::mutex>()) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

FramePool::~FramePool() {
    {
        std::lock_guard lock(mutex_);
        // Workers leave only once the queue is empty, so jobs still queued here are processed
        // first. After Finish the threads are already joined and the loop below does nothing.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable()) t.join();
}

std::size_t FramePool::Delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

// A frame whose pixel buffer goes back to the spares when the last holder lets go.
std::shared_ptr<Frame> FramePool::NewFrame() {
    auto frame = std::make_unique<Frame>();
    {
        std::lock_guard lock(*spare_mutex_);
        if (!spare_->empty()) {
            frame->pixels = std::move(spare_->back());
            spare_->pop_back();
        }
    }
    auto spare = spare_;
    auto spare_mutex = spare_mutex_;
    // The deleter holds its own references to the spare list and its mutex, so a frame may outlive
    // the pool.
    return std::shared_ptr<Frame>(frame.release(), [spare, spare_mutex](Frame *f) {
        std::unique_ptr<Frame> owned(f);
        std::lock_guard lock(*spare_mutex);
        if (spare->size() < 4) spare->push_back(std::move(owned->pixels));
    });
}

bool FramePool::Submit(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height) {
    // Two frames a worker are in flight, fewer when frames are large (about 256 MB at most).
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // With 8 workers capacity_ is 18. A 3840x2160 frame takes 33,177,600 bytes, so 256 MB holds 8
    // and the limit is 8; at 1920x1080 32 would fit and 18 stands.
    const std::size_t limit = std::max<std::size_t>(2, std::min(capacity_, (std::size_t{256} << 20) / std::max<std::size_t>(1, frame_bytes)));
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || submitted_ - delivered_ < limit; });
        if (failed_) return false;
    }
    std::shared_ptr<Frame> frame = NewFrame();
    frame->at_ms = at_ms;
    frame->width = width;
    frame->height = height;
    frame->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::memcpy(frame->pixels.data(), pixels, frame->pixels.size() * sizeof(std::uint32_t));
    {
        std::lock_guard lock(mutex_);
        // The index is the count before this frame, so numbering starts at 0 like delivered_.
        jobs_.push_back({submitted_++, frame, last_});
    }
    last_ = frame;
    changed_.notify_all();
    return true;
}

void FramePool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // After a failure jobs still pass through without encoding, so delivered_ can reach
        // submitted_ and Finish does not wait forever.
        bool skip = failed_;
        lock.unlock();
        Done done{job.frame, {}};
        std::string error;
        bool ok = skip || encode_(*job.frame, job.previous.get(), &done.bytes, &error);
        job.previous.reset();
        lock.lock();
        if (!ok) Fail(error);
        done_.emplace(job.index, std::move(done));
        DeliverReady(lock);
    }
}

// One thread at a time delivers, in order; a result that arrives meanwhile is seen by the
// delivering thread before it stops, since both look at done_ under the lock.
void FramePool::DeliverReady(std::unique_lock<std::mutex> &lock) {
    if (delivering_) return;
    delivering_ = true;
    // If frames finish as 1, 2, 0, the first two wait in done_ and the worker that brings 0
    // delivers all three.
    for (auto it = done_.find(delivered_); it != done_.end(); it = done_.find(delivered_)) {
        Done done = std::move(it->second);
        done_.erase(it);
        bool skip = failed_;
        lock.unlock();
        std::string error;
        bool ok = skip || deliver_(*done.frame, done.bytes, &error);
        // Dropped before locking again, so freeing the bytes or recycling the frame does not hold
        // up other threads.
        done = {};
        lock.lock();
        if (!ok) Fail(error);
        ++delivered_;
        changed_.notify_all();
    }
    delivering_ = false;
}

void FramePool::Fail(const std::string &error) {
    if (!failed_) error_ = error;
    failed_ = true;
    changed_.notify_all();
}

bool FramePool::Finish(std::string *error, const std::function<void(const std::string &)> &progress) {
    last_.reset();
    std::unique_lock lock(mutex_);
    while (delivered_ < submitted_) {
        changed_.wait_for(lock, std::chrono::milliseconds(200));
        if (progress && delivered_ < submitted_) {
            const std::string line =
                "encoding frame " + std::to_string(delivered_ + 1) + " of " + std::to_string(submitted_);
            // The line is built under the lock, but the callback runs without it so workers can go
            // on.
            lock.unlock();
            progress(line);
            lock.lock();
        }
    }
    // Set under the lock so a worker about to wait cannot miss it. Once the threads are joined,
    // failed_ and error_ can be read without locking.
    stopping_ = true;
    lock.unlock();
    changed_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable()) t.join();
    if (failed_ && error) *error = error_;
    return !failed_;
}

}  // namespace vexa::tools
