// The verifier store: libsodium's Argon2id string (crypto_pwhash_str_alg, interactive limits) in
// the settings beside "ScreenSaveUsePassword".
#include "platform/password/password_store.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace vexa::platform::password {
namespace {

// sodium_init gives 0 at first, 1 when already done and -1 on failure. The static keeps the first
// answer, so a failure holds for the rest of the run.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Owns one open handle of the settings key and closes it at the end of the scope. Copying is
// deleted because two owners would close the same handle twice.
class DesktopKey {
public:
    // Reading opens the key only if it exists, while writing goes through the create call. A
    // failure leaves the handle 0, so callers have to test get() before use.
    explicit DesktopKey(bool write) {
        LSTATUS status = write ? RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key_, nullptr)
                               : RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key_);
        if (status != ERROR_SUCCESS) key_ = 0;
    }
    ~DesktopKey() {
        if (key_) RegCloseKey(key_);
    }
    DesktopKey(const DesktopKey &) = delete;
    DesktopKey &operator=(const DesktopKey &) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = 0;
};

// A missing key, a missing value and data longer than four bytes all count as "off".
bool ReadFlag() {
    DesktopKey key(false);
    if (!key.get()) return false;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key.get(), kUsePasswordValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
        ERROR_SUCCESS)
        return false;
    return value != 0;
}

bool ReadVerifier(std::string *out) {
    DesktopKey key(false);
    if (!key.get()) return false;
    // One byte more than is offered to the query, so the terminator written below fits even when
    // the stored data fills the whole size.
    char buffer[crypto_pwhash_STRBYTES + 1] = {};
    DWORD size = sizeof buffer - 1, type = 0;
    if (RegQueryValueExA(key.get(), kVerifierValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
    *out = buffer;
    // An empty string is treated like a missing verifier.
    return !out->empty();
}

bool WriteFlag(HKEY key, DWORD value) {
    return RegSetValueExA(key, kUsePasswordValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

}  // namespace

// The flag is asked first: with the flag at 0 a verifier that is still stored is ignored.
bool StoredVerifier(std::string *verifier) { return ReadFlag() && ReadVerifier(verifier); }

bool PasswordIsSet() {
    std::string verifier;
    return StoredVerifier(&verifier);
}

bool PasswordRequested() { return ReadFlag(); }

// NotSet is kept apart from Wrong so that the dialogs can let the user through when nothing is
// stored. If libsodium cannot start, the answer is refused.
Check CheckPassword(const char *password, std::size_t length) {
    std::string verifier;
    if (!ReadFlag() || !ReadVerifier(&verifier)) return Check::NotSet;
    if (!SodiumReady()) return Check::Wrong;
    // The verifier string carries its own salt and cost limits, so one made with other limits can
    // still be checked.
    return crypto_pwhash_str_verify(verifier.c_str(), password ? password : "", length) == 0 ? Check::Right
                                                                                             : Check::Wrong;
}

bool SetPassword(const char *password, std::size_t length, std::string *error) {
    if (!password || length == 0) return ClearPassword(error);
    if (!SodiumReady()) {
        if (error) *error = "the password library cannot start";
        return false;
    }
    char verifier[crypto_pwhash_STRBYTES];
    // A fresh random salt goes into each string, so the same password gives a different verifier
    // every time.
    if (crypto_pwhash_str_alg(verifier, password, length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        if (error) *error = "not enough memory to make the password verifier";
        return false;
    }
    DesktopKey key(true);
    // The chain stops at the first failure, and the flag comes last: it is not set to 1 unless the
    // verifier was written.
    bool ok = key.get() &&
              RegSetValueExA(key.get(), kVerifierValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(verifier),
                             static_cast<DWORD>(std::strlen(verifier) + 1)) == ERROR_SUCCESS &&
              WriteFlag(key.get(), 1);
    // Wiped before `ok` is looked at, so success and failure both pass here.
    sodium_memzero(verifier, sizeof verifier);
    if (!ok && error) *error = "cannot write the settings file";
    return ok;
}

// The flag is cleared before the verifier is removed, so if the removal fails the password is
// already off.
bool ClearPassword(std::string *error) {
    DesktopKey key(true);
    if (!key.get() || !WriteFlag(key.get(), 0)) {
        if (error) *error = "cannot write the settings file";
        return false;
    }
    LSTATUS status = RegDeleteValueA(key.get(), kVerifierValue);
    // No verifier to delete is fine, which makes clearing twice a success.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        if (error) *error = "cannot write the settings file";
        return false;
    }
    return true;
}

}  // namespace vexa::platform::password
