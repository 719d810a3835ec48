// The frames of a render, encoded on several threads while the show goes on, and handed on
// one at a time in the order they were taken, so every output is the same on every run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::tools {

struct Frame {
    std::uint64_t at_ms = 0;  // virtual time it shows
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top-down
};

class FramePool {
public:
    // Runs on a worker for every frame, with the frame taken before it (null for the first);
    // fills `out` with what the frame becomes. False with a message stops the render.
    using Encode = std::function<bool(const Frame &frame, const Frame *previous, std::vector<std::uint8_t> *out,
                                      std::string *error)>;
    // Gets the encoded frames one at a time, in the order they were taken.
    using Deliver = std::function<bool(const Frame &frame, std::vector<std::uint8_t> &bytes, std::string *error)>;

    FramePool(int threads, Encode encode, Deliver deliver);
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // Copies the pixels and queues the frame; waits while the workers are that far behind, so
    // memory stays bounded. False once the render has failed.
    bool Submit(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height);
    // Waits until every frame is delivered and stops the workers; false with the first error.
    // While frames are still being encoded, `progress` is shown a line now and then.
    bool Finish(std::string *error, const std::function<void(const std::string &)> &progress = {});

    std::size_t Submitted() const { return submitted_; }
    std::size_t Delivered() const;

    // Worker threads for a render: the processors this process may run on.
    static int DefaultThreads();

private:
    struct Job {
        std::size_t index;
        std::shared_ptr<const Frame> frame, previous;
    };
    struct Done {
        std::shared_ptr<const Frame> frame;
        std::vector<std::uint8_t> bytes;
    };
    std::shared_ptr<Frame> NewFrame();
    void Work();
    void DeliverReady(std::unique_lock<std::mutex> &lock);
    void Fail(const std::string &error);

    Encode encode_;
    Deliver deliver_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::map<std::size_t, Done> done_;
    std::size_t submitted_ = 0, delivered_ = 0;
    bool delivering_ = false, stopping_ = false, failed_ = false;
    std::string error_;
    std::shared_ptr<const Frame> last_;
    // Pixel buffers of delivered frames, kept for the next ones (a screen is megabytes).
    std::shared_ptr<std::vector<std::vector<std::uint32_t>>> spare_;
    std::shared_ptr<std::mutex> spare_mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace vexa::tools
