// What the rest of the platform (GDI, dialogs, backends) may ask of the window manager.
#pragma once

#include <vector>

#include "platform/win32/types.h"

namespace vexa::platform {

// The client area of a window in screen coordinates; false when hwnd names no window.
bool GetClientScreenRect(HWND hwnd, RECT *out);

// Screen rectangles of the shown top-level windows above the top-level window that holds
// `hwnd`: a window's drawing does not reach into them.
std::vector<RECT> ObscuringWindows(HWND hwnd);

}  // namespace vexa::platform
