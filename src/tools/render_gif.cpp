/*
 * Turns the frames of a run into an animated GIF in a pending file. Pool workers cut out what
 * changed since the previous frame, reduce its colours and encode it; a delivery step then writes
 * the results in frame order. An image is held back until the next change, because its delay
 * stands before it in the file and is known only then. Finishing writes the held image and the
 * trailer, closes the stream and publishes the file.
 */
#include "tools/render_gif.h"

#include <cmath>

#include "tools/gif_quantise.h"
#include "tools/gif_writer.h"

namespace vexa::tools {
namespace {

// The rectangle where two frames of one size differ; false when they are the same.
bool Changed(const vexa::tools::Frame &a, const vexa::tools::Frame &b, int *left, int *top, int *right, int *bottom) {
    // Cuts equal rows off the top and bottom, then looks for the outermost differing columns in
    // the rows between. Right and bottom lie one past the last difference: pixels differing at
    // (3,2) and (7,5) give left 3, top 2, right 8, bottom 6.
    const int w = a.width, h = a.height;
    int t = 0, btm = h;
    auto row_same = [&](int y) {
        const std::size_t at = static_cast<std::size_t>(y) * w;
        return std::equal(a.pixels.begin() + at, a.pixels.begin() + at + w, b.pixels.begin() + at);
    };
    while (t < h && row_same(t)) ++t;
    // The four results are not set when the frames are equal.
    if (t == h) return false;
    while (btm > t && row_same(btm - 1)) --btm;
    // The left edge only moves left and the right edge only right, so each row is scanned just
    // where it could still widen the rectangle.
    int l = w, r = 0;
    for (int y = t; y < btm; ++y) {
        const std::uint32_t *pa = a.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t *pb = b.pixels.data() + static_cast<std::size_t>(y) * w;
        int x = 0;
        while (x < l && pa[x] == pb[x]) ++x;
        l = std::min(l, x);
        int e = w;
        while (e > r && pa[e - 1] == pb[e - 1]) --e;
        r = std::max(r, e);
    }
    *left = l, *top = t, *right = r, *bottom = btm;
    return true;
}

// Hundredths of a second from the start, the unit of GIF delays; delays taken as differences
// of these keep the total time right.
long Centiseconds(std::uint64_t ms) { return static_cast<long>((ms + 5) / 10); }

}  // namespace

GifOutput::GifOutput(std::string out, double interval_ms, int threads) : out_(std::move(out)), interval_ms_(interval_ms) {
    file_ = std::make_unique<PendingFile>(out_, &error_);
    // Leaves pool_ null, the sign by which Ready, Frame and Finish know that the output could not
    // be opened.
    if (file_->Path().empty()) return;
    stream_ = std::fopen(file_->Path().c_str(), "wb");
    if (!stream_) {
        error_ = "cannot write " + out_;
        return;
    }
    pool_ = std::make_unique<FramePool>(
        threads,
        [](const vexa::tools::Frame &frame, const vexa::tools::Frame *previous, std::vector<std::uint8_t> *out,
           std::string *error) {
            // The whole frame is encoded when there is no previous one or its size differs. When
            // nothing changed, the bytes stay empty, which Deliver reads as showing the last image
            // longer.
            int left = 0, top = 0, right = frame.width, bottom = frame.height;
            if (previous && previous->width == frame.width && previous->height == frame.height &&
                !Changed(frame, *previous, &left, &top, &right, &bottom))
                return true;  // nothing changed: no image
            GifImage image;
            // Points at the rectangle's first pixel inside the full frame; the full width is
            // passed as the stride, so the rows need no copying.
            const std::uint32_t *origin = frame.pixels.data() + static_cast<std::size_t>(top) * frame.width + left;
            if (!QuantiseForGif(origin, static_cast<std::size_t>(frame.width), right - left, bottom - top, nullptr,
                                &image, error))
                return false;
            image.x = left;
            image.y = top;
            AppendGifImageData(out, image);
            return true;
        },
        [this](const vexa::tools::Frame &frame, std::vector<std::uint8_t> &bytes, std::string *error) {
            return Deliver(frame, bytes, error);
        });
}

bool GifOutput::Ready(std::string *error) const {
    if (pool_) return true;
    *error = error_;
    return false;
}

GifOutput::~GifOutput() {
    // The pool goes first, since its delivery step writes to the stream closed next.
    pool_.reset();
    if (stream_) std::fclose(stream_);
}

bool GifOutput::Frame(std::uint64_t at_ms, const std::uint32_t *pixels, int width, int height) {
    return pool_ && pool_->Submit(at_ms, pixels, width, height);
}

bool GifOutput::WritePending(std::uint64_t until_ms, std::string *error) {
    if (pending_.empty()) return true;
    std::vector<std::uint8_t> control;
    // Viewers show shorter delays than 2 hundredths as a tenth of a second or more.
    const long delay = std::max(2L, Centiseconds(until_ms) - Centiseconds(pending_at_));
    // The delay field of a GIF has 16 bits, so longer waits are cut to 65535 hundredths.
    AppendGifControl(&control, static_cast<int>(std::min(delay, 65535L)), 1, -1);
    if (std::fwrite(control.data(), 1, control.size(), stream_) != control.size() ||
        std::fwrite(pending_.data(), 1, pending_.size(), stream_) != pending_.size()) {
        *error = "cannot write " + out_;
        return false;
    }
    pending_.clear();
    return true;
}

bool GifOutput::Deliver(const vexa::tools::Frame &frame, std::vector<std::uint8_t> &bytes, std::string *error) {
    // The header waits for the first frame, which brings the picture size.
    if (!started_) {
        std::vector<std::uint8_t> header;
        AppendGifHeader(&header, frame.width, frame.height, 0);
        if (std::fwrite(header.data(), 1, header.size(), stream_) != header.size()) {
            *error = "cannot write " + out_;
            return false;
        }
        started_ = true;
    }
    // Moved on even by a frame without changes, so that Finish counts it in the last image's time.
    last_at_ = frame.at_ms;
    if (bytes.empty()) return true;
    // The new image's time is the end of the held one, which can now be written.
    if (!WritePending(frame.at_ms, error)) return false;
    // pending_ is empty at this point, so the swap hands over the bytes without a copy.
    pending_.swap(bytes);
    pending_at_ = frame.at_ms;
    return true;
}

bool GifOutput::Finish(std::string *error, const std::function<void(const std::string &)> &progress) {
    if (!pool_) {
        *error = error_;
        return false;
    }
    bool ok = pool_->Finish(error, progress);
    // No delivery can be running once the pool is gone, so the stream is free for the last writes.
    pool_.reset();
    if (!ok) return false;
    if (!started_) {
        *error = "the run produced no frames";
        return false;
    }
    // With the last change at 9500 ms, the last frame at 10000 and an interval of 100, the delay
    // is 1010 - 950 = 60 hundredths.
    if (!WritePending(last_at_ + static_cast<std::uint64_t>(std::llround(interval_ms_)), error)) return false;
    std::vector<std::uint8_t> trailer;
    AppendGifTrailer(&trailer);
    bool written = std::fwrite(trailer.data(), 1, trailer.size(), stream_) == trailer.size();
    // fclose stands first so that the stream is closed even after a failed write; it also reports
    // buffered data that could not be stored.
    written = std::fclose(stream_) == 0 && written;
    // Keeps the destructor from closing it again.
    stream_ = nullptr;
    if (!written) {
        *error = "cannot write " + out_;
        return false;
    }
    return file_->Publish(error);
}

}  // namespace vexa::tools
