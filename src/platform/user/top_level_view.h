// What a dialog-sized output shows: the part of the screen the visible top-level windows
// cover, and the caption of the top one.
#pragma once

#include <string>

namespace vexa::platform {

struct TopLevelView {
    int x = 0, y = 0, width = 0, height = 0;
    std::string title;
};

// False when no top-level window is visible.
bool VisibleTopLevels(TopLevelView *view);

}  // namespace vexa::platform
