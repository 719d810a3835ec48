// Animation items of the show loop. The animation windows are not part of the runtime yet:
// animation blocks are passed over, and there are no animations to end.
#include "shell/show_items.h"

bool StartAnimationItem(HWND, BLOCKSET *) { return false; }
void EndShowAnimations(HWND, DWORD) {}
