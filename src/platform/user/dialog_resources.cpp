// The dialog templates the platform holds in code.
#include "platform/user/dialog_resources.h"

#include <map>

namespace vexa::platform {
namespace {

// Builds the dialog templates as plain data and finds them by number. The first valid lookup makes
// Templates build its static map from the builder functions, and later lookups read the same map,
// so the pointers handed out stay good for the rest of the run. RunDialog reads the styles, sizes
// and fonts set here and creates the controls in the order of the items.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The configuration dialog of a saver: its description, a fixed notice and "Done".
DialogTemplate ConfigurationDialog() {
    DialogTemplate t;
    // DS_SETFONT is what makes RunDialog read the font fields below. WS_VISIBLE asks for the
    // dialog to be shown after its controls exist.
    t.style = DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION;
    t.exstyle = WS_EX_CONTEXTHELP | WS_EX_DLGMODALFRAME;
    t.x = 0, t.y = 0, t.cx = 296, t.cy = 214;
    t.font_face = "MS Sans Serif";
    t.font_points = 8;
    // "Done" has id 1, which is IDOK, without the default style; Enter still finds it through the
    // dialog's stored default id. No item has IDCANCEL, so Escape sends that command without a
    // control.
    t.items = {
        {1, "BUTTON", "Done", kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER, 0, 124, 196, 50, 14},
        {102, "STATIC",
         "This screen saver was made with the Vexa authoring tools and is shown by the Vexa runtime. "
         "Vexa was written by its makers for everyone who kept a favourite screen saver from the old "
         "days and wished to see it move again. The pictures, texts, sounds and scripts you see belong "
         "to the author of this saver; the runtime that plays them is the work of the Vexa team. Thank "
         "you for keeping these small pieces of desktop history alive. Ideas and reports of faults are "
         "welcome to the people who make Vexa.",
         kChild | SS_LEFT, 0, 8, 140, 280, 52},
        {101, "EDIT", "", kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 8, 8, 280, 124},
        {-1, "STATIC", "", kChild | SS_ETCHEDFRAME, 0, 4, 4, 288, 132},
    };
    return t;
}

// DS_CENTER makes RunDialog compute the position from the screen size, so the builders using this
// style leave x and y at 0.
constexpr DWORD kPlatformDialog =
    DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION;
// Horizontal scrolling lets a password run longer than the field is wide.
constexpr DWORD kPasswordField = kChild | WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL;

DialogTemplate PasswordCheckDialog() {
    DialogTemplate t;
    t.style = kPlatformDialog;
    t.exstyle = WS_EX_DLGMODALFRAME;
    t.cx = 200, t.cy = 70;
    t.caption = "Screen Saver";
    t.font_face = "MS Sans Serif";
    t.font_points = 8;
    // The right edges meet at 192 of 200 units: 50 + 142 for the field and 142 + 50 for Cancel.
    // The label has id -1 because nothing looks it up, while the message line has an id of its own
    // so that its text can be replaced.
    t.items = {
        {kPasswordMessage, "STATIC", "Type your password to end the screen saver.", kChild | SS_LEFT, 0, 8, 8, 184, 10},
        {-1, "STATIC", "&Password:", kChild | SS_LEFT, 0, 8, 27, 40, 8},
        {kPasswordEdit, "EDIT", "", kPasswordField, 0, 50, 25, 142, 12},
        {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 88, 48, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 142, 48, 50, 14},
    };
    return t;
}

DialogTemplate PasswordChangeDialog() {
    DialogTemplate t;
    t.style = kPlatformDialog;
    t.exstyle = WS_EX_DLGMODALFRAME;
    t.cx = 220, t.cy = 100;
    t.caption = "Change Screen Saver Password";
    t.font_face = "MS Sans Serif";
    t.font_points = 8;
    // Rows are 18 units apart, with each label 2 units below the top of its field. Fields, message
    // and Cancel all end at 212: 90 + 122, 8 + 204 and 162 + 50.
    t.items = {
        {-1, "STATIC", "&Old password:", kChild | SS_LEFT, 0, 8, 10, 80, 8},
        {kOldPasswordEdit, "EDIT", "", kPasswordField, 0, 90, 8, 122, 12},
        {-1, "STATIC", "&New password:", kChild | SS_LEFT, 0, 8, 28, 80, 8},
        {kNewPasswordEdit, "EDIT", "", kPasswordField, 0, 90, 26, 122, 12},
        {-1, "STATIC", "&Confirm new password:", kChild | SS_LEFT, 0, 8, 46, 80, 8},
        {kConfirmPasswordEdit, "EDIT", "", kPasswordField, 0, 90, 44, 122, 12},
        {kPasswordMessage, "STATIC", "An empty new password turns the password off.", kChild | SS_LEFT, 0, 8, 63, 204,
         10},
        {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 108, 80, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 162, 80, 50, 14},
    };
    return t;
}

// Built on first use and constant afterwards, so the addresses of its entries do not change.
const std::map<int, DialogTemplate> &Templates() {
    static const std::map<int, DialogTemplate> templates = {
        {2003, ConfigurationDialog()},
        {kPasswordCheckDialog, PasswordCheckDialog()},
        {kPasswordChangeDialog, PasswordChangeDialog()},
    };
    return templates;
}

}  // namespace

// A resource number arrives as a pointer whose upper bits are zero, and IS_INTRESOURCE tests for
// that. Real strings and null give nullptr, as does a number that is not in the map.
const DialogTemplate *FindDialogTemplate(LPCSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

}  // namespace vexa::platform
