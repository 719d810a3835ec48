// `vexa render --trace FILE`: one JSON object a line for each event of the show.
#pragma once

#include <cstdio>
#include <map>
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
    void SoundEvent(const char *action, const char *kind) override;
    void WindowOpened(HWND hwnd, const char *class_name) override;
    void WindowClosing(HWND hwnd) override;
    void Ended(int code);

private:
    void Event(const char *name, const std::string &fields);
    void ScriptEnded(HWND hwnd);
    std::FILE *file_ = nullptr;
    std::map<HWND, WORD> animations_;  // open animation windows and their blocks' serials
};

}  // namespace vexa::tools
