// The lock guard's pure parts (see guard_core.h).
#include "guard/guard_core.h"

#include <X11/keysym.h>

#include <charconv>
#include <cstring>

namespace vexa::guard {
namespace {

// Code page 1252's characters in 0x80-0x9F, by Unicode code point.
constexpr struct {
    unsigned unicode;
    unsigned char code;
} kCp1252High[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

}  // namespace

// The result is one code page 1252 byte, or 0 for a key without a character, such as Shift.
// HandleKey drops 0 along with the control codes.
unsigned CharFromKeysym(unsigned long k) {
    // Latin-1 keysyms are their own code points, which code page 1252 shares.
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return static_cast<unsigned>(k);
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<unsigned>('0' + (k - XK_KP_0));
    switch (k) {
        case XK_BackSpace:
            return 0x08;
        case XK_Tab:
            return 0x09;
        case XK_Return:
        case XK_KP_Enter:
            return 0x0D;
        case XK_Escape:
            return 0x1B;
        case XK_KP_Space:
            return 0x20;
        case XK_KP_Multiply:
            return '*';
        case XK_KP_Add:
            return '+';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Decimal:
            return '.';
        case XK_KP_Divide:
            return '/';
        case XK_KP_Equal:
            return '=';
        default:
            break;
    }
    // Keysyms from 0x01000000 up carry a Unicode code point in their low 24 bits: 0x010020AC gives
    // 0x20AC, which the table turns into 0x80. Anything else becomes 0, which matches no entry.
    unsigned long unicode = k == XK_EuroSign ? 0x20AC : (k & 0xFF000000UL) == 0x01000000UL ? k & 0x00FFFFFFUL : 0;
    if (unicode >= 0xA0 && unicode <= 0xFF) return static_cast<unsigned>(unicode);
    for (const auto &entry : kCp1252High)
        if (entry.unicode == unicode) return entry.code;
    return 0;
}

// Exactly kCapacity bytes fit; one more wipes the entry and sets a flag that only Clear() resets.
// Length() is 0 from then on, so callers must ask TooLong() to tell this from an empty entry.
void PasswordEntry::Add(char c) {
    if (too_long_) return;
    if (length_ == kCapacity) {
        // The byte that does not fit: the entry is refused, and nothing more is kept.
        too_long_ = true;
        explicit_bzero(text_, sizeof text_);
        length_ = 0;
        return;
    }
    text_[length_++] = c;
}

void PasswordEntry::Backspace() {
    if (too_long_ || length_ == 0) return;
    // The removed byte is zeroed too, so nothing typed stays behind past length_.
    text_[--length_] = 0;
}

void PasswordEntry::Clear() {
    explicit_bzero(text_, sizeof text_);
    length_ = 0;
    too_long_ = false;
}

// With a base of 1000 and a cap of 30000, failures 1 to 5 wait 1000, 2000, 4000, 8000 and 16000
// ms, and from the sixth on 30000.
long BackoffMs(int failures, long base_ms, long cap_ms) {
    if (failures <= 0 || base_ms <= 0) return 0;
    long wait = base_ms;
    // Comparing with half the cap before doubling keeps the product from overflowing, and stopping
    // at the cap keeps the loop short for a large count.
    for (int i = 1; i < failures && wait < cap_ms; ++i) wait = wait > cap_ms / 2 ? cap_ms : wait * 2;
    return wait < cap_ms ? wait : cap_ms;
}

namespace {
std::string_view Trimmed(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}
}  // namespace

PlayerRequest ParsePlayerLine(std::string_view line) {
    return Trimmed(line) == "verify" ? PlayerRequest::Verify : PlayerRequest::Ignored;
}

// The match is exact, so only "ok" can unlock; any unknown line is Garbled, which Answer() counts
// as a failed attempt.
CheckAnswer ParseCheckAnswer(std::string_view line) {
    line = Trimmed(line);
    if (line == "ok") return CheckAnswer::Ok;
    if (line == "wrong") return CheckAnswer::Wrong;
    if (line == "missing") return CheckAnswer::Missing;
    if (line == "corrupt") return CheckAnswer::Corrupt;
    return CheckAnswer::Garbled;
}

// Each line carries its own newline, which lets HandleKey join a press and a release into one
// send.
std::string KeyLine(bool down, unsigned vk) {
    return std::string(down ? "key down " : "key up ") + std::to_string(vk) + "\n";
}
std::string MoveLine(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
std::string ButtonLine(bool down, int button) {
    return std::string(down ? "button down " : "button up ") + std::to_string(button) + "\n";
}

// X counts the middle button as 2 and the right as 3; the player's protocol has them as 2 and 1.
// Wheel and extra buttons give -1 and are not forwarded.
int ProtocolButton(unsigned x_button) {
    switch (x_button) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 1;
        default:
            return -1;
    }
}

bool ParseColour(std::string_view text, unsigned long *rgb) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return false;
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first character that is no hex digit, so "12g456" yields 0x12 with end
    // short of the text and is refused, leaving *rgb untouched.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *rgb = value;
    return true;
}

}  // namespace vexa::guard
