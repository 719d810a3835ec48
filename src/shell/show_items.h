// Starting and finishing the items of the show, and the share of the window procedure that
// hands sound, animation and script items to the subsystems that run them.
#pragma once

#include "saverfile/block_store.h"

// The item on screen ends: the screen under it is put back, its timers and status released.
void FinishItem(HWND hWnd, BLOCKSET *set);
// The next block of the list starts.
void StartNextItem(HWND hWnd, BLOCKSET *set);
// Kills a timer of the item when it runs and returns the identifier's new value, 0. (The
// timer fields sit unaligned in the packed records, so they pass by value.)
inline DWORD KillItemTimer(HWND hWnd, DWORD id) {
    if (id) KillTimer(hWnd, id);
    return 0;
}
// Frees the status picture and font and destroys the status.
void ReleaseItemStatus(BLOCKSET *set);
// A new show starts counting items that cannot start afresh.
void ResetItemFailures();

// Items handed to other subsystems (script, sound, animation).
// Starts a sound, animation or script block; false when the tag is none of those.
bool StartHandedItem(HWND hWnd, BLOCKSET *set);
// Sees every message first; non-zero when it consumed the message.
int ShowSoundHook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void StopShowSound(HWND hWnd);
struct APPLET *ShowApplet();
void ClearShowApplet();
void ReleaseShowScript(BLOCKSET *set);
void RunShowScriptStep(HWND hWnd);
// Ends the animations whose flags share a bit with `mask`.
void EndShowAnimations(HWND hWnd, DWORD mask);
