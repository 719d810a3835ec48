// The end record's masks and the integrity value of the runtime part. Writer and reader of
// saver files share these; changing one makes every existing saver file unreadable.
#pragma once

#include "platform/win32.h"

// headerdistance and headercrc are stored XOR these.
#define HEADERDISTANCEMASK 0x56E5A3C1u
#define HEADERCRCMASK 0x9D2F04B7u

// programcheck is the CRC-32 of every byte before the header block, stored XOR this.
#define PROGRAMCHECKMASK 0x3B8C61D5u
