// vexa-check as the guard runs it: one password line in, one answer out, against the verifier
// in a settings folder of the test's own.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "check/verifier_strength.h"
#include "guard/process_util.h"
#include "platform/password/password_store.h"
#include "platform/win32.h"

namespace {

using vexa::check::JudgeVerifier;
using vexa::check::Verifier;
using vexa::testing::ConfigHome;
using vexa::testing::RunWithInput;
namespace password = vexa::platform::password;

// Writes the verifier and the flag straight into the settings, past SetPassword, so that a test
// can store damaged or too cheap verifiers. A later call overwrites both values.
void StoreVerifier(const char *verifier, DWORD flag) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, password::kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, password::kVerifierValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(verifier),
                             static_cast<DWORD>(std::strlen(verifier) + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, password::kUsePasswordValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flag), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The line the program prints, without its newline, and its exit code: 0 for a right password, 1
// for a wrong one, 2 when there is no verifier to check against or it is not accepted.
struct Expect {
    const char *answer;
    int code;
};

void ExpectAnswer(const std::string &input, Expect expect) {
    auto result = RunWithInput(VEXA_CHECK_PATH, input);
    // Comes first because the exit code means something only if the process ended by itself and
    // not by a signal. The messages give only the input's size, as some inputs are a megabyte
    // long.
    ASSERT_TRUE(WIFEXITED(result.status)) << "status " << result.status;
    EXPECT_EQ(result.output, std::string(expect.answer) + "\n") << "input of " << input.size() << " bytes";
    EXPECT_EQ(WEXITSTATUS(result.status), expect.code) << "input of " << input.size() << " bytes";
}

TEST(VerifierStrength, JudgesKindAndCost) {
    // Strong needs Argon2id of version 19 with at least 65536 KiB and 2 passes. Neither cost makes
    // up for the other: 32768 KiB with 4 passes is still Weak. The upper memory bound lies at
    // 1048576 KiB, and one more is Unusable. A negative cost is Unparsable and does not wrap round
    // to a huge number.
    const struct {
        const char *text;
        Verifier want;
    } cases[] = {
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Strong},
        {"$argon2id$v=19$m=262144,t=3,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Strong},
        {"$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Weak},
        {"$argon2id$v=19$m=65536,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Weak},
        {"$argon2id$v=19$m=32768,t=4,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Weak},
        {"$argon2i$v=19$m=131072,t=4,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Weak},
        {"$argon2id$v=16$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Weak},
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$", Verifier::Unparsable},
        {"$argon2id$v=19$m=65536,t=2$c2FsdA$aGFzaA", Verifier::Unparsable},
        // More memory or time than a check can give: not the typist's failure.
        {"$argon2id$v=19$m=1048576,t=4,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Strong},
        {"$argon2id$v=19$m=4294967295,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Unusable},
        {"$argon2id$v=19$m=1048577,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Unusable},
        {"$argon2id$v=19$m=65536,t=4294967295,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", Verifier::Unusable},
        {"$argon2id$v=19$m=18446744073709551615,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA",
         Verifier::Unusable},
        {"$argon2id$v=19$m=-1,t=2,p=1$c2FsdA$aGFzaA", Verifier::Unparsable},
        {"$7$C6..../....SodiumChloride$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D", Verifier::Unparsable},
        {"secret", Verifier::Unparsable},
        {"", Verifier::Unparsable},
    };
    for (const auto &c : cases) EXPECT_EQ(JudgeVerifier(c.text), c.want) << c.text;
    // Longer than the 128 bytes of crypto_pwhash_STRBYTES, so it cannot be a verifier that
    // libsodium wrote.
    EXPECT_EQ(JudgeVerifier(std::string(200, 'a')), Verifier::Unparsable);
}

TEST(PasswordCheck, AnswersRightWrongAndTooLong) {
    ConfigHome home;
    // Asked before any password is set, so the new settings folder has no verifier yet.
    ExpectAnswer("anything\n", {"missing", 2});
    std::string error;
    ASSERT_TRUE(password::SetPassword("open sesame", 11, &error)) << error;
    // What the store wrote is Argon2id at the interactive limits, in a file only the user reads.
    std::string verifier;
    ASSERT_TRUE(password::StoredVerifier(&verifier));
    EXPECT_EQ(JudgeVerifier(verifier), Verifier::Strong) << verifier;
    // libsodium returns 0 only if the string's algorithm and costs match the given limits, which
    // is narrower than the Strong verdict above: that also accepts higher costs.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(verifier.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    struct stat info {};
    ASSERT_EQ(::stat((home.Path() + "/vexa/settings.reg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The stored string must not contain the password in plain form.
    EXPECT_EQ(verifier.find("open sesame"), std::string::npos);

    ExpectAnswer("open sesame\n", {"ok", 0});
    ExpectAnswer("open sesame", {"wrong", 1});  // no newline: the line never ended
    ExpectAnswer("open sesamE\n", {"wrong", 1});
    ExpectAnswer("\n", {"wrong", 1});
    // 256 characters are still within the limit, so this one is wrong merely because it does not
    // match. The megabyte below shows that far too long an input still gets an orderly answer and
    // exit code.
    ExpectAnswer(std::string(256, 'x') + "\n", {"wrong", 1});
    ExpectAnswer(std::string(257, 'x') + "\n", {"wrong", 1});  // longer than the guard lets through
    ExpectAnswer(std::string(1 << 20, 'x') + "\n", {"wrong", 1});
    ExpectAnswer("open sesame\nopen sesame\n", {"ok", 0});  // one line only is read
}

// Covers the limit from the accepting side: with a bound one too low, or a password cut short on
// only one side, the right password would be answered with "wrong".
TEST(PasswordCheck, LongestPasswordIsChecked) {
    ConfigHome home;
    std::string longest(256, 'k');
    std::string error;
    ASSERT_TRUE(password::SetPassword(longest.data(), longest.size(), &error)) << error;
    ExpectAnswer(longest + "\n", {"ok", 0});
}

TEST(PasswordCheck, MissingOrDamagedVerifierIsNotOk) {
    ConfigHome home;
    // sodium_init returns 0 the first time and 1 if the library is already set up, so both count
    // as success.
    ASSERT_TRUE(sodium_init() >= 0);
    const char pw[] = "pw";
    char weak[crypto_pwhash_STRBYTES];
    // A valid hash of "pw" at the lowest costs. The password matches it, so the answer "corrupt"
    // can come only from the judgement of its strength.
    ASSERT_EQ(crypto_pwhash_str_alg(weak, pw, 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                                    crypto_pwhash_ALG_ARGON2ID13),
              0);
    // The user's own verifier with its memory cost raised to 2^32-1 KiB: the right password
    // cannot be checked against it.
    char costly[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(costly, pw, 2, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
              0);
    std::string impossible = costly;
    // Skips the two characters of "m=", so that only the digits up to the next comma are replaced.
    // Salt and hash stay as they were, and the string still parses.
    const std::size_t m = impossible.find("m=") + 2;
    impossible.replace(m, impossible.find(',', m) - m, "4294967295");
    char argon2i[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(argon2i, pw, 2, crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2I13),
              0);
    // All cases get the right password, so the differing answers come from the verifier and the
    // flag alone. An empty verifier counts as "missing" even with the flag set, while unreadable
    // text counts as "corrupt".
    const struct {
        const char *verifier;
        DWORD flag;
        Expect expect;
    } cases[] = {
        {"garbage", 1, {"corrupt", 2}}, {"$argon2id$v=19$m=65536,t=2,p=1$AAAA$", 1, {"corrupt", 2}},
        {weak, 1, {"corrupt", 2}},     // a right password against too cheap a verifier
        {argon2i, 1, {"corrupt", 2}},  // not Argon2id
        {costly, 1, {"ok", 0}},         {impossible.c_str(), 1, {"corrupt", 2}},
        {weak, 0, {"missing", 2}},  // no password in use
        {"", 1, {"missing", 2}},
    };
    for (const auto &c : cases) {
        // Names the verifier in a failure, since the checks sit in helpers that every case shares.
        SCOPED_TRACE(c.verifier);
        StoreVerifier(c.verifier, c.flag);
        ExpectAnswer("pw\n", c.expect);
    }
}

}  // namespace
