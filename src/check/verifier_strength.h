// Whether a stored password verifier is one the check accepts: libsodium's Argon2id string at
// the interactive limits or stronger, and at most at the sensitive limits' cost (more memory or
// time than that cannot be paid by a check that must answer within seconds).
#pragma once

#include <string_view>

namespace vexa::check {

enum class Verifier { Strong, Weak, Unusable, Unparsable };

// Reads "$argon2id$v=19$m=KIB,t=PASSES,p=LANES$SALT$HASH".
Verifier JudgeVerifier(std::string_view text);

}  // namespace vexa::check
