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

// Control flow, arithmetic and variables (control_commands.cpp)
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

// Strings (string_commands.cpp)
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

// Sound (sound.cpp)
int APPLETIsSoundPlaying(APPLET *, HWND);
int APPLETKillSoundFunction(APPLET *, HWND);
int APPLETPlaySoundFunction(APPLET *, HWND);

// Text and the graphic state (text_commands.cpp, graphic_state.cpp)
// A declaration with a trailing run of optional arguments, as long as a line can be.
typedef struct tagAPPLETARGUMENTLIST {
    char letters[APPLETLINELENGTH + 1];
} APPLETARGUMENTLIST;
extern const APPLETARGUMENTLIST APPLETPrintArguments;
extern const APPLETARGUMENTLIST APPLETSetFontArguments;
int APPLETFunctionPrint(APPLET *, HWND);
int APPLETGetFixedColour(APPLET *, HWND);
int APPLETGetHorizontalPosition(APPLET *, HWND);
int APPLETGetSaverColour(APPLET *, HWND);
int APPLETGetScreenBits(APPLET *, HWND);
int APPLETGetScreenDeep(APPLET *, HWND);
int APPLETGetScreenWide(APPLET *, HWND);
int APPLETGetSysColour(APPLET *, HWND);
int APPLETGetTextDepth(APPLET *, HWND);
int APPLETGetTextLength(APPLET *, HWND);
int APPLETGetVerticalPosition(APPLET *, HWND);
int APPLETMakeColour(APPLET *, HWND);
int APPLETParagraphText(APPLET *, HWND);
int APPLETRestoreGraphicState(APPLET *, HWND);
int APPLETSaveGraphicState(APPLET *, HWND);
int APPLETSetBrushColour(APPLET *, HWND);
int APPLETSetDrawingOffset(APPLET *, HWND);
int APPLETSetFont(APPLET *, HWND);
int APPLETSetPenColour(APPLET *, HWND);
int APPLETSetPosition(APPLET *, HWND);
int APPLETSetTextBackColour(APPLET *, HWND);
int APPLETSetTextForeColour(APPLET *, HWND);
int APPLETSetTextTransparent(APPLET *, HWND);

// Shapes (shape_commands.cpp)
int APPLETArc(APPLET *, HWND);
int APPLETBezierCurve(APPLET *, HWND);
int APPLETDrawEdge(APPLET *, HWND);
int APPLETDrawGradient(APPLET *, HWND);
int APPLETFillEllipse(APPLET *, HWND);
int APPLETFillPie(APPLET *, HWND);
int APPLETFillPolygon(APPLET *, HWND);
int APPLETFillRect(APPLET *, HWND);
int APPLETFillRoundRect(APPLET *, HWND);
int APPLETFrameEllipse(APPLET *, HWND);
int APPLETFramePie(APPLET *, HWND);
int APPLETFramePolygon(APPLET *, HWND);
int APPLETFrameRect(APPLET *, HWND);
int APPLETFrameRoundRect(APPLET *, HWND);
int APPLETGetPixel(APPLET *, HWND);
int APPLETLine(APPLET *, HWND);
int APPLETSetPixel(APPLET *, HWND);

// Pictures and screen areas (picture_commands.cpp)
int APPLETClearScreen(APPLET *, HWND);
int APPLETCopyScreenArea(APPLET *, HWND);
int APPLETDrawPicture(APPLET *, HWND);
int APPLETGetPictureDimensions(APPLET *, HWND);
int APPLETRestoreScreenArea(APPLET *, HWND);
int APPLETSaveScreenArea(APPLET *, HWND);
