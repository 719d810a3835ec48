// Hands the blocks the show loop does not run itself to the subsystems that run them.
#include "shell/show_items.h"

bool StartHandedItem(HWND hWnd, BLOCKSET *set) {
    switch (set->block.type) {
    case TAG_SOND: return StartSoundItem(hWnd, set);
    case TAG_ANIM: return StartAnimationItem(hWnd, set);
    case TAG_APPL: return StartScriptItem(hWnd, set);
    default: return false;
    }
}
