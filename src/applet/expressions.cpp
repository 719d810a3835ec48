// The expression evaluator, command dispatch and the command frame.
#include "applet/applet_commands.h"

// The keyword table entry being run: its declaration gives the frame the accepted counts.
static const APPLETFUNCTION *currentfunction;

// Decimal conversion as a 32-bit long conversion does it: optional sign, digits up to the first
// non-digit, no digits 0; values outside 32 bits are clamped to the nearest 32-bit value.
static LONG ParseNumber(const char *p) {
    int negative = 0;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL) v = 2147483648LL;
        ++p;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<LONG>(v);
}

static char *Fail(APPLET *applet, int code) {
    APPLETRecordError(applet, code, applet->line - 1);
    return nullptr;
}

char *APPLETEvaluateExpression(APPLET *applet, HWND hwnd, char *position) {
    if (!position) return nullptr;
    const char first = *position;
    if (first == 0) return position;
    if (first == '"') {
        char *text = position + 1;
        char *mark = strchr(text, APPLETENDMARK);
        if (!mark) return Fail(applet, APPLETERR_SYNTAX);
        APPLETMakeValue(&returnvalue, VALUE_STRING, reinterpret_cast<INT_PTR>(text), 0);
        return mark + 1;
    }
    if (first == '$' || first == '&' || first == ':' || first == '@') {
        char *stop = APPLETGetArgument(nullptr, position);
        char name[5] = {0};
        for (int i = 0; i < 4 && position + 1 + i < stop; ++i) name[i] = position[1 + i];
        const DWORD kind = first == '$'   ? VALUE_STRINGVAR
                           : first == '&' ? VALUE_ARRAY
                           : first == ':' ? VALUE_LABEL
                                          : VALUE_INTVAR;
        APPLETMakeValue(&returnvalue, kind, APPLETMakeVariableName(name), 0);
        return stop;
    }
    if (first == '-' || (first >= '0' && first <= '9')) {
        char *stop = APPLETGetArgument(nullptr, position);
        APPLETMakeValue(&returnvalue, VALUE_INT, ParseNumber(position), 0);
        return stop;
    }

    // A command call: the name runs to the first "(".
    char *open = position;
    while (*open != 0 && *open != '(' && open - position < APPLETLINELENGTH) ++open;
    if (*open != '(') return Fail(applet, APPLETERR_SYNTAX);
    char *p = open + 1;
    LONG count = 0;
    while (*p != ')') {
        p = APPLETEvaluateExpression(applet, hwnd, p);
        if (!p) return nullptr;
        VALUE argument = returnvalue;
        const int pushed = APPLETPush(applet, &argument);
        if (pushed) return Fail(applet, pushed);
        if (!IsWindow(hwnd)) return Fail(applet, APPLETERR_TERMINATED);
        if (applet->error) return Fail(applet, applet->error);
        ++count;
        if (*p == 0) return Fail(applet, APPLETERR_SYNTAX);
        if (*p == ',') ++p;
    }
    VALUE marker;
    APPLETMakeValue(&marker, VALUE_ARGCOUNT, count, 0);
    const int pushed = APPLETPush(applet, &marker);
    if (pushed) return Fail(applet, pushed);

    // The name is copied only now, into one buffer, so nested calls need no buffer each.
    static char name[APPLETLINELENGTH + 1];
    const size_t length = static_cast<size_t>(open - position);
    memcpy(name, position, length);
    name[length] = 0;
    const int code = APPLETExecuteFunction(applet, hwnd, name);
    if (code) return Fail(applet, code);
    if (*p == ')') ++p;
    return p;
}

static int SameIgnoringCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return 0;
        if (x == 0) return 1;
    }
}

// The table's entries by the first letter of their keyword (lower case; 26 for anything
// else), in table order, so a lookup compares only the keywords that can match.
static int FirstLetterBucket(unsigned char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    return c >= 'a' && c <= 'z' ? c - 'a' : 26;
}

const APPLETFUNCTION *APPLETFindFunction(const char *name) {
    static const std::array<std::vector<const APPLETFUNCTION *>, 27> buckets = [] {
        std::array<std::vector<const APPLETFUNCTION *>, 27> b;
        for (int i = 0; i < functioncount; ++i)
            b[FirstLetterBucket(static_cast<unsigned char>(function[i].keyword[0]))].push_back(&function[i]);
        return b;
    }();
    for (const APPLETFUNCTION *entry : buckets[FirstLetterBucket(static_cast<unsigned char>(name[0]))])
        if (SameIgnoringCase(name, entry->keyword)) return entry;
    return nullptr;
}

void APPLETArgumentCounts(const APPLETFUNCTION *entry, int *minimum, int *maximum) {
    int required = 0;
    int all = 0;
    for (const char *k = entry->arguments; *k; ++k, ++all)
        if (*k >= 'A' && *k <= 'Z') ++required;
    *minimum = required;
    *maximum = all;
}

int APPLETExecuteFunction(APPLET *applet, HWND hwnd, const char *name) {
    const APPLETFUNCTION *entry = APPLETFindFunction(name);
    if (!entry) return APPLETRecordError(applet, APPLETERR_NOFUNCTION, applet->line - 1);
    const APPLETFUNCTION *outer = currentfunction;
    currentfunction = entry;
    const int code = entry->handler(applet, hwnd);
    currentfunction = outer;
    return code;
}

void APPLETSetError(APPLET *applet, int code) { APPLETRecordError(applet, code, applet->line - 1); }

int APPLETBeginFrame(APPLET *applet, APPLETFRAME *frame) {
    frame->args = nullptr;
    frame->count = 0;
    frame->countok = 0;
    VALUE marker;
    if (applet->stackdepth <= 0) return APPLETPop(applet, &marker);
    const LONG depth = applet->stackdepth;
    const int popped = APPLETPop(applet, &marker);
    if (applet->stackdepth == depth) return popped;
    if (marker.type != VALUE_ARGCOUNT) return APPLETERR_STACKCORRUPTED;
    const LONG n = APPLETGetIntFromValue(&marker);
    if (n < 0) return APPLETERR_STACKCORRUPTED;
    if (n > applet->stackdepth) return APPLETRecordError(applet, APPLETERR_STACKOVERFLOW, applet->line - 1);
    if (n > 0) {
        frame->args = n <= APPLETFRAMELOCAL ? frame->local : static_cast<VALUE *>(calloc(n, sizeof(VALUE)));
        if (!frame->args) return APPLETRecordError(applet, APPLETERR_MEMORY, applet->line - 1);
        for (LONG i = n - 1; i >= 0; --i) {
            const LONG before = applet->stackdepth;
            const int code = APPLETPop(applet, &frame->args[i]);
            if (applet->stackdepth == before) {
                if (frame->args != frame->local) free(frame->args);
                frame->args = nullptr;
                return code;
            }
        }
    }
    frame->count = n;
    int minimum = 0;
    int maximum = 0;
    if (currentfunction) APPLETArgumentCounts(currentfunction, &minimum, &maximum);
    frame->countok = !currentfunction || (n >= minimum && n <= maximum);
    if (!frame->countok) APPLETSetError(applet, APPLETERR_ARGUMENTCOUNT);
    return 0;
}

int APPLETEndFrame(APPLET *applet, APPLETFRAME *frame, LONG result) {
    APPLETMakeValue(&returnvalue, VALUE_INT, result, 0);
    if (frame->args && frame->args != frame->local) free(frame->args);
    frame->args = nullptr;
    return applet->error;
}

// Looks a variable up by key; 1 when found. A search made after an error finds nothing (the
// tables report the recorded error), and the miss records code 9.
static int Lookup(APPLET *applet, VALUE *variable, DWORD key) {
    APPLETMakeValue(variable, 0, 0, key ^ 1);
    APPLETFindVariable(applet, variable, key);
    if (variable->name != key) {
        APPLETSetError(applet, APPLETERR_NOVARIABLE);
        return 0;
    }
    return 1;
}

LONG APPLETDecodeInt(APPLET *applet, const APPLETFRAME *frame, int index, LONG fallback) {
    if (index >= frame->count) return fallback;
    const VALUE &v = frame->args[index];
    if (v.type & VALUE_INT) return APPLETGetIntFromValue(&v);
    if (v.type & VALUE_INTVAR) {
        VALUE variable;
        if (!Lookup(applet, &variable, static_cast<DWORD>(v.value))) return fallback;
        // The value word of a text or array is an address, never a number.
        if (variable.type & VALUE_ALLOCATED) {
            APPLETSetError(applet, APPLETERR_VALUE);
            return fallback;
        }
        return APPLETGetIntFromValue(&variable);
    }
    APPLETSetError(applet, APPLETERR_VALUE);
    return fallback;
}

DWORD APPLETDecodeName(APPLET *applet, const APPLETFRAME *frame, int index, DWORD kind) {
    if (index >= frame->count) return 0;
    const VALUE &v = frame->args[index];
    if (v.type & kind) return static_cast<DWORD>(v.value);
    APPLETSetError(applet, APPLETERR_VALUE);
    return 0;
}

const char *APPLETDecodeText(APPLET *applet, const APPLETFRAME *frame, int index, size_t *stored) {
    *stored = 0;
    if (index >= frame->count) return nullptr;
    const VALUE &v = frame->args[index];
    if (v.type & VALUE_STRING) {
        const char *text = reinterpret_cast<const char *>(v.value);
        *stored = strlen(text);
        return text;
    }
    if (v.type & VALUE_STRINGVAR) {
        VALUE variable;
        if (!Lookup(applet, &variable, static_cast<DWORD>(v.value))) return nullptr;
        // Only text variables and the predefined texts hold a text; a number or the elements
        // of an array are never read as one.
        if (!(variable.type & VALUE_ALLOCATED) || !(variable.type & (VALUE_STRINGVAR | VALUE_STRING)) ||
            (variable.type & VALUE_ARRAY)) {
            APPLETSetError(applet, APPLETERR_VALUE);
            return nullptr;
        }
        const char *buffer = reinterpret_cast<const char *>(variable.value);
        if (!buffer) return "";  // a variable left without a buffer by a failed allocation
        *stored = strnlen(buffer, APPLETBufferSize(buffer));
        return buffer;
    }
    APPLETSetError(applet, APPLETERR_VALUE);
    return nullptr;
}
