// Script items of the show loop. The interpreter does not run in the show yet: script blocks
// are passed over, and there is no script to step or release.
#include "shell/show_items.h"

bool StartScriptItem(HWND, BLOCKSET *) { return false; }
APPLET *ShowApplet() { return nullptr; }
void ClearShowApplet() {}
void ReleaseShowScript(BLOCKSET *) {}
void RunShowScriptStep(HWND) {}
