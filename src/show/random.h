// The show's pseudo-random generator: seedable so that a run can be repeated exactly.
#pragma once

#include "platform/win32.h"

// Largest value GetRandom returns (31 bits).
#define RANDOMMAX 0x7FFFFFFF

// Sets the base seed and restarts the sequence from it, like the C library's srand.
void SeedRandom(DWORD seed);
// Restarts the sequence from the base seed combined with the platform clock's time of day in
// whole seconds; on the headless backend's virtual clock this is as repeatable as SeedRandom.
void ReseedRandom(void);
// The next number, 0 to RANDOMMAX.
LONG GetRandom(void);
