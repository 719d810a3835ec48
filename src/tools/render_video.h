// MP4 output of a render: raw frames through a pipe to ffmpeg, which encodes them as H.264;
// the show's sound, when it made any, muxed in afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tools/frame_pool.h"
#include "tools/output_file.h"

namespace vexa::tools {

// True when `tool` is an executable file in a folder of the PATH.
bool OnPath(const std::string &tool);

// Frames as 8-bit 4:2:0 Y'CbCr, BT.709 limited range, each dimension rounded up to even by
// repeating the last column and row (H.264 in 4:2:0 needs even sizes).
void ToYuv420(const Frame &frame, std::vector<std::uint8_t> *out);

class Mp4Output {
public:
    // `scratch` is a private folder for the video stream before it is published as `out`.
    Mp4Output(std::string out, double fps, std::string scratch, int threads);
    ~Mp4Output();
    // False with the reason when `out` cannot be written (checked before the run).
    bool Ready(std::string *error) const;
    // Called with every frame of the run, in order; false once the output failed.
    bool Frame(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height);
    // Ends the stream and writes `out`, with the WAV file `sound` as its audio track when not
    // empty. `progress` is called with a line to show while it waits.
    bool Finish(const std::string &sound, std::string *error, const std::function<void(const std::string &)> &progress);

private:
    bool Start(int width, int height, std::string *error);
    bool Write(const std::vector<std::uint8_t> &bytes, std::string *error);
    bool StopEncoder(std::string *error);

    std::string out_, scratch_;
    std::unique_ptr<PendingFile> file_;
    std::string file_error_;
    double fps_;
    int threads_;
    std::unique_ptr<FramePool> pool_;
    int pipe_ = -1;
    pid_t encoder_ = -1;
    std::string start_error_;
};

}  // namespace vexa::tools
