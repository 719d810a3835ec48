/*
 * Turns the platform's observer callbacks into trace lines. The show moves on while a timer
 * message of the main window is dispatched, so BeforeDispatch describes the item that is ending
 * and AfterDispatch the one that has become current. Both read the block set whose handle is in
 * the window's user data. Event does all the writing and stays silent until Open has succeeded.
 */
#include "tools/show_trace.h"

#include <cstring>

#include "applet/applet.h"
#include "saverfile/block_store.h"
#include "shell/saver_shell.h"
#include "shell/show_timers.h"
#include "tools/manifest_text.h"

namespace vexa::tools {
namespace {

// A null text is written as an empty string.
std::string JsonString(const char *text) { return JsonText(text ? text : ""); }

std::string TagText(DWORD tag) { return JsonText(KeyText(tag)); }

// Reads the saver window's block set without changing it; false when it has none.
bool ReadBlockSet(HWND hwnd, LONG *current, DWORD *type, WORD *serial) {
    // The values are copied while the block is locked. On a false return the outputs are
    // untouched, so callers test the result first or set them beforehand.
    HGLOBAL handle = static_cast<HGLOBAL>(GetWindowLongA(hwnd, GWL_USERDATA));
    const BLOCKSET *set = handle ? static_cast<const BLOCKSET *>(GlobalLock(handle)) : nullptr;
    if (!set) return false;
    *current = set->current;
    *type = set->block.type;
    *serial = set->block.serial;
    GlobalUnlock(handle);
    return true;
}

// The script item's outcome, read from the interpreter's record before the item ends.
const APPLET *ShowScript(HWND hwnd) {
    HGLOBAL handle = static_cast<HGLOBAL>(GetWindowLongA(hwnd, GWL_USERDATA));
    const BLOCKSET *set = handle ? static_cast<const BLOCKSET *>(GlobalLock(handle)) : nullptr;
    if (!set) return nullptr;
    // This is the interpreter's own record and not a copy, so it has to be used before the message
    // that ends the item is dispatched.
    const APPLET *applet = set->applet;
    GlobalUnlock(handle);
    return applet;
}

bool IsShowTimer(const MSG &msg, DWORD id) {
    // Timer ids belong to a window, so the same id on another window must not match.
    return msg.hwnd == hMainWindow && msg.message == WM_TIMER && static_cast<DWORD>(msg.wParam) == id;
}

}  // namespace

bool ShowTrace::Open(const std::string &path, std::string *error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_ && error) *error = "cannot write the trace " + path;
    return file_ != nullptr;
}

ShowTrace::~ShowTrace() {
    if (file_) std::fclose(file_);
}

void ShowTrace::Event(const char *name, const std::string &fields) {
    if (!file_) return;
    // `fields` is a finished piece of JSON without a leading comma. Event("end", "\"code\": 0") at
    // tick 55 writes {"t": 55, "event": "end", "code": 0}. The name is not escaped and must be a
    // plain word.
    std::fprintf(file_, "{\"t\": %lu, \"event\": \"%s\"%s%s}\n", static_cast<unsigned long>(GetTickCount()), name,
                 fields.empty() ? "" : ", ", fields.c_str());
}

void ShowTrace::BeforeDispatch(const MSG &msg) {
    LONG current;
    DWORD type;
    WORD serial;
    // With a negative index or a type of 0 there is no item to finish. For a script item the
    // "script" line comes before its "finish" line.
    if (IsShowTimer(msg, NEXTITEM) && ReadBlockSet(msg.hwnd, &current, &type, &serial) && current >= 0 && type) {
        if (type == TAG_APPL) ScriptEnded(msg.hwnd);
        Event("finish", "\"index\": " + std::to_string(current));
    }
    if (IsShowTimer(msg, ENDOFCYCLE) && ReadBlockSet(msg.hwnd, &current, &type, &serial))
        Event("cycle", "\"index\": " + std::to_string(current));
}

void ShowTrace::AfterDispatch(const MSG &msg) {
    LONG current;
    DWORD type;
    WORD serial;
    if (IsShowTimer(msg, NEXTITEM) && ReadBlockSet(msg.hwnd, &current, &type, &serial) && current >= 0)
        Event("item", "\"index\": " + std::to_string(current) + ", \"tag\": " + TagText(type) +
                          ", \"serial\": " + std::to_string(serial));
}

void ShowTrace::MessageBoxShown(const char *text, const char *caption) {
    Event("messagebox", "\"text\": " + JsonString(text) + ", \"caption\": " + JsonString(caption));
}

void ShowTrace::ScriptEnded(HWND hwnd) {
    const APPLET *applet = ShowScript(hwnd);
    if (!applet || !applet->hprogram) return;
    LONG error = applet->error;
    // The bounds keep the index inside the message table; other codes get an empty text.
    const char *text = error >= 0 && error < 18 ? errortext[error] : "";
    // Lines count from 1, as `vexa script check` and `vexa script run` count them; 0: no line.
    const LONG line = error > 0 && applet->errorline >= 0 ? applet->errorline + 1 : 0;
    Event("script", "\"result\": " + std::to_string(error) + ", \"error\": " + std::to_string(error) +
                        ", \"line\": " + std::to_string(line) + ", \"text\": " + JsonString(text));
}

void ShowTrace::SoundEvent(const char *action, const char *kind) {
    Event("sound", "\"action\": " + JsonString(action) + ", \"kind\": " + JsonString(kind));
}

void ShowTrace::WindowOpened(HWND hwnd, const char *class_name) {
    // Windows of other classes leave no trace, neither here nor on closing, as they never enter
    // animations_.
    if (std::strcmp(class_name, "VexaAnimation") != 0) return;
    LONG current;
    // Zero is the serial reported when the block set cannot be read.
    DWORD type = 0;
    WORD serial = 0;
    ReadBlockSet(hMainWindow, &current, &type, &serial);
    // Kept so that the close line names the same serial, whichever item is current by then.
    animations_[hwnd] = serial;
    RECT r{};
    GetWindowRect(hwnd, &r);
    Event("anim", "\"action\": \"open\", \"serial\": " + std::to_string(serial) + ", \"x\": " + std::to_string(r.left) +
                      ", \"y\": " + std::to_string(r.top) + ", \"width\": " + std::to_string(r.right - r.left) +
                      ", \"height\": " + std::to_string(r.bottom - r.top));
}

void ShowTrace::WindowClosing(HWND hwnd) {
    auto it = animations_.find(hwnd);
    if (it == animations_.end()) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    Event("anim", "\"action\": \"close\", \"serial\": " + std::to_string(it->second) + ", \"x\": " +
                      std::to_string(r.left) + ", \"y\": " + std::to_string(r.top) + ", \"width\": " +
                      std::to_string(r.right - r.left) + ", \"height\": " + std::to_string(r.bottom - r.top));
    // Window handles can be reused, so a closed one must not stay in the map.
    animations_.erase(it);
}

void ShowTrace::Ended(int code) { Event("end", "\"code\": " + std::to_string(code)); }

}  // namespace vexa::tools
