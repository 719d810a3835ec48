// `vexa render --trace FILE`: one JSON object a line for each event of the show.
#pragma once

#include <cstdio>
#include <string>

#include "platform/runtime.h"

namespace vexa::tools {

class ShowTrace final : public platform::Observer {
public:
    // False with a message when the file cannot be written.
    bool Open(const std::string &path, std::string *error);
    ~ShowTrace() override;
    void BeforeDispatch(const MSG &msg) override;
    void AfterDispatch(const MSG &msg) override;
    void MessageBoxShown(const char *text, const char *caption) override;
    void Ended(int code);

private:
    void Event(const char *name, const std::string &fields);
    std::FILE *file_ = nullptr;
};

// A JSON string literal of a code page 1252 text.
std::string JsonString(const char *text);

}  // namespace vexa::tools
