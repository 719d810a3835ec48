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
// The generator's state: a 64-bit linear congruential generator whose upper 31 bits are the
// numbers. Only the functions here change it.
extern unsigned long long randomstate;
// The next number, 0 to RANDOMMAX. Inline, as Sandstorm draws two a pixel.
inline LONG GetRandom(void) {
    randomstate = randomstate * 6364136223846793005ULL + 1442695040888963407ULL;
    return (LONG)(randomstate >> 33);
}
// a % 32767 for a number GetRandom gave (0 to RANDOMMAX), by a multiply and a shift: exact over
// that range, and a third cheaper than the general remainder (Sandstorm takes two a pixel).
inline DWORD RandomMod32767(DWORD a) {
    return a - (DWORD)(((unsigned long long)a * 2147549187ULL) >> 46) * 32767u;
}
