// The item on screen: initialising its STATUS, one tick of a picture or a text, the phases of
// a picture's cycle, and releasing what the record owns.
#pragma once

#include "platform/win32.h"
#include "saverfile/records.h"
#include "show/status.h"

// Effect result bits.
#define EFFECT_DONE 1
#define EFFECT_FAILED 2

// `running` while no cycle runs.
#define NOCYCLE 0xFFFF

// The timer identifier posted at the end of a picture's cycle or a text's scroll pass.
#define ENDOFCYCLEID ((DWORD)-1)

// Phases of a picture's cycle.
#define PHASE_SETUP 0
#define PHASE_APPEAR 1
#define PHASE_WAIT 2
#define PHASE_DISAPPEAR 3

// A text page shows at most its first 65535 bytes, the most that the text editors of the
// systems the savers were made on held. Past that a page is cut: laying out a line of many
// megabytes would cost gigabytes and seconds a tick.
#define MAXSHOWNTEXT 65535u

// SCRTEXT flag bits the show reads.
#define SCRTEXT_NOBACKGROUND 0x0020

int InitImageStatus(STATUS *status, HGLOBAL himage, LONG appeareffect, LONG disappeareffect, LONG speed,
                    LONG waitseconds, HBRUSH hbackbrush);
int InitTextStatus(STATUS *status, HFONT hfont, HBRUSH hbackbrush, HGLOBAL hsource, HWND hwnd, LONG layout,
                   LONG justify, LONG boxwide, LONG boxdeep, LONG margin);
int GetImage(HWND hwnd, STATUS *status);
void ChangePhase(STATUS *status);
void HandleOnceCell(HWND hwnd, HDC hdc, STATUS *status);
void HandleOnceTextCell(HWND hwnd, HDC hdc, STATUS *status, const SCRTEXT *text);
int DestroyStatus(STATUS *status);
