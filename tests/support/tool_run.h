// Runs `vexa` as a user runs it, for the tests of its commands.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vexa::test {

struct ToolResult {
    int status;       // exit status, -1 when the tool did not exit
    std::string out;  // standard output and standard error together
};

// Runs a shell command line, its standard error joined to its output.
inline ToolResult RunCommand(const std::string &line) {
    const std::string command = line + " 2>&1";
    ToolResult r{-1, ""};
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline ToolResult RunTool(const std::string &args, const std::string &env = "") {
    return RunCommand(env + " " + std::string(VEXA_TOOL_PATH) + " " + args);
}

}  // namespace vexa::test
