// Judging a stored verifier (see verifier_strength.h).
#include "check/verifier_strength.h"

#include <sodium.h>

#include <charconv>

namespace vexa::check {
namespace {

// Parses a stored verifier from left to right and grades its cost. TakeNumber checks a key such as
// "m=", reads the digits after it and drops both from the front of the view, so the fields must
// come in exactly the expected order. JudgeVerifier settles the form first, then refuses what is
// too weak, then what is too costly. A number too large for the type fails to parse instead of
// wrapping.
bool TakeNumber(std::string_view *text, std::string_view key, unsigned long long *out) {
    if (text->substr(0, key.size()) != key) return false;
    text->remove_prefix(key.size());
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), *out);
    if (ec != std::errc() || end == text->data()) return false;
    text->remove_prefix(static_cast<std::size_t>(end - text->data()));
    return true;
}

bool Base64Part(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    return true;
}

}  // namespace

Verifier JudgeVerifier(std::string_view text) {
    // The libsodium constant counts the terminating zero, so the text must be shorter than it.
    if (text.size() >= crypto_pwhash_STRBYTES) return Verifier::Unparsable;
    std::string_view rest = text;
    // Argon2i and the other kinds are not accepted, whatever their cost.
    bool argon2id = rest.substr(0, 10) == "$argon2id$";
    // Recognised only so that a well-formed string of these kinds is judged Weak, not Unparsable.
    bool other = rest.substr(0, 9) == "$argon2i$" || rest.substr(0, 9) == "$argon2d$";
    if (!argon2id && !other) return Verifier::Unparsable;
    rest.remove_prefix(argon2id ? 10 : 9);
    unsigned long long version = 0, memory_kib = 0, passes = 0, lanes = 0;
    if (!TakeNumber(&rest, "v=", &version) || rest.substr(0, 1) != "$") return Verifier::Unparsable;
    rest.remove_prefix(1);
    if (!TakeNumber(&rest, "m=", &memory_kib) || !TakeNumber(&rest, ",t=", &passes) ||
        !TakeNumber(&rest, ",p=", &lanes) || rest.substr(0, 1) != "$")
        return Verifier::Unparsable;
    rest.remove_prefix(1);
    std::size_t dollar = rest.find('$');
    // A further '$' or '=' padding in the hash fails here, as neither is in the accepted alphabet.
    if (dollar == std::string_view::npos || !Base64Part(rest.substr(0, dollar)) || !Base64Part(rest.substr(dollar + 1)))
        return Verifier::Unparsable;
    if (!argon2id || version != 19 || lanes == 0) return Verifier::Weak;
    // In kibibytes, as stored, so that no size overflows.
    if (passes < crypto_pwhash_OPSLIMIT_INTERACTIVE || memory_kib < crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024)
        return Verifier::Weak;
    constexpr unsigned long long kMaxMemoryKib = crypto_pwhash_MEMLIMIT_SENSITIVE / 1024;
    // Dividing avoids an overflowing product, and the check above has ruled out zero memory. At
    // 65536 KiB up to 64 passes are allowed, at 1048576 KiB only 4.
    if (memory_kib > kMaxMemoryKib || passes > crypto_pwhash_OPSLIMIT_SENSITIVE * kMaxMemoryKib / memory_kib)
        return Verifier::Unusable;
    return Verifier::Strong;
}

}  // namespace vexa::check
