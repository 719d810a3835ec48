// The screen saver password in the settings: "ScreenSaveUsePassword" under
// HKEY_CURRENT_USER\Control Panel\Desktop says whether one is set, and beside it an Argon2id
// verifier (never the password) checks an answer.
#pragma once

#include <cstddef>
#include <string>

namespace vexa::platform::password {

inline constexpr char kDesktopKey[] = "Control Panel\\Desktop";
inline constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
inline constexpr char kVerifierValue[] = "VexaScreenSavePasswordVerifier";

enum class Check { Right, Wrong, NotSet };

// True when "ScreenSaveUsePassword" is not 0 and a verifier is stored.
bool PasswordIsSet();
// True when "ScreenSaveUsePassword" is not 0, whether or not a usable verifier is stored.
bool PasswordRequested();
// The stored verifier, when "ScreenSaveUsePassword" is not 0 and one is stored.
bool StoredVerifier(std::string *verifier);
// Checks an answer against the stored verifier; NotSet when there is nothing to check against.
Check CheckPassword(const char *password, std::size_t length);
// Stores a verifier of `password` and sets "ScreenSaveUsePassword" to 1; an empty password
// clears instead. False with a message when the settings cannot be written.
bool SetPassword(const char *password, std::size_t length, std::string *error);
// Sets "ScreenSaveUsePassword" to 0 and removes the verifier.
bool ClearPassword(std::string *error);

}  // namespace vexa::platform::password
