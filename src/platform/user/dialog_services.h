// Starting the dialog services of the platform (the control classes, the dialog class and the
// built-in password modules). Not part of the Win32-shaped API.
#pragma once

namespace vexa::platform {

// Registers the dialog and control classes and the built-in modules; Initialize calls it.
void RegisterDialogServices();

}  // namespace vexa::platform
