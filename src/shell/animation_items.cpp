// Animation items of the show loop: an animation block starts its window, and the show moves
// on half a second later (ANIMTIMER) while the animation keeps playing.
#include "anim/animation.h"
#include "shell/show_items.h"
#include "shell/show_timers.h"

bool StartAnimationItem(HWND hWnd, BLOCKSET *set) {
    // One that cannot start (already running, bad data, memory short) is passed over in the
    // same half second as a started one.
    AddAnimBlock(hWnd, set, &set->block);
    SetTimer(hWnd, ANIMTIMER, 500, nullptr);
    return true;
}

void EndShowAnimations(HWND hWnd, DWORD mask) { DestroyAllAnimations(hWnd, mask); }
