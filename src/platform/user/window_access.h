// What the rest of the platform (GDI, dialogs, backends) may ask of the window manager.
#pragma once

#include "platform/win32/types.h"

namespace vexa::platform {

// The client area of a window in screen coordinates; false when hwnd names no window.
bool GetClientScreenRect(HWND hwnd, RECT *out);

}  // namespace vexa::platform
