// Start, one step, one line and teardown of a script; error texts; the script's memory account.
#include "applet/applet.h"
#include "applet/drawing_context.h"
#include "saverfile/applet_objects.h"

VALUE returnvalue;
// An empty text, ended by its end mark.
static const char emptytext[] = {APPLETENDMARK, 0};
size_t appletmemorybudget = APPLETDEFAULTMEMORYBUDGET;

const char *const errortext[18] = {
    "Ok",
    "Stack overflow",
    "Error allocating memory",
    "Variable previously declared",
    "Inappropriate value",
    "Syntax error",
    "Terminated",
    "Stack corrupted",
    "No function by that name",
    "Variable not declared",
    "Invalid assignment",
    "Incorrect number of arguments",
    "Attempt to divide by zero",
    "Label previously declared",
    "Label not declared",
    "While encountered before Do",
    "Sound or picture not found",
    "Too many animations running",
};

// Buffers of the account carry their size in a 16-byte header before the bytes handed out.
struct BufferHeader {
    size_t size;
    size_t reserved;
};

void *APPLETAllocate(APPLET *applet, size_t size) {
    if (size > applet->memorybudget || applet->memoryused > applet->memorybudget - size) return nullptr;
    void *block = calloc(1, sizeof(BufferHeader) + size);
    if (!block) return nullptr;
    BufferHeader *header = static_cast<BufferHeader *>(block);
    header->size = size;
    applet->memoryused += size;
    return header + 1;
}

void APPLETRelease(APPLET *applet, void *buffer) {
    if (!buffer) return;
    BufferHeader *header = static_cast<BufferHeader *>(buffer) - 1;
    applet->memoryused -= header->size < applet->memoryused ? header->size : applet->memoryused;
    free(header);
}

size_t APPLETBufferSize(const void *buffer) {
    return buffer ? (static_cast<const BufferHeader *>(buffer) - 1)->size : 0;
}

const char *APPLETError(APPLET *applet) {
    if (applet->error < 0 || applet->error > 16) return "Unknown error";
    return errortext[applet->error];
}

// APPLETGetLine over a program text of `size` bytes that may lack its zero byte: nothing is
// read at or past `end`.
static const char *GetProgramLine(char *destination, const char *source, const char *end) {
    if (source >= end || *source == 0) {
        destination[0] = 0;
        return nullptr;
    }
    int n = 0;
    while (n < APPLETLINELENGTH && source + n < end && source[n] != 0 && source[n] != '\n') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
    const char *next = source + n;
    if (next < end && *next == '\n') ++next;
    return next;
}

// Makes one predefined text variable from a name the machine gave (empty: "UNKNOWN USER").
static int AddPredefined(APPLET *applet, const char *text, const char *name) {
    if (!text[0]) text = "UNKNOWN USER";
    const size_t length = strlen(text);
    char *buffer = static_cast<char *>(APPLETAllocate(applet, length + 1 + 16));
    if (!buffer) return 0;
    memcpy(buffer, text, length);
    buffer[length] = APPLETENDMARK;
    VALUE v;
    APPLETMakeValue(&v, APPLETKIND_PREDEFINED, reinterpret_cast<INT_PTR>(buffer), APPLETMakeVariableName(name));
    if (APPLETAddVariable(applet, &v) != 0) {
        APPLETRelease(applet, buffer);
        return 0;
    }
    return 1;
}

static int FailStart(APPLET *applet) {
    APPLETFreeApplet(applet);
    return 0;
}

int APPLETInitApplet(APPLET *applet, HWND hwnd, const BLOCK *block, COLORREF backcolour, LONG stacksize,
                     HGLOBAL hpictures, LONG picturecount, HGLOBAL hsounds, LONG soundcount) {
    memset(applet, 0, sizeof(*applet));
    applet->memorybudget = appletmemorybudget;
    applet->stacksize = stacksize > APPLETMINSTACK ? stacksize : APPLETMINSTACK;
    if (applet->stacksize > APPLETMAXSTACK) applet->stacksize = APPLETMAXSTACK;

    applet->hwnd = hwnd;
    applet->hfont = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
    applet->hbrush = CreateSolidBrush(0xFFFFFF);
    applet->savercolour = backcolour;
    applet->hbackbrush = CreateSolidBrush(backcolour);
    applet->hpen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    applet->hpictures = hpictures;
    applet->picturecount = picturecount;
    applet->hsounds = hsounds;
    applet->soundcount = soundcount;

    applet->hstack = GlobalAlloc(GHND, static_cast<SIZE_T>(applet->stacksize) * sizeof(VALUE));
    if (!applet->hstack) return FailStart(applet);
    // Nothing but the script uses its stack: it stays locked until the release, so no push or
    // pop has to lock it. Should the lock fail, each push and pop tries it and fails with 2.
    applet->stackrecords = static_cast<VALUE *>(GlobalLock(applet->hstack));

    applet->textcolour = 0xFFFFFF;
    applet->backcolour = 0;
    applet->backmode = 2;
    applet->screenwide = GetSystemMetrics(SM_CXSCREEN);
    applet->screendeep = GetSystemMetrics(SM_CYSCREEN);

    applet->hprogram = block ? block->hdata : 0;
    applet->line = 0;
    applet->errorline = -1;
    applet->error = 0;
    if (!applet->hprogram) return FailStart(applet);

    const SIZE_T size = GlobalSize(applet->hprogram);
    const char *text = static_cast<const char *>(GlobalLock(applet->hprogram));
    if (!text) return FailStart(applet);
    const char *end = text + size;
    static char raw[APPLETLINELENGTH + 1];

    LONG count = 0;
    for (const char *p = text; (p = GetProgramLine(raw, p, end)) != nullptr;) ++count;
    applet->linecount = count;
    // A program without lines still gets its (empty) table: it starts and ends at once.
    applet->lineoffsets = static_cast<DWORD *>(calloc(count > 0 ? count : 1, sizeof(DWORD)));
    if (!applet->lineoffsets) {
        GlobalUnlock(applet->hprogram);
        return FailStart(applet);
    }
    // Cleaning never lengthens a line, and the raw lines together are no longer than the text:
    // the cleaned lines with their zero bytes fit in the text's size plus one byte a line.
    const SIZE_T room = size + static_cast<SIZE_T>(count) + 1;
    applet->cleanlines = static_cast<char *>(calloc(room, 1));
    applet->cleanoffsets = static_cast<DWORD *>(calloc(count > 0 ? count : 1, sizeof(DWORD)));
    if (!applet->cleanlines || !applet->cleanoffsets) {
        GlobalUnlock(applet->hprogram);
        return FailStart(applet);
    }
    applet->cleansize = static_cast<DWORD>(room);
    const char *p = text;
    DWORD at = 0;
    for (LONG i = 0; i < count; ++i) {
        applet->lineoffsets[i] = static_cast<DWORD>(p - text);
        p = GetProgramLine(raw, p, end);
        char *clean = applet->cleanlines + at;
        applet->cleanoffsets[i] = at;
        APPLETCleanLine(clean, raw);
        at += static_cast<DWORD>(strlen(clean)) + 1;
        if (clean[0] == ':') {
            VALUE label;
            APPLETMakeValue(&label, VALUE_LABEL, i, APPLETMakeVariableName(clean + 1));
            if (APPLETAddLabel(applet, &label) != 0) {
                GlobalUnlock(applet->hprogram);
                return FailStart(applet);
            }
        }
    }
    GlobalUnlock(applet->hprogram);

    char owner[300] = {0};
    char organisation[300] = {0};
    GetMachineName(owner, organisation);
    owner[259] = 0;
    organisation[259] = 0;
    if (!AddPredefined(applet, owner, "_OWN")) return FailStart(applet);
    if (!AddPredefined(applet, organisation, "_ORG")) return FailStart(applet);
    return 1;
}

int APPLETProcessLine(APPLET *applet, HWND hwnd) {
    if (applet->line < 0 || applet->line >= applet->linecount || !applet->cleanlines) return -1;
    // The text stays locked for the step, as the lines are read from it; the cleaned form of
    // the line was made at start. It outlives the step: text literals point into it.
    if (!GlobalLock(applet->hprogram)) return 2;
    const int result = APPLETInterpretLine(applet, hwnd, applet->cleanlines + applet->cleanoffsets[applet->line]);
    GlobalUnlock(applet->hprogram);
    return result;
}

int APPLETProcessLineAfterQuiet(APPLET *applet, HWND hwnd) {
    if (applet->line < 0 || applet->line >= applet->linecount || !applet->cleanlines) return -1;
    return APPLETInterpretLine(applet, hwnd, applet->cleanlines + applet->cleanoffsets[applet->line]);
}

int APPLETInterpretLine(APPLET *applet, HWND hwnd, char *line) {
    APPLETWindowMayChange();
    const LONG current = applet->line;
    const int before = applet->error;
    applet->line = current + 1;
    applet->quietline = 1;
    switch (line[0]) {
        case 0:
        case ':':
            break;
        case '@': {
            char *equals = strchr(line, '=');
            if (!equals) {
                APPLETRecordError(applet, APPLETERR_SYNTAX, current);
                break;
            }
            char name[5] = {0};
            for (int i = 0; i < 4 && line + 1 + i < equals; ++i) name[i] = line[1 + i];
            const DWORD key = APPLETMakeVariableName(name);
            if (!APPLETEvaluateLineExpression(applet, hwnd, current, line, equals + 1)) break;
            if (returnvalue.type == VALUE_INTVAR) {
                VALUE referenced;
                const DWORD wanted = static_cast<DWORD>(returnvalue.value);
                APPLETFindVariable(applet, &referenced, wanted);
                if (applet->error) break;
                // Records that own a buffer are never copied: two records would share it.
                if (referenced.type & VALUE_ALLOCATED) {
                    APPLETRecordError(applet, APPLETERR_ASSIGNMENT, current);
                    break;
                }
                returnvalue = referenced;
            }
            APPLETAssignVariable(applet, key, &returnvalue);
            break;
        }
        default:
            APPLETEvaluateLineExpression(applet, hwnd, current, line, line);
            break;
    }
    // Whatever recorded it, the error names the line that ran.
    if (applet->error != 0 && before == 0) applet->errorline = current;
    return applet->error;
}

int APPLETFreeApplet(APPLET *applet) {
    if (applet->hfont) DeleteObject(applet->hfont);
    if (applet->hbrush) DeleteObject(applet->hbrush);
    if (applet->hbackbrush) DeleteObject(applet->hbackbrush);
    if (applet->hpen) DeleteObject(applet->hpen);
    applet->hfont = 0;
    applet->hbrush = 0;
    applet->hbackbrush = 0;
    applet->hpen = 0;

    const LONG error = applet->error;
    const LONG errorline = applet->errorline;
    // The lock held since the start goes with the stack.
    if (applet->stackrecords) {
        applet->stackrecords = nullptr;
        GlobalUnlock(applet->hstack);
    }
    if (applet->hstack) {
        while (applet->stackdepth > 0) {
            VALUE v;
            const LONG depth = applet->stackdepth;
            APPLETPop(applet, &v);
            if (applet->stackdepth == depth) break;  // the stack cannot be locked
            // Texts, saved drawing states (with their font, pen and brush) and screen areas.
            APPLETDiscardValue(applet, &v);
        }
        GlobalFree(applet->hstack);
        applet->hstack = 0;
    }
    applet->error = error;
    applet->errorline = errorline;

    APPLETReleaseTables(applet);
    if (applet->hvariables) {
        VALUE *records = static_cast<VALUE *>(GlobalLock(applet->hvariables));
        if (records) {
            for (LONG i = 0; i < applet->variablecount; ++i)
                if ((records[i].type & VALUE_ALLOCATED) && records[i].value)
                    APPLETRelease(applet, reinterpret_cast<void *>(records[i].value));
            GlobalUnlock(applet->hvariables);
        }
        GlobalFree(applet->hvariables);
        applet->hvariables = 0;
    }
    applet->variablecount = 0;
    APPLETFreeIndexes(applet);
    if (applet->hlabels) GlobalFree(applet->hlabels);
    applet->hlabels = 0;
    applet->labelcount = 0;
    APPLETFreeLineCode(applet);
    free(applet->lineoffsets);
    applet->lineoffsets = nullptr;
    applet->linecount = 0;
    // A text literal of the last line run may still be in the result register: it must not
    // point at the released lines.
    const char *literal = reinterpret_cast<const char *>(returnvalue.value);
    if (applet->cleanlines && literal >= applet->cleanlines && literal < applet->cleanlines + applet->cleansize)
        returnvalue.value = reinterpret_cast<INT_PTR>(emptytext);
    free(applet->cleanlines);
    free(applet->cleanoffsets);
    applet->cleanlines = nullptr;
    applet->cleanoffsets = nullptr;
    applet->cleansize = 0;
    return 1;
}
