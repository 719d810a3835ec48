/*
 * Turns the frames of a run into an MP4 by piping raw YUV pictures to an ffmpeg process. The first
 * frame starts the encoder and the pool, since the picture size is known only then; workers
 * convert the colours and a delivery step writes the results to the pipe. Finishing drains the
 * pool, closes the pipe, waits for ffmpeg, and then moves the silent video into place or runs
 * ffmpeg again to add the sound.
 */
#include "tools/render_video.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/output_file.h"

extern char **environ;

namespace vexa::tools {
namespace {

// Starts a program without a shell, so no file name is ever read as a command; `input` (or
// -1) becomes its standard input. Returns its process id, or -1.
pid_t Spawn(const std::vector<std::string> &args, int input) {
    // The pointers lead into `args`, which outlives the spawn call; the list must end with a null.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as descriptor 0 stays open in the child, while the pipe's own descriptors
    // close on exec. A write end left open there would keep ffmpeg from ever seeing the end of its
    // input.
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    pid_t pid = -1;
    // Returns an error number instead of setting errno, and looks the program up on the PATH.
    int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The exit status of a child, or -1 when it did not exit by itself.
int WaitFor(pid_t pid) {
    int status = 0;
    // A signal may cut the wait short; the child is then still to be waited for.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Rate(double fps) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.9g", fps);
    return rate;
}

// Fixed-point BT.709 coefficients for limited range: Y in 16..235, Cb and Cr in 16..240.
constexpr int kShift = 16;
constexpr int Coefficient(double c, double range) { return static_cast<int>(c * range / 255.0 * (1 << kShift) + 0.5); }
// The three add up to 56284, so white gives 16 + 219 = 235 and black 16.
constexpr int kYR = Coefficient(0.2126, 219), kYG = Coefficient(0.7152, 219), kYB = Coefficient(0.0722, 219);
constexpr int kUR = Coefficient(0.2126 / 1.8556, 224), kUG = Coefficient(0.7152 / 1.8556, 224), kUB = Coefficient(0.5, 224);
constexpr int kVR = Coefficient(0.5, 224), kVG = Coefficient(0.7152 / 1.5748, 224), kVB = Coefficient(0.0722 / 1.5748, 224);

}  // namespace

bool OnPath(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t colon = folders.find(':', start);
        std::string dir = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty entries are skipped, so the current folder is not searched for them.
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

void ToYuv420(const Frame &frame, std::vector<std::uint8_t> *out) {
    const int w = frame.width, h = frame.height;
    // Odd sizes are rounded up to whole 2x2 blocks: 5x3 pixels become 3x2 blocks, with 24 bytes of
    // luma and 6 for each chroma plane, 36 in all. Start must announce the same even size to
    // ffmpeg.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const std::size_t luma = static_cast<std::size_t>(cw) * 2 * static_cast<std::size_t>(ch) * 2;
    out->resize(luma + static_cast<std::size_t>(cw) * ch * 2);
    std::uint8_t *y_plane = out->data();
    std::uint8_t *u_plane = y_plane + luma;
    std::uint8_t *v_plane = u_plane + static_cast<std::size_t>(cw) * ch;
    const int stride = cw * 2;
    constexpr int kRound = 1 << (kShift - 1);
    for (int cy = 0; cy < ch; ++cy) {
        // For an odd height the last row is used twice; the columns below are clamped in the same
        // way.
        const std::uint32_t *rows[2] = {frame.pixels.data() + static_cast<std::size_t>(std::min(2 * cy, h - 1)) * w,
                                        frame.pixels.data() + static_cast<std::size_t>(std::min(2 * cy + 1, h - 1)) * w};
        std::uint8_t *y_rows[2] = {y_plane + static_cast<std::size_t>(2 * cy) * stride,
                                   y_plane + static_cast<std::size_t>(2 * cy + 1) * stride};
        for (int cx = 0; cx < cw; ++cx) {
            // Sums over the block, not means: the chroma shift has two extra bits to divide by
            // four. Four pure blue pixels give b = 1020 and a Cb of 240, the top of the range.
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint32_t p = rows[dy][std::min(2 * cx + dx, w - 1)];
                    const int pr = static_cast<int>(p >> 16 & 0xFF), pg = static_cast<int>(p >> 8 & 0xFF),
                              pb = static_cast<int>(p & 0xFF);
                    y_rows[dy][2 * cx + dx] = static_cast<std::uint8_t>(16 + ((kYR * pr + kYG * pg + kYB * pb + kRound) >> kShift));
                    r += pr, g += pg, b += pb;
                }
            // The chroma of the four pixels' mean; the offset keeps the sums positive.
            const int u = (kUB * b - kUR * r - kUG * g + (128 << (kShift + 2)) + (kRound << 2)) >> (kShift + 2);
            const int v = (kVR * r - kVG * g - kVB * b + (128 << (kShift + 2)) + (kRound << 2)) >> (kShift + 2);
            u_plane[static_cast<std::size_t>(cy) * cw + cx] = static_cast<std::uint8_t>(u);
            v_plane[static_cast<std::size_t>(cy) * cw + cx] = static_cast<std::uint8_t>(v);
        }
    }
}

Mp4Output::Mp4Output(std::string out, double fps, std::string scratch, int threads)
    : out_(std::move(out)), scratch_(std::move(scratch)), fps_(fps), threads_(threads) {
    // Opened right away so that Ready can report a bad path before the run; ffmpeg is not started
    // yet.
    file_ = std::make_unique<PendingFile>(out_, &file_error_);
}

bool Mp4Output::Ready(std::string *error) const {
    if (!file_->Path().empty()) return true;
    *error = file_error_;
    return false;
}

Mp4Output::~Mp4Output() {
    // The pool writes to the pipe, so it ends before the pipe is closed. After Finish has stopped
    // the encoder, the call below finds nothing to do.
    pool_.reset();
    std::string ignored;
    StopEncoder(&ignored);
}

bool Mp4Output::Start(int width, int height, std::string *error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe to ffmpeg";
        return false;
    }
    // ffmpeg ending early must come back as an error of the write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Rounded up to even as in ToYuv420, so 853 becomes 854; with any other size ffmpeg would
    // split the byte stream in the wrong places.
    const std::string size = std::to_string((width + 1) / 2 * 2) + "x" + std::to_string((height + 1) / 2 * 2);
    encoder_ = Spawn({"ffmpeg", "-loglevel", "error", "-nostats", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                      "-color_range", "tv", "-colorspace", "bt709", "-s", size, "-framerate", Rate(fps_), "-i", "pipe:0",
                      "-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p", "-color_range", "tv",
                      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-f", "mp4",
                      scratch_ + "/video.mp4"},
                     fds[0]);
    ::close(fds[0]);
    if (encoder_ < 0) {
        ::close(fds[1]);
        *error = "cannot start ffmpeg";
        return false;
    }
    // StopEncoder closes this end from now on. The read end was closed above, so once ffmpeg is
    // gone a write fails instead of waiting.
    pipe_ = fds[1];
    // Raw pictures carry no times: ffmpeg takes them in the order written, each lasting 1/fps
    // second.
    pool_ = std::make_unique<FramePool>(
        threads_,
        [](const vexa::tools::Frame &frame, const vexa::tools::Frame *, std::vector<std::uint8_t> *out, std::string *) {
            ToYuv420(frame, out);
            return true;
        },
        [this](const vexa::tools::Frame &, std::vector<std::uint8_t> &bytes, std::string *error) {
            return Write(bytes, error);
        });
    return true;
}

bool Mp4Output::Frame(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height) {
    // A failed start is remembered, so later frames do not try again and Finish can report it.
    if (!start_error_.empty()) return false;
    if (!pool_ && !Start(width, height, &start_error_)) return false;
    return pool_->Submit(at_ms, pixels, width, height);
}

bool Mp4Output::Write(const std::vector<std::uint8_t> &bytes, std::string *error) {
    const std::uint8_t *at = bytes.data();
    std::size_t left = bytes.size();
    // A pipe may take only part of a picture at once, so the rest is sent in further writes.
    while (left > 0) {
        ssize_t n = ::write(pipe_, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "ffmpeg stopped taking frames";
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Mp4Output::StopEncoder(std::string *error) {
    // Closing tells ffmpeg that the input has ended. It must come before the wait, or each process
    // would wait for the other.
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (encoder_ < 0) return true;
    int code = WaitFor(encoder_);
    // Forgotten once waited for, so a second call does not wait for the same process again.
    encoder_ = -1;
    if (code != 0) {
        *error = "ffmpeg could not encode the frames (exit status " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

bool Mp4Output::Finish(const std::string &sound, std::string *error,
                       const std::function<void(const std::string &)> &progress) {
    if (!start_error_.empty()) {
        *error = start_error_;
        return false;
    }
    if (!pool_) {
        *error = "the run produced no frames";
        return false;
    }
    bool ok = pool_->Finish(error, progress);
    pool_.reset();
    std::string stop_error;
    // The encoder is stopped even when the pool failed, so no child is left behind; the pool's
    // error, being the earlier one, is kept.
    if (!StopEncoder(&stop_error) && ok) {
        *error = stop_error;
        ok = false;
    }
    if (!ok) return false;
    const std::string video = scratch_ + "/video.mp4";
    if (sound.empty()) return MoveInto(video, *file_, error);
    progress("adding the sound");
    // The picture stream is copied as it is and only the sound is encoded, so this pass does not
    // change the picture. It writes straight to the pending path.
    pid_t mux = Spawn({"ffmpeg", "-loglevel", "error", "-nostdin", "-nostats", "-y", "-i", video, "-i", sound, "-map",
                       "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-f", "mp4", file_->Path()},
                      -1);
    // A program that could not be started is reported like one that failed, with status -1.
    int code = mux < 0 ? -1 : WaitFor(mux);
    if (code != 0) {
        *error = "ffmpeg could not add the sound to " + out_ + " (exit status " + std::to_string(code) + ")";
        return false;
    }
    // Published only after ffmpeg has succeeded, so a half-written file does not take the output's
    // name.
    return file_->Publish(error);
}

}  // namespace vexa::tools
