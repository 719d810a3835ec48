// The player's end of the lock guard's socket. The guard sends text lines of forwarded input
// ("key down VK", "key up VK", "char CODE", "move X Y", "button down N", "button up N") and the
// answers "verified yes" / "verified no"; the player sends "verify". Numbers are decimal. The
// guard is trusted, but its lines are still read with a bounded buffer and parsed strictly.
#include "platform/guard_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace vexa::platform {
namespace {

constexpr std::size_t kMaxLine = 128;
constexpr unsigned kVkAlt = 0x12;

struct Link {
    int fd = -1;
    bool open = false;  // GuardLinkOpen succeeded and GuardLinkClose has not run
    bool gone = false;  // the guard closed its end
    bool close_sent = false;
    bool overlong = false;  // the rest of an overlong line is being skipped
    bool alt_down = false;
    std::string pending;  // the start of a line not yet ended
};

Link &TheLink() {
    static Link link;
    return link;
}

bool ParseNumber(std::string_view text, long min, long max, long *out) {
    if (text.empty()) return false;
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

// Splits "a b c" at single blanks.
std::size_t Words(std::string_view line, std::string_view *words, std::size_t max) {
    std::size_t n = 0;
    while (!line.empty() && n < max) {
        std::size_t blank = line.find(' ');
        words[n++] = line.substr(0, blank);
        if (blank == std::string_view::npos) return n;
        line.remove_prefix(blank + 1);
    }
    return line.empty() ? n : max + 1;
}

enum class Answer { None, Yes, No };

// One line of the guard: input goes to `out`, an answer is returned.
Answer HandleLine(std::string_view line, std::vector<BackendInput> *out) {
    std::string_view w[4];
    std::size_t n = Words(line, w, 3);
    if (n == 2 && w[0] == "verified") {
        if (w[1] == "yes") return Answer::Yes;
        if (w[1] == "no") return Answer::No;
        return Answer::None;
    }
    if (!out) return Answer::None;
    Link &link = TheLink();
    BackendInput in;
    long a = 0, b = 0;
    if (n == 3 && w[0] == "key" && (w[1] == "down" || w[1] == "up") && ParseNumber(w[2], 1, 255, &a)) {
        in.kind = w[1] == "down" ? BackendInput::Kind::KeyDown : BackendInput::Kind::KeyUp;
        in.vk = static_cast<unsigned>(a);
        if (in.vk == kVkAlt) link.alt_down = in.kind == BackendInput::Kind::KeyDown;
        in.alt = link.alt_down;
    } else if (n == 2 && w[0] == "char" && ParseNumber(w[1], 1, 255, &a)) {
        in.kind = BackendInput::Kind::Char;
        in.vk = static_cast<unsigned>(a);
        in.alt = link.alt_down;
    } else if (n == 3 && w[0] == "move" && ParseNumber(w[1], -100000, 100000, &a) &&
               ParseNumber(w[2], -100000, 100000, &b)) {
        in.kind = BackendInput::Kind::MouseMove;
        in.x = static_cast<int>(a);
        in.y = static_cast<int>(b);
    } else if (n == 3 && w[0] == "button" && (w[1] == "down" || w[1] == "up") && ParseNumber(w[2], 0, 2, &a)) {
        in.kind = w[1] == "down" ? BackendInput::Kind::ButtonDown : BackendInput::Kind::ButtonUp;
        in.button = static_cast<int>(a);
    } else {
        return Answer::None;  // not ours: ignored
    }
    out->push_back(in);
    return Answer::None;
}

// Splits what arrived into lines; stops after the first answer when `stop_at_answer`.
Answer Consume(const char *data, std::size_t size, std::vector<BackendInput> *out, bool stop_at_answer,
               std::size_t *used) {
    Link &link = TheLink();
    Answer answer = Answer::None;
    std::size_t i = 0;
    for (; i < size && !(stop_at_answer && answer != Answer::None); ++i) {
        char c = data[i];
        if (c == '\n') {
            if (!link.overlong) answer = HandleLine(link.pending, out);
            link.pending.clear();
            link.overlong = false;
        } else if (!link.overlong) {
            if (link.pending.size() >= kMaxLine) {
                link.pending.clear();
                link.overlong = true;
            } else {
                link.pending += c;
            }
        }
    }
    if (used) *used = i;
    return answer;
}

void MarkGone() {
    Link &link = TheLink();
    if (link.fd >= 0) ::close(link.fd);
    link.fd = -1;
    link.gone = true;
    link.pending.clear();
}

bool WriteAll(int fd, const char *text, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, text, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0) return false;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool GuardLinkOpen(int fd) {
    GuardLinkClose();
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    Link &link = TheLink();
    link = Link{};
    link.fd = fd;
    link.open = true;
    return true;
}

bool GuardLinkActive() { return TheLink().open; }

int GuardLinkFd() { return TheLink().fd; }

void GuardLinkPollInput(std::vector<BackendInput> &out) {
    Link &link = TheLink();
    if (!link.open) return;
    if (link.fd >= 0) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                Consume(buffer, static_cast<std::size_t>(n), &out, false, nullptr);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            MarkGone();
            break;
        }
    }
    if (link.gone && !link.close_sent) {
        link.close_sent = true;
        BackendInput close;
        close.kind = BackendInput::Kind::Close;
        out.push_back(close);
    }
}

bool GuardLinkVerify() {
    Link &link = TheLink();
    if (!link.open || link.fd < 0) return false;
    // Input that came before the question is not the answer.
    std::vector<BackendInput> dropped;
    GuardLinkPollInput(dropped);
    if (link.fd < 0) return false;
    static constexpr char kVerify[] = "verify\n";
    if (!WriteAll(link.fd, kVerify, sizeof kVerify - 1)) {
        MarkGone();
        return false;
    }
    for (;;) {
        pollfd p{link.fd, POLLIN, 0};
        int ready = ::poll(&p, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        char buffer[512];
        ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            MarkGone();
            return false;
        }
        std::size_t used = 0;
        Answer answer = Consume(buffer, static_cast<std::size_t>(n), nullptr, true, &used);
        if (answer != Answer::None) {
            // What follows the answer is input for the show again.
            if (used < static_cast<std::size_t>(n)) {
                std::vector<BackendInput> later;
                Consume(buffer + used, static_cast<std::size_t>(n) - used, &later, false, nullptr);
                // Forwarded input arriving right behind the answer started after the check: it
                // would only begin another one, so it is dropped like the input during it.
            }
            return answer == Answer::Yes;
        }
    }
}

void GuardLinkClose() {
    Link &link = TheLink();
    if (link.fd >= 0) ::close(link.fd);
    link = Link{};
}

}  // namespace vexa::platform
