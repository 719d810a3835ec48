// vexa-guard: the screen lock of full-screen play with a password. It holds the screen, the
// keyboard and the pointer, runs the saver (the player) in a window of its own, and ends only
// when the password check answers that the typed password is right.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guard/guard.h"
#include "guard/guard_core.h"

namespace {

constexpr char kUsage[] =
    "usage: vexa-guard --player PATH [--background RRGGBB]\n"
    "Locks the screen, plays PATH (a saver executable) on it, and unlocks when the screen saver\n"
    "password is typed.\n";

std::string Beside(const char *name) {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return name;
    path[n] = 0;
    std::string self = path;
    return self.substr(0, self.rfind('/') + 1) + name;
}

bool Number(const char *text, long min, long max, long *out) {
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end || value < min || value > max) return false;
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    vexa::guard::GuardConfig config;
    config.check = Beside("vexa-check");
    config.args.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vexa-guard: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char *value = argv[++i];
        long number = 0;
        bool ok = true;
        // --failures is given by the guard itself when it starts again.
        if (arg != "--failures") config.args.insert(config.args.end(), {arg, value});
        // The options after --check are for tests: shorter waits, a check of their own.
        if (arg == "--player")
            config.player = value;
        else if (arg == "--background")
            ok = vexa::guard::ParseColour(value, &config.background);
        else if (arg == "--check")
            config.check = value;
        else if (arg == "--backoff-ms")
            ok = Number(value, 0, 3600000, &config.backoff_ms);
        else if (arg == "--backoff-cap-ms")
            ok = Number(value, 0, 3600000, &config.backoff_cap_ms);
        else if (arg == "--restart-delay-ms")
            ok = Number(value, 0, 600000, &config.restart_delay_ms);
        else if (arg == "--max-restarts")
            ok = Number(value, 0, 100, &number), config.max_restarts = static_cast<int>(number);
        else if (arg == "--check-timeout-ms")
            ok = Number(value, 1, 3600000, &config.check_timeout_ms);
        else if (arg == "--prompt-idle-ms")
            ok = Number(value, 1, 3600000, &config.prompt_idle_ms);
        else if (arg == "--verify-wait-ms")
            ok = Number(value, 1, 3600000, &config.verify_wait_ms);
        else if (arg == "--failures") {
            ok = Number(value, 0, 1000000, &number);
            config.failures = static_cast<int>(number);
            config.restarted = true;
        } else {
            std::fprintf(stderr, "vexa-guard: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "vexa-guard: bad value '%s' for %s\n", value, arg.c_str());
            return 2;
        }
    }
    if (config.player.empty()) {
        std::fprintf(stderr, "vexa-guard: --player is required\n%s", kUsage);
        return 2;
    }
    return vexa::guard::RunGuard(config);
}
