#include "tools/progress_line.h"

#include <cstdio>
#include <unistd.h>

namespace vexa::tools {

ProgressLine::ProgressLine(std::string prefix) : prefix_(std::move(prefix)), enabled_(::isatty(2) == 1) {}

bool ProgressLine::Due() const { return enabled_ && std::chrono::steady_clock::now() >= next_; }

void ProgressLine::Show(const std::string &text) {
    if (!Due()) return;
    next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // Carriage return, the text, then erase what a longer line before left on the right.
    std::fprintf(stderr, "\r%s%s\x1b[K", prefix_.c_str(), text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vexa::tools
