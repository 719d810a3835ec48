// The script checker behind `vexa script check`.
#pragma once

#include <string>
#include <vector>

namespace vexa::tools {

struct ScriptProblem {
    int line;  // 1-based line of the file
    std::string message;
};

// Problems of a program text (as a saver file stores it), in line order.
std::vector<ScriptProblem> CheckScript(const std::string &text);

}  // namespace vexa::tools
