// The script interpreter: the APPLET record of a running script, script values, the keyword
// table, the text functions, the variable and label tables and the value stack.
#pragma once

#include "platform/win32.h"
#include "saverfile/block_store.h"

// Kind bits of VALUE.type.
#define VALUE_INT 0x1
#define VALUE_STRING 0x2
#define VALUE_LABEL 0x4
#define VALUE_ARGCOUNT 0x8
#define VALUE_RETURN 0x10
#define VALUE_INTVAR 0x20
#define VALUE_STRINGVAR 0x40
#define VALUE_DO 0x80
#define VALUE_ARRAY 0x100
#define VALUE_GRAPHICSTATE 0x200
#define VALUE_ALLOCATED 0x8000
#define VALUE_SCREENAREA 0x10000

// Kind words of declared things.
#define APPLETKIND_INTEGER 0x1
#define APPLETKIND_TEXT 0x8040
#define APPLETKIND_ARRAY 0x8100
#define APPLETKIND_PREDEFINED 0x8002

#define APPLETMINSTACK 8192
// Largest stack a script block may ask for (values); larger requests are cut to it.
#define APPLETMAXSTACK (1 << 20)
// The longest line; longer lines are cut and their rest read as the next line.
#define APPLETLINELENGTH 2048
#define APPLETENDMARK 1
#define APPLETMAXARRAY 32767
// Default budget for the texts and arrays one script builds.
#define APPLETDEFAULTMEMORYBUDGET (64u * 1024u * 1024u)

// Error codes (texts in errortext).
#define APPLETERR_OK 0
#define APPLETERR_STACKOVERFLOW 1
#define APPLETERR_MEMORY 2
#define APPLETERR_VARIABLEDECLARED 3
#define APPLETERR_VALUE 4
#define APPLETERR_SYNTAX 5
#define APPLETERR_TERMINATED 6
#define APPLETERR_STACKCORRUPTED 7
#define APPLETERR_NOFUNCTION 8
#define APPLETERR_NOVARIABLE 9
#define APPLETERR_ASSIGNMENT 10
#define APPLETERR_ARGUMENTCOUNT 11
#define APPLETERR_DIVIDEBYZERO 12
#define APPLETERR_LABELDECLARED 13
#define APPLETERR_NOLABEL 14
#define APPLETERR_WHILEBEFOREDO 15
#define APPLETERR_NOOBJECT 16
#define APPLETERR_ANIMATIONS 17
#define APPLETERR_END (-1)

// A script value. `value` is pointer-sized so that it can hold an address; integers keep
// 32-bit semantics (APPLETGetIntFromValue).
typedef struct tagVALUE {
    DWORD type;
    INT_PTR value;
    DWORD name;
} VALUE;

// One running script. The first 32 fields are the record's own; the memory account after them
// bounds what a script may allocate for its texts and arrays.
struct APPLET {
    HWND hwnd;
    HFONT hfont;
    HBRUSH hbrush;
    HBRUSH hbackbrush;
    HPEN hpen;
    LONG x;
    LONG y;
    COLORREF textcolour;
    COLORREF backcolour;
    LONG backmode;
    HGLOBAL hstack;
    LONG stackdepth;
    LONG stacksize;
    HGLOBAL hvariables;
    LONG variablecount;
    HGLOBAL hlabels;
    LONG labelcount;
    LONG screenwide;
    LONG screendeep;
    HGLOBAL hprogram;
    LONG line;
    LONG errorline;
    LONG error;
    DWORD *lineoffsets;
    LONG linecount;
    HGLOBAL hpictures;
    LONG picturecount;
    HGLOBAL hsounds;
    LONG soundcount;
    COLORREF savercolour;
    LONG offsetx;
    LONG offsety;
    // Memory account: bytes of script-made buffers in use, and the most allowed.
    size_t memoryused;
    size_t memorybudget;
    // Every line cleaned once at start (the program text does not change while the script
    // runs): the cleaned lines one after another, each with its zero byte, and where each
    // begins. `linecode` holds, for each line, its expression made into a list of tokens the
    // first time the line runs (expressions.cpp); null until a line runs.
    char *cleanlines;
    DWORD *cleanoffsets;
    DWORD cleansize;
    struct APPLETLINECODE *linecode;
    // The value stack's records: the stack is locked from the start to the release of the
    // script. Null only when that lock failed; then each push and pop locks it.
    VALUE *stackrecords;
    // Indexes beside the variable and the label table (variables.cpp): for each key, the place
    // of the first record with that key, as the search in order finds it. Kept in step with
    // every change of the tables; null when it could not be had (then the tables are searched).
    struct APPLETINDEX *variableindex;
    struct APPLETINDEX *labelindex;
    // The records of the variable and the label table, held locked from a table's first
    // record to the release (APPLETReleaseTables); null while a table has none or its lock failed.
    VALUE *variablerecords;
    VALUE *labelrecords;
    // The last line run called only commands that leave the message queue alone (or none).
    int quietline;
};
typedef struct APPLET APPLET;

typedef int (*APPLETHANDLER)(APPLET *applet, HWND hwnd);

// One command of the keyword table. `arguments` declares the accepted arguments, one letter
// each in order, and what the command does with each:
//   I an integer (a number, a call, or "@name", which must name a declared integer)
//   T a text (a literal, or "$name", which must name a declared text)
//   V a text or an integer, as above
//   P the number of a picture or sound of the script, an integer as above; one that cannot
//     be read is 0, which names no object (code 16)
//   Z a divisor, an integer as above; one that is 0 or cannot be read (it reads as 0) divides
//     by zero (code 12)
//   N an integer variable ("@name") the command declares
//   S a text variable ("$name") the command declares
//   R an array ("&name") the command declares
//   W an integer variable the command writes when it is declared (nothing when it is not;
//     code 10 when the name is another kind)
//   D a text variable the command writes when it is declared (the same rules)
//   A an array the command reads or writes, which must be declared
//   L a label (":name") the command jumps to, which must exist
//   J a label jumped to when the integer before it is not 0
//   X anything, not read
// A lower-case letter is an argument that may be left out (only trailing ones). `flags`
// APPLETFUNC_COUNTGOESON: a wrong count sets code 11 but the work still runs. The interpreter
// takes the accepted counts from these declarations, and `vexa script check` all of it.
typedef struct tagAPPLETFUNCTION {
    const char *keyword;
    APPLETHANDLER handler;
    const char *arguments;
    DWORD flags;
} APPLETFUNCTION;

#define APPLETFUNC_COUNTGOESON 0x1

extern VALUE returnvalue;
extern const APPLETFUNCTION function[];
extern const int functioncount;
extern const char *const errortext[18];
// The budget InitApplet gives each new script (bytes); a setting of the launcher.
extern size_t appletmemorybudget;

// Interpreter core.
int APPLETInitApplet(APPLET *applet, HWND hwnd, const BLOCK *block, COLORREF backcolour, LONG stacksize,
                     HGLOBAL hpictures, LONG picturecount, HGLOBAL hsounds, LONG soundcount);
int APPLETProcessLine(APPLET *applet, HWND hwnd);
// APPLETProcessLine for a line right after one that APPLETProcessLine or this ran with only
// quiet commands (`quietline`), nothing else having run since: the program text that could be
// locked then still can (nothing quiet releases memory of the show), so it is not locked again.
int APPLETProcessLineAfterQuiet(APPLET *applet, HWND hwnd);
int APPLETInterpretLine(APPLET *applet, HWND hwnd, char *line);
char *APPLETEvaluateExpression(APPLET *applet, HWND hwnd, char *position);
// APPLETEvaluateExpression for the expression at `position` of `line`, the cleaned line `index`
// of the program: run from the line's tokens, made the first time it runs. Any other text is
// evaluated from the text.
char *APPLETEvaluateLineExpression(APPLET *applet, HWND hwnd, LONG index, char *line, char *position);
// Releases the lines' made tokens; part of every release of a script, which a command running
// when it happens learns of.
void APPLETFreeLineCode(APPLET *applet);
int APPLETExecuteFunction(APPLET *applet, HWND hwnd, const char *name);
int APPLETFreeApplet(APPLET *applet);
const char *APPLETError(APPLET *applet);
// Sets error and errorline (the line being run is `line` - 1 once it has started) and returns
// the code.
int APPLETRecordError(APPLET *applet, int code, LONG line);
// Tells the evaluator that the window it last found alive may since have gone (a new line
// begins: messages may have run since the last one).
void APPLETWindowMayChange();
// The keyword table entry for a name (ignoring case), or null.
const APPLETFUNCTION *APPLETFindFunction(const char *name);
// Accepted argument counts of a declaration.
void APPLETArgumentCounts(const APPLETFUNCTION *entry, int *minimum, int *maximum);

// Script-made buffers (texts, arrays): zero-filled, counted against the script's budget.
// Null when the budget or the heap is exhausted.
void *APPLETAllocate(APPLET *applet, size_t size);
void APPLETRelease(APPLET *applet, void *buffer);
// Capacity in bytes of a buffer from APPLETAllocate.
size_t APPLETBufferSize(const void *buffer);

// Text functions.
const char *APPLETGetLine(char *destination, const char *source);
int APPLETCleanLine(char *destination, const char *source);
char *APPLETGetArgument(char *destination, char *source);
int APPLETGetStringFromString(char *destination, const char *text);
int APPLETGetStringLength(const char *text);
LONG APPLETGetIntFromValue(const VALUE *value);

// Variables, labels and the value stack.
DWORD APPLETMakeVariableName(const char *name);
void APPLETMakeValue(VALUE *value, DWORD type, INT_PTR data, DWORD name);
int APPLETGetVariable(APPLET *applet, VALUE *destination, LONG index);
int APPLETPutVariable(APPLET *applet, const VALUE *source, LONG index);
int APPLETAddVariable(APPLET *applet, const VALUE *value);
int APPLETFindVariable(APPLET *applet, VALUE *destination, DWORD key);
int APPLETAssignVariable(APPLET *applet, DWORD key, const VALUE *value);
int APPLETGetLabel(APPLET *applet, VALUE *destination, LONG index);
int APPLETPutLabel(APPLET *applet, const VALUE *source, LONG index);
int APPLETAddLabel(APPLET *applet, const VALUE *value);
int APPLETFindLabel(APPLET *applet, VALUE *destination, DWORD key);
// The place of the first variable with the key, or -1 when none has it or an error is
// recorded (reads fail then, so a search in order finds nothing either).
LONG APPLETFindVariableIndex(APPLET *applet, DWORD key);
// Lets go of the lock the tables are held with (before they are freed).
void APPLETReleaseTables(APPLET *applet);
// Releases the indexes of the tables.
void APPLETFreeIndexes(APPLET *applet);

// Copies a value field by field. A value is mostly made field by field just before it is copied
// (the result register, a count marker, a pushed argument): a copy of the whole record in wider
// loads would have to wait for those narrower stores to land.
inline void APPLETCopyValue(VALUE *to, const VALUE *from) {
    to->type = from->type;
    to->value = from->value;
    to->name = from->name;
}

// The value stack's two operations run for every argument of every call, so they are inline.
// Within a step they use the records the step locked; outside one each locks the stack for the
// one record it copies.
inline int APPLETPush(APPLET *applet, const VALUE *value) {
    if (applet->stackdepth + 1 >= applet->stacksize)
        return APPLETRecordError(applet, APPLETERR_STACKOVERFLOW, applet->line);
    if (VALUE *stack = applet->stackrecords) [[likely]] {
        APPLETCopyValue(&stack[applet->stackdepth], value);
    } else {
        stack = static_cast<VALUE *>(GlobalLock(applet->hstack));
        if (!stack) return APPLETRecordError(applet, APPLETERR_MEMORY, applet->line);
        stack[applet->stackdepth] = *value;
        GlobalUnlock(applet->hstack);
    }
    ++applet->stackdepth;
    return applet->error;
}

inline int APPLETPop(APPLET *applet, VALUE *destination) {
    if (applet->stackdepth <= 0) return APPLETRecordError(applet, APPLETERR_STACKOVERFLOW, applet->line);
    if (VALUE *stack = applet->stackrecords) [[likely]] {
        --applet->stackdepth;
        APPLETCopyValue(destination, &stack[applet->stackdepth]);
    } else {
        stack = static_cast<VALUE *>(GlobalLock(applet->hstack));
        if (!stack) return APPLETRecordError(applet, APPLETERR_MEMORY, applet->line);
        --applet->stackdepth;
        *destination = stack[applet->stackdepth];
        GlobalUnlock(applet->hstack);
    }
    return applet->error;
}
