// The lock guard's pure parts: X keysyms to characters, the bounded password
// entry, the back-off after failures, and the bounded line reading of untrusted peers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::guard {

// The code page 1252 byte that typing `keysym` gives (as the character message after a key
// press carries it), including Backspace 8, Tab 9, Return 13 and Escape 27; 0 for none.
unsigned CharFromKeysym(unsigned long keysym);

// A typed password: at most kCapacity bytes. One byte more marks the entry as too long; it is
// refused without being checked, and what is typed after that is dropped. The memory is wiped
// on Clear and on destruction.
class PasswordEntry {
public:
    static constexpr std::size_t kCapacity = 256;
    PasswordEntry() = default;
    PasswordEntry(const PasswordEntry &) = delete;
    PasswordEntry &operator=(const PasswordEntry &) = delete;
    ~PasswordEntry() { Clear(); }

    void Add(char c);
    void Backspace();
    void Clear();
    std::size_t Length() const { return length_; }
    bool TooLong() const { return too_long_; }
    const char *Data() const { return text_; }
    // The storage, for locking it into memory.
    void *Storage() { return text_; }
    std::size_t StorageSize() const { return sizeof text_; }

private:
    char text_[kCapacity + 1] = {};
    std::size_t length_ = 0;
    bool too_long_ = false;
};

// The wait after the `failures`-th failed attempt (1, 2, ...): base, doubling, at most cap.
long BackoffMs(int failures, long base_ms, long cap_ms);

// Cuts a byte stream into lines of at most `max` bytes. A longer line is dropped whole (the
// rest up to its newline is skipped), so a peer can never make the reader hold more.
class LineReader {
public:
    explicit LineReader(std::size_t max) : max_(max) {}
    // Feeds bytes; calls `line(std::string_view)` for every complete line that fits.
    template <typename F>
    void Feed(const char *data, std::size_t size, F &&line) {
        for (std::size_t i = 0; i < size; ++i) {
            char c = data[i];
            if (c == '\n') {
                if (!skipping_) line(std::string_view(pending_));
                pending_.clear();
                skipping_ = false;
            } else if (!skipping_) {
                if (pending_.size() >= max_) {
                    pending_.clear();
                    skipping_ = true;
                } else {
                    pending_ += c;
                }
            }
        }
    }
    void Reset() {
        pending_.clear();
        skipping_ = false;
    }

private:
    std::size_t max_;
    std::string pending_;
    bool skipping_ = false;
};

enum class PlayerRequest { Ignored, Verify };
// A line from the player: only "verify" (a trailing carriage return allowed) means anything.
PlayerRequest ParsePlayerLine(std::string_view line);

enum class CheckAnswer { Ok, Wrong, Missing, Corrupt, Garbled };
// The check's one answer line: "ok", "wrong", "missing", "corrupt"; anything else is garbled.
CheckAnswer ParseCheckAnswer(std::string_view line);

// Lines to the player.
std::string KeyLine(bool down, unsigned vk);
// The key the player is told of for every key press: which key it was stays with the guard.
inline constexpr unsigned kHiddenKeyVk = 0xFF;
std::string MoveLine(int x, int y);
std::string ButtonLine(bool down, int button);
// The X button number (1 left, 2 middle, 3 right) as the protocol's (0 left, 1 right, 2
// middle); -1 for wheels and others.
int ProtocolButton(unsigned x_button);

// "RRGGBB" (an optional leading '#') as 0xRRGGBB; false for anything else.
bool ParseColour(std::string_view text, unsigned long *rgb);

}  // namespace vexa::guard

namespace vexa::guard {

// The password prompt: a box of this size in the middle of the screen, in these colours
// (0xRRGGBB).
inline constexpr int kPromptWidth = 440;
inline constexpr int kPromptHeight = 132;
inline constexpr unsigned long kPromptRgb = 0xD4D0C8;
inline constexpr unsigned long kPromptTextRgb = 0x000000;
inline constexpr unsigned long kPromptFieldRgb = 0xFFFFFF;
// The notice that another program holds the keyboard or the pointer: a box at the top middle of
// the screen, in the prompt's colours.
inline constexpr int kNoticeWidth = 440;
inline constexpr int kNoticeHeight = 36;
inline constexpr int kNoticeTop = 16;

}  // namespace vexa::guard
