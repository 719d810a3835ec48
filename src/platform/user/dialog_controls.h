// What the dialog manager and the controls (BUTTON, STATIC, EDIT) share inside the platform.
#pragma once

#include <string>

#include "platform/win32.h"

namespace vexa::platform {

void RegisterControlClasses();
// Selects `font` into `hdc`, or the dialog font of the platform when `font` is not a live
// font (a caller may delete a font it gave a control); returns the font it replaced.
HGDIOBJ SelectUsableFont(HDC hdc, HFONT font);
// The font dialogs use when their template names none, and the font of message boxes.
HFONT DefaultDialogFont();
// Repaints the push buttons among the children of `parent` (the default look follows the focus).
void RefreshPushButtons(HWND parent);
// True when `hwnd` is a push button (BUTTON class, push or default push style).
bool IsPushButton(HWND hwnd);
// Overwrites the whole buffer of a text that may hold a password, then empties it.
void WipeString(std::string &text);
// Draws the sunken edge of a bordered control around it, on the screen.
void DrawControlBorder(HWND control);

struct DialogTemplate;

// Runs a dialog modally from a template: in dialog units of its font, or, with `pixels`, with
// positions and sizes in pixels of the client area. Returns EndDialog's result, -1 when the
// dialog cannot be made, 0 when it was destroyed without EndDialog.
INT_PTR RunDialog(const DialogTemplate &t, bool pixels, HWND owner, DLGPROC proc, LPARAM param);

// Dialog base units of a font: half the average width of the letters, rounded, and the text height.
void DialogFontBaseUnits(HFONT font, int *base_x, int *base_y);

void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
// The built-in modules "PASSWORD.CPL" and "MPR.DLL" (platform/password).
void RegisterPasswordModules();

}  // namespace vexa::platform
