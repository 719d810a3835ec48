// Sound items and the sound hook of the show loop: a sound block is handed to the sound
// player and plays on across the following items; the hook lets the player see every
// message of the saver window first.
#include "applet/sound.h"
#include "shell/saver_shell.h"
#include "shell/show_items.h"
#include "shell/show_timers.h"

bool StartSoundItem(HWND hWnd, BLOCKSET *set) {
    const BLOCK &block = set->block;
    // A sound that cannot start fails silently; the show goes on as for a started one.
    APPLETPlaySound(hWnd, block.hdata, block.sond.kind);
    // With the hold flag nothing advances the show any more: the sound plays and the screen
    // keeps its content until the saver ends.
    if (!(block.sond.flags & SCRSOUND_HOLD)) PostMessageA(hWnd, WM_TIMER, static_cast<WPARAM>(NEXTITEM), 0);
    return true;
}

int ShowSoundHook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return APPLETHandleMessage(hWnd, message, wParam, lParam);
}

void StopShowSound(HWND hWnd) { APPLETKillSound(hWnd); }
