// A progress line on standard error for long work, shown only when standard error is a
// terminal, redrawn at most a few times a second, and cleared when the work is done.
#pragma once

#include <chrono>
#include <string>

namespace vexa::tools {

class ProgressLine {
public:
    explicit ProgressLine(std::string prefix);
    ~ProgressLine() { Clear(); }
    bool Enabled() const { return enabled_; }
    // Shows `text` unless a line was shown less than a quarter of a second ago.
    void Show(const std::string &text);
    // True when a new line would be shown now; for callers whose text costs work to make.
    bool Due() const;
    void Clear();

private:
    std::string prefix_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace vexa::tools
