// GIF output of a render: each frame's changed rectangle with a palette of its own (its exact
// colours when it has 256 or fewer, else quantised with dithering), encoded on several threads
// and written in order; a frame that changes nothing lengthens the one before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/frame_pool.h"
#include "tools/output_file.h"

namespace vexa::tools {

class GifOutput {
public:
    // `interval_ms` is how long the last frame shows.
    GifOutput(std::string out, double interval_ms, int threads);
    ~GifOutput();
    // False with the reason when `out` cannot be written (checked before the run).
    bool Ready(std::string *error) const;
    bool Frame(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height);
    bool Finish(std::string *error, const std::function<void(const std::string &)> &progress);

private:
    bool Deliver(const vexa::tools::Frame &frame, std::vector<std::uint8_t> &bytes, std::string *error);
    bool WritePending(std::uint64_t until_ms, std::string *error);

    std::string out_;
    double interval_ms_;
    std::unique_ptr<PendingFile> file_;
    std::string error_;
    std::FILE *stream_ = nullptr;
    std::unique_ptr<FramePool> pool_;
    // The last image written waits for the next change to know how long it shows.
    std::vector<std::uint8_t> pending_;
    std::uint64_t pending_at_ = 0, last_at_ = 0;
    bool started_ = false;
};

}  // namespace vexa::tools
