// Timers of the saver window, and the two identifiers it posts as timer messages.
#pragma once

#define EFFECTTIMER 1
#define SECONDTIMER 2
#define DISPLAYTIMER 4
#define ANIMTIMER 102
#define PASSTIMER 103  // the wait before a pass of the show that follows a pass that took no time
// Never set as timers: posted as WM_TIMER with these identifiers (compared as 32-bit values).
#define ENDOFCYCLE ((DWORD)-1)
#define NEXTITEM ((DWORD)-2)
