/*
 * Turns the words of a saver's command line into a HostOptions and reads the stored scale setting.
 * ParseHostOptions tests each word against the known options, and a word that none of them claims
 * is kept, in order, for the runtime's own switches. The result is built in a local copy and
 * handed over only at the end, so a failed parse leaves the caller's struct as it was. The
 * environment's window is looked at after all words are read, because a later option can still
 * change the placement. ScaleFromSettings stands apart and does not touch the parsed options.
 */
#include "platform/host_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

namespace vexa::platform {
namespace {

// "-name" and "--name" are the same option; "--name=value" carries its value.
bool Matches(const std::string &arg, const char *name, std::string *inline_value) {
    std::string a = arg;
    // Dropping one dash makes "--scale=fit" into "-scale=fit"; "---scale" keeps an extra dash in
    // its key and so matches nothing.
    if (a.rfind("--", 0) == 0) a.erase(0, 1);
    if (a.empty() || a[0] != '-') return false;
    a.erase(0, 1);
    std::size_t eq = a.find('=');
    std::string key = a.substr(0, eq);
    if (key != name) return false;
    // Flags pass null here, so "-root=1" is not taken as -root and ends up among the remaining
    // words.
    if (inline_value) *inline_value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
    else if (eq != std::string::npos) return false;
    return true;
}

// "800x600+10+20" gives 800 and 600: the first number must stop at the x, the second at the end or
// a sign. Both outputs are written only when both sizes lie in 1..16384, which also refuses
// numbers that strtol clamped.
bool ParseSize(const std::string &text, int *w, int *h) {
    char *end = nullptr;
    long a = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
    const char *rest = end + 1;
    long b = std::strtol(rest, &end, 10);
    // -geometry may carry a position after the size; it is not used.
    if (end == rest || (*end && *end != '+' && *end != '-')) return false;
    if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
    *w = static_cast<int>(a), *h = static_cast<int>(b);
    return true;
}

}  // namespace

bool ParseWindowId(const std::string &text, unsigned long *id) {
    // strtoull would skip blanks and accept a sign, wrapping "-1" to a huge value, so the first
    // character must be a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // strtoull sets errno on overflow but never clears it, so an old error would look like a bad
    // id.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);  // 0x… is hex, else decimal
    if (errno || *end || v == 0 || v > 0xFFFFFFFFull) return false;
    // strtoull's base 0 reads a leading 0 as octal; a decimal id never starts with 0.
    if (text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X') return false;
    *id = static_cast<unsigned long>(v);
    return true;
}

bool ParseHostOptions(const std::vector<std::string> &args, const char *xscreensaver_window, HostOptions *out,
                      std::string *error) {
    HostOptions o;
    std::vector<std::string> rest;
    std::string problem;
    // Always returns false, so callers can return it directly; `error` may be null.
    auto fail = [&](const std::string &why) {
        if (problem.empty()) problem = why;  // the first problem of an option is the one told
        if (error) *error = problem;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string value;
        // An option's value: "--name=value" or the next word.
        auto take = [&](const char *name, std::string *v) {
            if (!Matches(arg, name, v)) return false;
            if (v->empty()) {
                // A missing value still returns true, so that the option counts as recognised. The
                // branch then sees an empty value, and its own complaint cannot replace this
                // message.
                if (i + 1 >= args.size()) {
                    fail(std::string("-") + name + " needs a value");
                    return true;
                }
                *v = args[++i];
            }
            return true;
        };
        // Placement options overwrite each other, so the last one wins: "-root -window" gives
        // OwnWindow.
        if (Matches(arg, "root", nullptr)) {
            o.placement = HostPlacement::Root;
        } else if (Matches(arg, "window", nullptr)) {
            o.placement = HostPlacement::OwnWindow;
        } else if (take("window-id", &value)) {
            if (!ParseWindowId(value, &o.window_id)) return fail("-window-id wants a window id (0x… or decimal), not '" + value + "'");
            o.placement = HostPlacement::WindowId;
        } else if (take("scale", &value)) {
            if (!ParseScaleMode(value, &o.scale)) return fail("--scale wants fit, integer, stretch or native, not '" + value + "'");
            o.scale_given = true;
        } else if (Matches(arg, "span", nullptr)) {
            o.span = true;
        } else if (take("screen", &value)) {
            int w, h;
            // The numbers are only checked here; the text itself is what gets stored.
            if (value != "saver" && value != "native" && !ParseSize(value, &w, &h))
                return fail("--screen wants saver, native or WxH, not '" + value + "'");
            o.screen = value;
        } else if (take("guard-fd", &value)) {
            char *end = nullptr;
            long fd = std::strtol(value.c_str(), &end, 10);
            // Without the empty test, strtol would turn no text into descriptor 0.
            if (value.empty() || *end || fd < 0 || fd > 65535) return fail("--guard-fd wants a descriptor number");
            o.guard_fd = static_cast<int>(fd);
        } else if (take("geometry", &value)) {
            if (!ParseSize(value, &o.window_width, &o.window_height)) return fail("-geometry wants WxH, not '" + value + "'");
        } else if (take("display", &value)) {
            o.display = value;
        } else if (take("visual", &value)) {
            // The host's choice of visual: SDL picks its own.
        } else if (Matches(arg, "fps", nullptr) || Matches(arg, "no-fps", nullptr) || Matches(arg, "install", nullptr) ||
                   Matches(arg, "noinstall", nullptr) || Matches(arg, "mono", nullptr) ||
                   Matches(arg, "verbose", nullptr) || Matches(arg, "quiet", nullptr) || Matches(arg, "pair", nullptr)) {
            // Accepted as hosts pass them; they change nothing here.
        } else {
            rest.push_back(arg);
        }
        // Catches a missing value in branches that check nothing themselves, such as -display and
        // -visual.
        if (!problem.empty()) return false;
    }
    if (o.placement == HostPlacement::Root && xscreensaver_window && *xscreensaver_window) {
        if (!ParseWindowId(xscreensaver_window, &o.window_id))
            return fail(std::string("XSCREENSAVER_WINDOW is not a window id: '") + xscreensaver_window + "'");
    }
    // The words "p" and "123" become "p 123". Nothing is quoted, so only `rest` keeps the word
    // boundaries.
    for (std::size_t i = 0; i < rest.size(); ++i) o.command_line += (i ? " " : "") + rest[i];
    o.rest = rest;
    *out = o;
    return true;
}

bool ScaleFromSettings(ScaleMode *mode) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexa", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char value[32] = {};
    // One byte less than the zeroed buffer, so even a value that fills all 31 bytes stays
    // terminated.
    DWORD size = sizeof value - 1, type = 0;
    LSTATUS status = RegQueryValueExA(key, "Scale", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    // Closed before the status is examined, so a failed query does not leak the key.
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ && ParseScaleMode(value, mode);
}

}  // namespace vexa::platform
