// `vexa password set | clear`: sets or removes the screen saver password, writing the same
// verifier the change dialog writes. The new password is read without echo from a terminal
// (asked twice), else as the first line of standard input.
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/runtime.h"
#include "tools/commands.h"

namespace vexa::tools {
namespace {

// The password dialogs take at most this many characters, so a longer one could never be typed.
constexpr std::size_t kMaxLength = 255;

struct Secret {
    char text[kMaxLength + 2] = {};
    std::size_t length = 0;
    ~Secret() { sodium_memzero(text, sizeof text); }
};

termios saved_terminal;
volatile std::sig_atomic_t echo_off = 0;

void RestoreEcho() {
    if (echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    echo_off = 0;
}

void OnSignal(int sig) {
    RestoreEcho();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one line into `out`; false at the end of input before any character, or when the line
// is too long. The line end is not kept.
bool ReadLine(Secret *out, bool *too_long) {
    *too_long = false;
    out->length = 0;
    char c;
    bool any = false;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        if (out->length >= kMaxLength + 1) {
            *too_long = true;
            continue;
        }
        out->text[out->length++] = c;
    }
    if (out->length > 0 && out->text[out->length - 1] == '\r') out->text[--out->length] = 0;
    sodium_memzero(&c, sizeof c);
    if (out->length > kMaxLength) *too_long = true;
    return any && !*too_long;
}

bool Prompt(const char *question, Secret *out) {
    std::fputs(question, stderr);
    std::fflush(stderr);
    termios quiet = saved_terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echo_off = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    bool too_long = false;
    bool ok = ReadLine(out, &too_long);
    RestoreEcho();
    if (too_long) std::fprintf(stderr, "vexa password: a password has at most %zu characters\n", kMaxLength);
    return ok;
}

int Set() {
    Secret password;
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGHUP, OnSignal);
        Secret again;
        if (!Prompt("New screen saver password: ", &password)) return 1;
        if (password.length > 0 && !Prompt("Retype the new password: ", &again)) return 1;
        if (again.length != password.length || sodium_memcmp(again.text, password.text, password.length) != 0) {
            std::fputs("vexa password: the passwords do not match; nothing changed\n", stderr);
            return 1;
        }
    } else {
        bool too_long = false;
        if (!ReadLine(&password, &too_long) && too_long) {
            std::fprintf(stderr, "vexa password: a password has at most %zu characters\n", kMaxLength);
            return 1;
        }
    }
    if (password.length == 0) {
        std::fputs("vexa password: no password given; 'vexa password clear' removes the password\n", stderr);
        return 1;
    }
    std::string error;
    if (!platform::SetScreenSaverPassword(password.text, password.length, &error)) {
        std::fprintf(stderr, "vexa password: %s\n", error.c_str());
        return 1;
    }
    std::puts("The screen saver password is set.");
    return 0;
}

int Clear() {
    std::string error;
    if (!platform::ClearScreenSaverPassword(&error)) {
        std::fprintf(stderr, "vexa password: %s\n", error.c_str());
        return 1;
    }
    std::puts("The screen saver password is removed.");
    return 0;
}

}  // namespace

void RegisterPasswordCommand(CLI::App &app) {
    CLI::App *password = app.add_subcommand("password", "set or remove the screen saver password");
    password->require_subcommand(1);
    CLI::App *set = password->add_subcommand(
        "set", "set the password: asked twice without echo at a terminal, else the first line of standard input");
    set->callback([] { ExitWith(Set()); });
    CLI::App *clear = password->add_subcommand("clear", "remove the password");
    clear->callback([] { ExitWith(Clear()); });
}

}  // namespace vexa::tools
