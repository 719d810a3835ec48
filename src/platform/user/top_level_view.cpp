/*
 * Builds the smallest rectangle that encloses the shown, non-empty top-level windows and takes the
 * title of the first one met in z-order.
 */
#include "platform/user/top_level_view.h"

#include <algorithm>

#include "platform/user/user_state.h"

namespace vexa::platform {

bool VisibleTopLevels(TopLevelView *view) {
    bool any = false;
    RECT all{};
    for (HWND hwnd : User().top_levels) {
        const Window *w = FindWindow(hwnd);
        if (!w || !IsShown(*w) || w->rect.right <= w->rect.left || w->rect.bottom <= w->rect.top) continue;
        if (!any) {
            all = w->rect;
            view->title = w->title;
        } else {
            // Windows spanning 10 to 50 and 30 to 90 across join into 10 to 90, a width of 80.
            all.left = std::min(all.left, w->rect.left), all.top = std::min(all.top, w->rect.top);
            all.right = std::max(all.right, w->rect.right), all.bottom = std::max(all.bottom, w->rect.bottom);
        }
        any = true;
    }
    if (!any) return false;
    view->x = all.left, view->y = all.top;
    view->width = all.right - all.left, view->height = all.bottom - all.top;
    return true;
}

}  // namespace vexa::platform
