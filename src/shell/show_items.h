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

// Items handed to other subsystems (script, sound, animation). Each Start returns false
// when the item is passed over (the show then goes on with the next block).
bool StartHandedItem(HWND hWnd, BLOCKSET *set);

// Sound items (sound_items.cpp). The hook sees every message first; non-zero when it
// consumed the message.
bool StartSoundItem(HWND hWnd, BLOCKSET *set);
int ShowSoundHook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void StopShowSound(HWND hWnd);

// Animation items (animation_items.cpp). Ends the animations whose flags share a bit with `mask`.
bool StartAnimationItem(HWND hWnd, BLOCKSET *set);
void EndShowAnimations(HWND hWnd, DWORD mask);

// Script items (script_items.cpp): the program's one APPLET record, its steps and release.
bool StartScriptItem(HWND hWnd, BLOCKSET *set);
struct APPLET *ShowApplet();
void ClearShowApplet();
void ReleaseShowScript(BLOCKSET *set);
void RunShowScriptStep(HWND hWnd);
