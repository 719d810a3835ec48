// How far our layer may be from the reference, cell by cell and metric by metric, and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

inline bool Starts(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Pixels of a cell that may differ from the reference.
inline int AllowedPixels(const std::string &cell, const std::vector<std::uint32_t> &reference) {
    (void)cell, (void)reference;
    return 0;
}

// How far a metric may be from the reference.
inline long AllowedMetric(const std::string &key) {
    (void)key;
    return 0;
}

}  // namespace reference
