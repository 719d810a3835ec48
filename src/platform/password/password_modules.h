// The built-in modules of the screen saver password services: "PASSWORD.CPL" with
// VerifyScreenSavePwd and "MPR.DLL" with PwdChangePasswordA, as LoadLibraryA finds them.
#pragma once

#include "platform/win32.h"

namespace vexa::platform::password {

// How long a refused password keeps the dialog waiting, in the platform's time.
inline constexpr UINT kWrongPasswordDelayMs = 1000;

// Shows the password dialog owned by `hwnd`; TRUE when the right password was typed or no
// password is set, FALSE when it was wrong (after the delay) or the dialog was cancelled.
BOOL WINAPI VerifyScreenSavePwd(HWND hwnd);
// Shows the change dialog (old, new, confirm). 0 when the password was changed or turned off,
// ERROR_CANCELLED when the user cancelled.
DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND hwnd, DWORD reserved1, DWORD reserved2);

inline constexpr DWORD kErrorCancelled = 1223;

}  // namespace vexa::platform::password
