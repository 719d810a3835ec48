// The password check and change dialogs behind "PASSWORD.CPL" and "MPR.DLL". The typed text is
// read into buffers that are wiped as soon as the verifier has been asked; a refused password
// keeps the dialog up, disabled, for a short delay on a window timer, so the message loop (and
// the show behind it) goes on meanwhile and a headless run waits in its virtual time.
#include "platform/password/password_modules.h"

#include <sodium.h>

#include <cstring>
#include <map>

#include "platform/guard_link.h"
#include "platform/kernel/library_table.h"
#include "platform/password/password_store.h"
#include "platform/user/dialog_controls.h"
#include "platform/user/dialog_resources.h"

namespace vexa::platform::password {
namespace {

constexpr UINT_PTR kDelayTimer = 1;
constexpr int kBufferSize = 256;

// A buffer for a typed password that is wiped when it goes.
struct Secret {
    // GetDlgItemTextA stores at most kBufferSize - 1 = 255 characters and a terminating null, and
    // cuts longer text. Both dialogs read through this type, so a long password is cut the same
    // way when it is set and when it is checked.
    char text[kBufferSize] = {};
    std::size_t length = 0;
    void Read(HWND dlg, int id) { length = GetDlgItemTextA(dlg, id, text, kBufferSize); }
    // sodium_memzero is used because a compiler may drop a plain memset on an object that is about
    // to die.
    ~Secret() { sodium_memzero(text, sizeof text); }
};

// The InvalidateRect after each change asks for a repaint, so the control is drawn in its new
// state.
void SetEnabled(HWND dlg, const std::initializer_list<int> &ids, bool enabled) {
    for (int id : ids) {
        HWND control = GetDlgItem(dlg, id);
        EnableWindow(control, enabled ? TRUE : FALSE);
        InvalidateRect(control, nullptr, FALSE);
    }
}

// Lives on the stack of VerifyScreenSavePwd while the modal dialog runs. `waiting` is set with the
// delay timer and never reset, because a refused check ends the dialog.
struct CheckState {
    BOOL accepted = FALSE;
    bool waiting = false;
};

// Finds the state of an open dialog by its window. The pointers are not owned: CheckProc adds an
// entry at WM_INITDIALOG and must drop it at WM_NCDESTROY, before the caller's stack frame with
// the state is gone.
std::map<HWND, CheckState *> &CheckDialogs() {
    static std::map<HWND, CheckState *> dialogs;
    return dialogs;
}

INT_PTR CALLBACK CheckProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        CheckDialogs()[dlg] = reinterpret_cast<CheckState *>(lParam);
        return TRUE;
    }
    // Messages can arrive before WM_INITDIALOG has stored the state, and those are left to the
    // default handling.
    auto it = CheckDialogs().find(dlg);
    if (it == CheckDialogs().end()) return FALSE;
    CheckState &state = *it->second;
    switch (msg) {
        case WM_COMMAND:
            // Commands are swallowed during the delay as well as the controls being disabled, so
            // neither a second try nor a cancel can cut the wait short.
            if (state.waiting) return TRUE;
            if (LOWORD(wParam) == IDOK) {
                Check result;
                {
                    // The inner block ends the life of the typed text right after the check,
                    // before any message box text, timer or EndDialog is dealt with.
                    Secret typed;
                    typed.Read(dlg, kPasswordEdit);
                    result = CheckPassword(typed.text, typed.length);
                }
                SetDlgItemTextA(dlg, kPasswordEdit, "");
                // Right and NotSet both let the user in. NotSet can come up here when the password
                // is turned off while the dialog is open.
                if (result != Check::Wrong) {
                    state.accepted = TRUE;
                    EndDialog(dlg, IDOK);
                    return TRUE;
                }
                state.waiting = true;
                SetDlgItemTextA(dlg, kPasswordMessage, "That password is not correct.");
                SetEnabled(dlg, {kPasswordEdit, IDOK, IDCANCEL}, false);
                SetTimer(dlg, kDelayTimer, kWrongPasswordDelayMs, nullptr);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
            }
            return TRUE;
        case WM_TIMER:
            if (wParam != kDelayTimer) return FALSE;
            // A window timer keeps firing until it is killed. `accepted` is still FALSE here, so
            // the refused answer becomes the result; there is one try per dialog.
            KillTimer(dlg, kDelayTimer);
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case WM_NCDESTROY:
            CheckDialogs().erase(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

// `result` starts as cancelled, so each way of closing the dialog other than a stored change
// reports 1223 without further code.
struct ChangeState {
    bool had_password = false;
    bool waiting = false;
    DWORD result = kErrorCancelled;
};

std::map<HWND, ChangeState *> &ChangeDialogs() {
    static std::map<HWND, ChangeState *> dialogs;
    return dialogs;
}

constexpr char kChangeHint[] = "An empty new password turns the password off.";

// Handles OK in three steps: check the old password, compare the two new ones, then store. A
// failed step returns with the dialog still open and `result` untouched, and the three buffers are
// wiped on each way out.
void Change(HWND dlg, ChangeState &state) {
    Secret old_password, new_password, confirm;
    old_password.Read(dlg, kOldPasswordEdit);
    new_password.Read(dlg, kNewPasswordEdit);
    confirm.Read(dlg, kConfirmPasswordEdit);
    // Without a password at opening the old field is disabled and its text is not looked at.
    if (state.had_password && CheckPassword(old_password.text, old_password.length) == Check::Wrong) {
        SetDlgItemTextA(dlg, kOldPasswordEdit, "");
        SetDlgItemTextA(dlg, kPasswordMessage, "The old password is not correct.");
        state.waiting = true;
        SetEnabled(dlg, {kOldPasswordEdit, kNewPasswordEdit, kConfirmPasswordEdit, IDOK, IDCANCEL}, false);
        SetTimer(dlg, kDelayTimer, kWrongPasswordDelayMs, nullptr);
        return;
    }
    // The lengths are compared first because sodium_memcmp takes one length for both buffers:
    // "abc" and "abcd" differ as 3 != 4 and would match over 3 bytes. Two empty fields are equal
    // and go on to SetPassword, which then clears the password.
    if (new_password.length != confirm.length || sodium_memcmp(new_password.text, confirm.text, confirm.length) != 0) {
        SetDlgItemTextA(dlg, kNewPasswordEdit, "");
        SetDlgItemTextA(dlg, kConfirmPasswordEdit, "");
        SetDlgItemTextA(dlg, kPasswordMessage, "The new passwords do not match. Type them again.");
        SetFocus(GetDlgItem(dlg, kNewPasswordEdit));
        return;
    }
    std::string error;
    if (!SetPassword(new_password.text, new_password.length, &error)) {
        SetDlgItemTextA(dlg, kPasswordMessage, ("The password was not changed: " + error + ".").c_str());
        return;
    }
    // The only place that reports success, reached after the settings have been written.
    state.result = 0;
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK ChangeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto *state = reinterpret_cast<ChangeState *>(lParam);
        ChangeDialogs()[dlg] = state;
        // Read once at opening; Change relies on this answer for as long as the dialog is up.
        state->had_password = PasswordIsSet();
        if (state->had_password) return TRUE;
        // Without a password there is no old one to ask for.
        EnableWindow(GetDlgItem(dlg, kOldPasswordEdit), FALSE);
        SetFocus(GetDlgItem(dlg, kNewPasswordEdit));
        // FALSE tells the dialog manager that the focus was set here; TRUE would let it move the
        // focus to its own default control.
        return FALSE;
    }
    auto it = ChangeDialogs().find(dlg);
    if (it == ChangeDialogs().end()) return FALSE;
    ChangeState &state = *it->second;
    switch (msg) {
        case WM_COMMAND:
            if (state.waiting) return TRUE;
            if (LOWORD(wParam) == IDOK)
                Change(dlg, state);
            else if (LOWORD(wParam) == IDCANCEL)
                EndDialog(dlg, IDCANCEL);
            return TRUE;
        case WM_TIMER:
            if (wParam != kDelayTimer) return FALSE;
            KillTimer(dlg, kDelayTimer);
            // Unlike the check dialog, this one allows another try after the delay. The wait
            // starts only when `had_password` is true, so enabling the old field below cannot undo
            // the disabling done at opening.
            state.waiting = false;
            SetEnabled(dlg, {kOldPasswordEdit, kNewPasswordEdit, kConfirmPasswordEdit, IDOK, IDCANCEL}, true);
            SetDlgItemTextA(dlg, kPasswordMessage, kChangeHint);
            // Must come after the controls are enabled, since a disabled window cannot take the
            // keyboard focus.
            SetFocus(GetDlgItem(dlg, kOldPasswordEdit));
            return TRUE;
        case WM_NCDESTROY:
            ChangeDialogs().erase(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

BOOL WINAPI VerifyScreenSavePwd(HWND hwnd) {
    // Under the lock guard the guard asks for the password, and only its answer counts.
    if (GuardLinkActive()) return GuardLinkVerify() ? TRUE : FALSE;
    // Nothing to check against: no password is set.
    if (!PasswordIsSet()) return TRUE;
    CheckState state;
    INT_PTR shown =
        DialogBoxParamA(0, MAKEINTRESOURCEA(kPasswordCheckDialog), hwnd, CheckProc, reinterpret_cast<LPARAM>(&state));
    // IDOK (1) and IDCANCEL (2) are both above 0, so `accepted` decides between them; a dialog
    // that could not be shown gives 0 or -1 and counts as refused.
    return shown > 0 && state.accepted ? TRUE : FALSE;
}

DWORD WINAPI PwdChangePasswordA(LPCSTR, HWND hwnd, DWORD, DWORD) {
    ChangeState state;
    INT_PTR shown =
        DialogBoxParamA(0, MAKEINTRESOURCEA(kPasswordChangeDialog), hwnd, ChangeProc, reinterpret_cast<LPARAM>(&state));
    // -1 means the dialog could not be made. Without this line it would look like a cancel, as
    // `result` still holds its starting value.
    if (shown < 0) return ERROR_INVALID_PARAMETER;
    return state.result;
}

}  // namespace vexa::platform::password

namespace vexa::platform {

// FARPROC carries no signature, so whoever looks these up has to cast back to the exact type
// declared in the header.
void RegisterPasswordModules() {
    RegisterBuiltinProc("PASSWORD.CPL", "VerifyScreenSavePwd",
                        reinterpret_cast<FARPROC>(&password::VerifyScreenSavePwd));
    RegisterBuiltinProc("MPR.DLL", "PwdChangePasswordA", reinterpret_cast<FARPROC>(&password::PwdChangePasswordA));
}

}  // namespace vexa::platform
