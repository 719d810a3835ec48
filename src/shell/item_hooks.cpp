// The share of the show loop that hands sound, animation and script items to the subsystems
// that run them. Those subsystems are not part of the runtime yet: their blocks are passed over
// as blocks of unknown kinds are, and the hooks have nothing to stop or release.
#include "shell/show_items.h"

bool StartHandedItem(HWND, BLOCKSET *) { return false; }
int ShowSoundHook(HWND, UINT, WPARAM, LPARAM) { return 0; }
void StopShowSound(HWND) {}
APPLET *ShowApplet() { return nullptr; }
void ClearShowApplet() {}
void ReleaseShowScript(BLOCKSET *) {}
void RunShowScriptStep(HWND) {}
void EndShowAnimations(HWND, DWORD) {}
