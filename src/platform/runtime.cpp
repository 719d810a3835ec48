// Start and stop of the platform, and the launchers' input event texts.
#include "platform/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <map>

#include "platform/audio/mixer.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi_state.h"
#include "platform/guard_link.h"
#include "platform/kernel/inflate_module.h"
#include "platform/kernel/kernel_state.h"
#include "platform/screen.h"
#include "platform/user/dialog_services.h"
#include "platform/user/user_state.h"

namespace vexa::platform {
namespace {

// Brings the platform up on one backend, tears it down again, and turns event texts into timed
// input events. Starting first runs a full shutdown, then stores the options, opens the guard
// link, starts the backend and only then registers the services above it. The backend is owned by
// one slot, and a plain pointer beside it mirrors that slot for quick access, so the two must
// change together. Parsed events reach the backend through the options, which are sorted by time
// on start.
constinit std::unique_ptr<Backend> backend_slot;
std::unique_ptr<Backend> &BackendSlot() { return backend_slot; }

// Matches without regard to case, on its own copy of the name. Named keys are tried first, then a
// single letter or digit, then f1 to f12. False leaves *vk as it was.
bool ParseKeyName(std::string name, unsigned *vk) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, unsigned> names = {
        {"escape", 0x1B}, {"esc", 0x1B}, {"enter", 0x0D}, {"return", 0x0D}, {"space", 0x20}, {"tab", 0x09},
        {"backspace", 0x08}, {"shift", 0x10}, {"control", 0x11}, {"ctrl", 0x11}, {"alt", 0x12},
        {"left", 0x25}, {"up", 0x26}, {"right", 0x27}, {"down", 0x28}, {"delete", 0x2E}, {"insert", 0x2D},
        {"home", 0x24}, {"end", 0x23}, {"pageup", 0x21}, {"pagedown", 0x22},
    };
    if (auto it = names.find(name); it != names.end()) return *vk = it->second, true;
    // A letter or digit is its own key code in upper case: "a" gives 0x41. A lone "f" is taken
    // here as the letter, so the function key branch needs at least two characters.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return *vk = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0]))), true;
    if (name.size() >= 2 && name[0] == 'f') {
        int n = std::atoi(name.c_str() + 1);
        // Function keys are consecutive from 0x70: "f5" gives 0x70 + 4 = 0x74, while "f13" falls
        // through to false.
        if (n >= 1 && n <= 12) return *vk = 0x70u + static_cast<unsigned>(n - 1), true;
    }
    return false;
}

}  // namespace

// At namespace scope and reached through inline accessors: every dispatched message reads the
// options and reaches the backend. (The options hold strings, which not every compiler can
// constant-initialise; nothing runs the platform before main.)
Options current_options;
constinit Backend *running_backend = nullptr;  // backend_slot's, once one runs
constinit Observer *current_observer = nullptr;

// Before Initialize the platform runs on a headless backend of default options.
Backend &StartDefaultBackend() {
    backend_slot = MakeHeadlessBackend();
    std::string ignored;
    backend_slot->Start(current_options, &ignored);
    running_backend = backend_slot.get();
    return *running_backend;
}

void SetObserver(Observer *o) { current_observer = o; }

bool Initialize(const Options &options, std::string *error) {
    // Must come before the options are stored, because Shutdown puts them back to their defaults.
    Shutdown();
    current_options = options;
    // Stable, because a press and its release, or the three events of a typed letter, share one
    // at_ms and must keep the order they were parsed in.
    std::stable_sort(current_options.input.begin(), current_options.input.end(),
              [](const InputEvent &a, const InputEvent &b) { return a.at_ms < b.at_ms; });
    // The guard's socket first: the backend waits on it.
    if (options.guard_fd >= 0 && !GuardLinkOpen(options.guard_fd)) {
        if (error) *error = "the lock guard's descriptor " + std::to_string(options.guard_fd) + " is not open";
        return false;
    }
    auto started = options.backend == BackendKind::Sdl ? MakeSdlBackend() : MakeHeadlessBackend();
    std::string message;
    // The new backend stays in a local until it has started. On failure it is destroyed here and
    // running_backend remains null, as Shutdown left it.
    if (!started->Start(current_options, &message)) {
        if (error) *error = message;
        return false;
    }
    BackendSlot() = std::move(started);
    running_backend = BackendSlot().get();
    SetModulePath(options.module_path);
    RegisterSystemClasses();
    // The pointer starts where it is, so its first report is no movement that ends a saver.
    int x = 0, y = 0;
    if (BackendSlot()->PointerPosition(&x, &y)) SetCursorPos(x, y);
    SetMemoryExtentQuery(GlobalMemoryExtent);
    RegisterDialogServices();
    RegisterInflateModule();
    audio::StartAudio();
    return true;
}

void Shutdown() {
    audio::StopAudio();
    ResetUser();
    ResetGdi();
    ResetFiles();
    ResetGlobalMemory();
    if (BackendSlot()) BackendSlot()->Stop();
    // Cleared before the slot frees the backend, so the pointer never outlives what it points at.
    running_backend = nullptr;
    BackendSlot().reset();
    GuardLinkClose();
    current_options = Options{};
}

bool ParseInputEvent(const std::string &text, std::vector<InputEvent> *out, std::string *error) {
    // Every failure returns through here before anything is appended, so `out` is unchanged when
    // the result is false. `error` may be null.
    auto fail = [&](const std::string &why) {
        if (error) *error = "bad input event '" + text + "': " + why;
        return false;
    };
    std::size_t first = text.find(':');
    if (first == std::string::npos || first == 0) return fail("expected T:KIND[:ARGS]");
    char *end = nullptr;
    unsigned long long at = std::strtoull(text.c_str(), &end, 10);
    // The number must end exactly at the first colon: "250:click" passes, "25x:click" stops at the
    // x and fails.
    if (end != text.c_str() + first) return fail("the time is not a number of milliseconds");
    std::size_t second = text.find(':', first + 1);
    std::string kind = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Only the first two colons separate fields, so "0:type:a:b" types "a:b".
    std::string args = second == std::string::npos ? "" : text.substr(second + 1);
    InputEvent e;
    e.at_ms = at;
    if (kind == "mousemove") {
        int x, y;
        char tail;
        // The extra %c catches trailing text: "10,20" converts two items, "10,20x" three and "10"
        // one, and only two is accepted.
        if (std::sscanf(args.c_str(), "%d,%d%c", &x, &y, &tail) != 2) return fail("mousemove wants X,Y");
        e.kind = InputEvent::Kind::MouseMove, e.x = x, e.y = y;
    } else if (kind == "click") {
        e.kind = InputEvent::Kind::ButtonDown;
        // With no argument the button keeps its default 0, the left one.
        if (args == "right") e.button = 1;
        else if (args == "middle") e.button = 2;
        else if (!args.empty() && args != "left") return fail("click takes left, right or middle");
    } else if (kind == "key") {
        e.kind = InputEvent::Kind::KeyDown;
        if (!ParseKeyName(args, &e.vk)) return fail("unknown key name '" + args + "'");
    } else if (kind == "type") {
        if (args.empty()) return fail("type wants a text");
        // Goes byte by byte. "Hi" appends six events: 0x48 down, character 0x48, 0x48 up, then
        // 0x49 down, character 0x69, 0x49 up. The key code loses the letter's case, the Char event
        // keeps it.
        for (unsigned char c : args) {
            InputEvent key = e;
            key.kind = InputEvent::Kind::KeyDown;
            key.vk = std::isalnum(c) ? static_cast<unsigned>(std::toupper(c)) : (c == ' ' ? 0x20u : 0xBEu);
            InputEvent ch = e;
            ch.kind = InputEvent::Kind::Char;
            ch.vk = c;
            InputEvent up = key;
            up.kind = InputEvent::Kind::KeyUp;
            out->insert(out->end(), {key, ch, up});
        }
        return true;
    } else {
        return fail("unknown kind '" + kind + "' (mousemove, click, key, type)");
    }
    out->push_back(e);
    // The release copies the press, so it has the same time, button and key. A mouse move gets
    // none, and typed text has already returned with its own.
    if (e.kind == InputEvent::Kind::ButtonDown || e.kind == InputEvent::Kind::KeyDown) {
        InputEvent release = e;
        release.kind = e.kind == InputEvent::Kind::ButtonDown ? InputEvent::Kind::ButtonUp : InputEvent::Kind::KeyUp;
        out->push_back(release);
    }
    return true;
}

}  // namespace vexa::platform
