// Seeding the show's generator (the generator itself is inline in the header).
#include "show/random.h"

static DWORD baseseed;
unsigned long long randomstate = 1;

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

