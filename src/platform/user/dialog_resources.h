// Dialog templates held in code: the program's dialog resources (by number) and the platform's
// own dialogs. Positions and sizes are in dialog units of the template's font.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/user.h"

namespace vexa::platform {

struct DialogItemTemplate {
    int id = 0;
    std::string class_name;  // "BUTTON", "STATIC", "EDIT"
    std::string text;
    DWORD style = 0;  // WS_CHILD is added when the dialog creates the control
    DWORD exstyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exstyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string font_face;  // with DS_SETFONT
    int font_points = 0;
    std::vector<DialogItemTemplate> items;
};

// The platform's own dialogs: the screen saver password check and the password change.
constexpr int kPasswordCheckDialog = 0x7E01;
constexpr int kPasswordChangeDialog = 0x7E02;

// Controls of the password dialogs.
constexpr int kPasswordEdit = 0x7E10;     // check: the password
constexpr int kPasswordMessage = 0x7E11;  // check and change: the line of explanation or refusal
constexpr int kOldPasswordEdit = 0x7E12;  // change: old, new, confirm
constexpr int kNewPasswordEdit = 0x7E13;
constexpr int kConfirmPasswordEdit = 0x7E14;

// The template of a dialog resource, or nullptr when there is none by that name. Only
// numbered resources exist.
const DialogTemplate *FindDialogTemplate(LPCSTR name);

}  // namespace vexa::platform
