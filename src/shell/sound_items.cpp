// Sound items and the sound hook of the show loop. The sound player is not part of the
// runtime yet: sound blocks are passed over, and the hook consumes nothing.
#include "shell/show_items.h"

bool StartSoundItem(HWND, BLOCKSET *) { return false; }
int ShowSoundHook(HWND, UINT, WPARAM, LPARAM) { return 0; }
void StopShowSound(HWND) {}
