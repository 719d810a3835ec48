// The command frame that every handler follows, and the handlers of the keyword table.
#pragma once

#include "applet/applet.h"

#define APPLETFRAMELOCAL 8

// The arguments of one command call, popped off the value stack in written order.
typedef struct tagAPPLETFRAME {
    VALUE *args;
    int count;
    int countok;  // the count is one the command accepts
    VALUE local[APPLETFRAMELOCAL];
} APPLETFRAME;

// Pops the marker and the arguments and checks the count against the declaration of the
// command being run (code 11 when it is not accepted). Returns 0, or the code to return at once.
int APPLETBeginFrame(APPLET *applet, APPLETFRAME *frame);
// Sets returnvalue to the integer result, frees the arguments, returns `error`.
int APPLETEndFrame(APPLET *applet, APPLETFRAME *frame, LONG result);
// Sets `error` (and `errorline`) without ending anything.
void APPLETSetError(APPLET *applet, int code);

// Argument decoding (command frame step 4); an error keeps the default.
LONG APPLETDecodeInt(APPLET *applet, const APPLETFRAME *frame, int index, LONG fallback);
DWORD APPLETDecodeName(APPLET *applet, const APPLETFRAME *frame, int index, DWORD kind);
// A text argument: its address and stored length (bytes before its zero byte, bounded by the
// buffer that holds it). Null and 0 after a decoding error.
const char *APPLETDecodeText(APPLET *applet, const APPLETFRAME *frame, int index, size_t *stored);

// 5.2
int APPLETAbs(APPLET *, HWND);
int APPLETAdd(APPLET *, HWND);
int APPLETAnd(APPLET *, HWND);
int APPLETBeep(APPLET *, HWND);
int APPLETBitAnd(APPLET *, HWND);
int APPLETBitOr(APPLET *, HWND);
int APPLETBitXor(APPLET *, HWND);
int APPLETDec(APPLET *, HWND);
int APPLETDeclareArray(APPLET *, HWND);
int APPLETDeclareIntVariable(APPLET *, HWND);
int APPLETDiv(APPLET *, HWND);
int APPLETDo(APPLET *, HWND);
int APPLETFunctionEnd(APPLET *, HWND);
int APPLETGetArrayValue(APPLET *, HWND);
int APPLETGetSystemTime(APPLET *, HWND);
int APPLETGoSub(APPLET *, HWND);
int APPLETGoTo(APPLET *, HWND);
int APPLETIf(APPLET *, HWND);
int APPLETInc(APPLET *, HWND);
int APPLETIsEqual(APPLET *, HWND);
int APPLETIsGreaterThan(APPLET *, HWND);
int APPLETIsGreaterThanOrEqualTo(APPLET *, HWND);
int APPLETIsLessThan(APPLET *, HWND);
int APPLETIsLessThanOrEqualTo(APPLET *, HWND);
int APPLETIsNotEqual(APPLET *, HWND);
int APPLETMax(APPLET *, HWND);
int APPLETMin(APPLET *, HWND);
int APPLETMod(APPLET *, HWND);
int APPLETMul(APPLET *, HWND);
int APPLETNot(APPLET *, HWND);
int APPLETOr(APPLET *, HWND);
int APPLETPow(APPLET *, HWND);
int APPLETRandom(APPLET *, HWND);
int APPLETReturn(APPLET *, HWND);
int APPLETSetArrayValue(APPLET *, HWND);
int APPLETShiftLeft(APPLET *, HWND);
int APPLETShiftRight(APPLET *, HWND);
int APPLETSleep(APPLET *, HWND);
int APPLETSubtract(APPLET *, HWND);
int APPLETWhile(APPLET *, HWND);

// 5.3
int APPLETDeclareString(APPLET *, HWND);
int APPLETStrCat(APPLET *, HWND);
int APPLETStrCmp(APPLET *, HWND);
int APPLETStrCmpI(APPLET *, HWND);
int APPLETStrCpy(APPLET *, HWND);
int APPLETStrFromChar(APPLET *, HWND);
int APPLETStrFromInt(APPLET *, HWND);
int APPLETStrGetChar(APPLET *, HWND);
int APPLETStrGetTime(APPLET *, HWND);
int APPLETStrLen(APPLET *, HWND);
int APPLETStrLwr(APPLET *, HWND);
int APPLETStrSub(APPLET *, HWND);
int APPLETStrUpr(APPLET *, HWND);
