// vexa-check: the lock's password check. Reads one line (the typed password, at most 256
// bytes) from standard input into locked memory, checks it against the screen saver password
// verifier in the settings and prints one answer:
//   ok       the password is right                                  (exit 0)
//   wrong    it is not, or the line is too long or unended          (exit 1)
//   missing  no password is set, or no verifier is stored           (exit 2)
//   corrupt  the verifier cannot be read, is weaker than Argon2id at
//            libsodium's interactive limits, or costs more than its
//            sensitive limits                                       (exit 2)
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "check/verifier_strength.h"
#include "platform/password/password_store.h"

namespace {

constexpr std::size_t kMaxPassword = 256;

int Answer(const char *word, int code) {
    std::printf("%s\n", word);
    std::fflush(stdout);
    return code;
}

// The password line: true when a newline ended it within the limit.
bool ReadLine(char *buffer, std::size_t capacity, std::size_t *length) {
    *length = 0;
    while (*length < capacity) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        buffer[(*length)++] = c;
    }
    return false;
}

}  // namespace

int main() {
    if (sodium_init() < 0) return Answer("corrupt", 2);
    // 256 bytes of password, one more that marks an overlong one, and the newline.
    char buffer[kMaxPassword + 2];
    sodium_mlock(buffer, sizeof buffer);
    std::size_t length = 0;
    bool ended = ReadLine(buffer, sizeof buffer, &length);

    int code;
    std::string verifier;
    if (!vexa::platform::password::StoredVerifier(&verifier)) {
        code = Answer("missing", 2);
    } else if (vexa::check::JudgeVerifier(verifier) != vexa::check::Verifier::Strong) {
        code = Answer("corrupt", 2);
    } else if (!ended || length > kMaxPassword) {
        code = Answer("wrong", 1);
    } else if (crypto_pwhash_str_verify(verifier.c_str(), buffer, length) == 0) {
        code = Answer("ok", 0);
    } else {
        code = Answer("wrong", 1);
    }
    sodium_munlock(buffer, sizeof buffer);  // wipes it too
    sodium_memzero(buffer, sizeof buffer);
    return code;
}
