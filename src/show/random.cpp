// A 64-bit linear congruential generator; the upper 31 bits are returned.
#include "show/random.h"

static DWORD baseseed;
static unsigned long long randomstate = 1;

static void Restart(unsigned long long seed) {
    // Mixing the seed once keeps nearby seeds (successive seconds) from starting alike.
    seed ^= seed >> 33;
    seed *= 0xFF51AFD7ED558CCDULL;
    seed ^= seed >> 33;
    randomstate = seed;
}

void SeedRandom(DWORD seed) {
    baseseed = seed;
    Restart(seed);
}

void ReseedRandom(void) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    DWORD seconds = (DWORD)now.wHour * 3600u + (DWORD)now.wMinute * 60u + now.wSecond;
    Restart(((unsigned long long)baseseed << 32) | seconds);
}

LONG GetRandom(void) {
    randomstate = randomstate * 6364136223846793005ULL + 1442695040888963407ULL;
    return (LONG)(randomstate >> 33);
}
