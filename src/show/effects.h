// The table of transition effects, indexed by the numbers a saver file stores, and the
// operations of each effect. Every operation does a bounded amount of drawing and returns its
// result bits (EFFECT_DONE, EFFECT_FAILED; 0: call again on the next tick).
#pragma once

#include "show/status.h"

#define MAXEFFECT 12

typedef WORD (*EFFECTPROC)(STATUS *status);

typedef struct tagEFFECT {
    EFFECTPROC setup;
    EFFECTPROC appear;
    EFFECTPROC wait;
    EFFECTPROC disappear;
    EFFECTPROC close;
    char name[260];
    WORD randomappear;
    WORD randomdisappear;
} EFFECT;

extern const EFFECT effect[MAXEFFECT];

#define EFFECT_OPERATIONS(name)     \
    WORD Setup##name(STATUS *);     \
    WORD Appear##name(STATUS *);    \
    WORD Wait##name(STATUS *);      \
    WORD Disappear##name(STATUS *); \
    WORD Close##name(STATUS *);

EFFECT_OPERATIONS(None)
EFFECT_OPERATIONS(Scramble)
EFFECT_OPERATIONS(Hsplit)
EFFECT_OPERATIONS(Nclear)
EFFECT_OPERATIONS(Plummet)
EFFECT_OPERATIONS(Fourway)
EFFECT_OPERATIONS(Random)
EFFECT_OPERATIONS(Sandblast)
EFFECT_OPERATIONS(Tile)
EFFECT_OPERATIONS(Vsplit)
EFFECT_OPERATIONS(Wleft)
EFFECT_OPERATIONS(Wright)

#undef EFFECT_OPERATIONS

// Clears the private state of every effect (Random Effect's `current` included), as at
// program start; lets a test or a new show begin from the same state.
void ResetEffects(void);
// The effect Random Effect last picked (0 before any pick).
LONG CurrentRandomEffect(void);
