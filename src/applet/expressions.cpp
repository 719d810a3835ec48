// The expression evaluator, command dispatch and the command frame.
#include <new>
#include <vector>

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

// Only a command can make the window go away (its work may dispatch messages): the window
// found alive stays alive until a command runs or a new line begins. `windowepoch` counts
// both, and `alivewindow` is the window last found alive in the epoch `aliveepoch`.
static unsigned long windowepoch = 1;
static unsigned long aliveepoch = 0;
static HWND alivewindow = 0;

void APPLETWindowMayChange() { ++windowepoch; }

static int WindowAlive(HWND hwnd) {
    if (alivewindow == hwnd && aliveepoch == windowepoch) return 1;
    if (!IsWindow(hwnd)) return 0;
    alivewindow = hwnd;
    aliveepoch = windowepoch;
    return 1;
}

// Counts the releases of scripts: a command that lets messages run (sleep) may see its script
// released under it, with the lines (and their made tokens) the rest of its line would read.
static unsigned long scriptreleases = 0;

// Runs the handler of a keyword table entry. A quiet command (below) dispatches nothing, so
// the window found alive stays alive through it.
static int RunFunction(APPLET *applet, HWND hwnd, const APPLETFUNCTION *entry, bool quiet = false) {
    if (!quiet) ++windowepoch;
    const APPLETFUNCTION *outer = currentfunction;
    currentfunction = entry;
    const int code = entry->handler(applet, hwnd);
    currentfunction = outer;
    return code;
}

// Commands that touch nothing but the script's own numbers, texts, arrays, stack and line:
// they post, draw, play, read the screen or wait for nothing, so a line of them alone leaves the
// message queue as it found it.
static const char *const quietkeywords[] = {
    "abs",      "add",           "and",        "bitand",     "bitor",     "bitxor",     "dec",
    "declarearray", "declareint", "declarestring", "div",    "do",        "getarrayvalue", "gosub",
    "goto",     "if",            "inc",        "isequal",    "isgreaterthan", "isgreaterthanorequalto",
    "islessthan", "islessthanorequalto", "isnotequal", "max", "min",      "mod",        "mul",
    "not",      "or",            "pow",        "return",     "setarrayvalue", "shiftleft", "shiftright",
    "strcat",   "strcmp",        "strcmpi",    "strcpy",     "strfromchar", "strfromint", "strgetchar",
    "strlen",   "strlwr",        "strsub",     "strupr",     "sub",       "while",
};

// The accepted argument counts of every entry of the table, from their declarations, and
// whether it is quiet.
struct COUNTS {
    int minimum;
    int maximum;
    bool quiet;
};
static COUNTS countstable[256];
static const COUNTS *argumentcounts = nullptr;

static const COUNTS *BuildArgumentCounts() {
    for (int i = 0; i < functioncount && i < 256; ++i) {
        APPLETArgumentCounts(&function[i], &countstable[i].minimum, &countstable[i].maximum);
        countstable[i].quiet = false;
        for (const char *keyword : quietkeywords)
            if (strcmp(keyword, function[i].keyword) == 0) countstable[i].quiet = true;
    }
    return countstable;
}

// Built on first use, then read on every call a script makes.
static inline const COUNTS *ArgumentCounts() {
    if (!argumentcounts) [[unlikely]]
        argumentcounts = BuildArgumentCounts();
    return argumentcounts;
}

// The end of a token: the first ",", ")" or zero byte (as APPLETGetArgument finds it).
static inline char *TokenEnd(char *p) {
    while (*p != 0 && *p != ',' && *p != ')') ++p;
    return p;
}

// The 32-bit integer in a value's `value` word (APPLETGetIntFromValue), without a call.
static inline LONG IntOf(const VALUE &v) {
    return static_cast<LONG>(static_cast<DWORD>(static_cast<ULONG_PTR>(v.value)));
}

static char *Fail(APPLET *applet, int code) {
    APPLETRecordError(applet, code, applet->line - 1);
    return nullptr;
}

static char *EvaluateCall(APPLET *applet, HWND hwnd, char *position);

// A value token: a text literal, a reference or a number, read into its kind and value; the
// position after it, or null for a literal without its end mark.
static inline char *ValueToken(char *position, DWORD *type, INT_PTR *value) {
    const char first = *position;
    if (first == '"') {
        char *text = position + 1;
        char *mark = strchr(text, APPLETENDMARK);
        if (!mark) return nullptr;
        *type = VALUE_STRING;
        *value = reinterpret_cast<INT_PTR>(text);
        return mark + 1;
    }
    if (first == '$' || first == '&' || first == ':' || first == '@') {
        char *stop = TokenEnd(position);
        // The name key of the token without its first byte (no zero byte lies before `stop`).
        DWORD key = 0;
        for (int i = 0; i < 4 && position + 1 + i < stop; ++i)
            key |= static_cast<DWORD>(static_cast<unsigned char>(position[1 + i])) << (8 * i);
        *type = first == '$'   ? VALUE_STRINGVAR
                : first == '&' ? VALUE_ARRAY
                : first == ':' ? VALUE_LABEL
                               : VALUE_INTVAR;
        *value = key;
        return stop;
    }
    *type = VALUE_INT;
    *value = ParseNumber(position);
    return TokenEnd(position);
}

static inline bool IsValueToken(char first) {
    return first == '"' || first == '$' || first == '&' || first == ':' || first == '@' || first == '-' ||
           (first >= '0' && first <= '9');
}

// The "(" that ends a call's name, or null when the name runs out first.
static char *CallOpening(char *position) {
    char *open = position;
    while (*open != 0 && *open != '(' && open - position < APPLETLINELENGTH) ++open;
    return *open == '(' ? open : nullptr;
}

// The keyword table entry of the name from `position` to `open` (ignoring case), or null. The
// name is copied into one buffer, so nested calls need no buffer each.
static const APPLETFUNCTION *EntryNamed(const char *position, const char *open) {
    static char name[APPLETLINELENGTH + 1];
    const size_t length = static_cast<size_t>(open - position);
    memcpy(name, position, length);
    name[length] = 0;
    return APPLETFindFunction(name);
}

// Any token: an empty one or a value token here, a call in EvaluateCall. Inline, so that the
// arguments of a call need no call of their own.
static inline char *Evaluate(APPLET *applet, HWND hwnd, char *position) {
    const char first = *position;
    if (first == 0) return position;
    if (IsValueToken(first)) {
        DWORD type;
        INT_PTR value;
        char *next = ValueToken(position, &type, &value);
        if (!next) return Fail(applet, APPLETERR_SYNTAX);
        returnvalue.type = type;
        returnvalue.value = value;
        returnvalue.name = 0;
        return next;
    }
    return EvaluateCall(applet, hwnd, position);
}

char *APPLETEvaluateExpression(APPLET *applet, HWND hwnd, char *position) {
    return position ? Evaluate(applet, hwnd, position) : nullptr;
}

static char *EvaluateCall(APPLET *applet, HWND hwnd, char *position) {
    // A command call: the name runs to the first "(".
    char *open = CallOpening(position);
    if (!open) return Fail(applet, APPLETERR_SYNTAX);
    char *p = open + 1;
    LONG count = 0;
    while (*p != ')') {
        p = Evaluate(applet, hwnd, p);
        if (!p) return nullptr;
        const int pushed = APPLETPush(applet, &returnvalue);
        if (pushed) return Fail(applet, pushed);
        if (!WindowAlive(hwnd)) return Fail(applet, APPLETERR_TERMINATED);
        if (applet->error) return Fail(applet, applet->error);
        ++count;
        if (*p == 0) return Fail(applet, APPLETERR_SYNTAX);
        if (*p == ',') ++p;
    }
    const VALUE marker = {VALUE_ARGCOUNT, count, 0};
    const int pushed = APPLETPush(applet, &marker);
    if (pushed) return Fail(applet, pushed);

    // The name is looked up only once the arguments have run.
    const APPLETFUNCTION *entry = EntryNamed(position, open);
    const unsigned long releases = scriptreleases;
    const int code =
        entry ? RunFunction(applet, hwnd, entry) : APPLETRecordError(applet, APPLETERR_NOFUNCTION, applet->line - 1);
    if (releases != scriptreleases) [[unlikely]]
        return nullptr;  // the script is gone: nothing of it is read or recorded
    if (code) return Fail(applet, code);
    if (*p == ')') ++p;
    return p;
}

// A line's expression as a list of its tokens in the order the evaluator meets them, made
// once from the cleaned line (the lines never change while the script runs) so that running
// it again reads no text. A value token sets the result register; a call pushes its count
// marker and runs its keyword table entry. A token that is an argument of a call is then
// pushed and checked, as the evaluator does after each argument.
struct APPLETOP {
    DWORD type;       // the kind of a value token; 0 for a call
    WORD entry;       // a call's keyword table index
    BYTE argument;    // pushed as an argument of a call
    BYTE quiet;       // a call of a quiet command
    LONG count;       // a call's argument count
    INT_PTR value;    // a value token's value
};

// The made form of one line: 0 ops and `state` 0 until the line first runs.
struct APPLETLINECODE {
    APPLETOP *ops;
    LONG count;
    DWORD start;  // offset of the expression in the cleaned line
    DWORD end;    // offset of the text after it
    int state;    // 0 not made yet, 1 made, 2 run from the text
    int quiet;    // every call of it is to a quiet command
};

// Appends the ops of the token at `position`: the position after the token, or null where the
// evaluator would stop on the text alone (a syntax error or an unknown command name). Walks the
// text exactly as Evaluate and EvaluateCall do.
static char *CompileToken(std::vector<APPLETOP> &out, char *position, BYTE argument) {
    if (*position == 0) return argument ? nullptr : position;  // an empty argument ends in a syntax error
    if (IsValueToken(*position)) {
        APPLETOP op{0, 0, argument, 0, 0, 0};
        char *next = ValueToken(position, &op.type, &op.value);
        if (next) out.push_back(op);
        return next;
    }
    char *open = CallOpening(position);
    if (!open) return nullptr;
    const APPLETFUNCTION *entry = EntryNamed(position, open);
    if (!entry) return nullptr;
    char *p = open + 1;
    LONG count = 0;
    while (*p != ')') {
        p = CompileToken(out, p, 1);
        if (!p) return nullptr;
        ++count;
        if (*p == 0) return nullptr;
        if (*p == ',') ++p;
    }
    const size_t index = static_cast<size_t>(entry - function);
    out.push_back(APPLETOP{0, static_cast<WORD>(index), argument, ArgumentCounts()[index].quiet, count, 0});
    return p + 1;
}

// Makes the ops of a line's expression; false where the line keeps running from its text.
static bool CompileLine(APPLETLINECODE &code, char *line, char *position) {
    try {
        std::vector<APPLETOP> ops;
        char *after = CompileToken(ops, position, 0);
        if (!after) return false;
        code.ops = static_cast<APPLETOP *>(malloc((ops.empty() ? 1 : ops.size()) * sizeof(APPLETOP)));
        if (!code.ops) return false;
        if (!ops.empty()) memcpy(code.ops, ops.data(), ops.size() * sizeof(APPLETOP));
        code.count = static_cast<LONG>(ops.size());
        code.start = static_cast<DWORD>(position - line);
        code.end = static_cast<DWORD>(after - line);
        code.quiet = 1;
        for (const APPLETOP &op : ops)
            if (op.type == 0 && !op.quiet) code.quiet = 0;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Runs made ops: what Evaluate does on the text the ops were made from, check for check.
static char *RunOps(APPLET *applet, HWND hwnd, const APPLETOP *op, const APPLETOP *end, char *after) {
    const unsigned long releases = scriptreleases;
    for (; op != end; ++op) {
        if (op->type) {
            returnvalue.type = op->type;
            returnvalue.value = op->value;
            returnvalue.name = 0;
        } else {
            const VALUE marker = {VALUE_ARGCOUNT, op->count, 0};
            const int pushed = APPLETPush(applet, &marker);
            if (pushed) return Fail(applet, pushed);
            const int code = RunFunction(applet, hwnd, &function[op->entry], op->quiet);
            if (releases != scriptreleases) [[unlikely]]
                return nullptr;  // the script is gone: nothing of it is read or recorded
            if (code) return Fail(applet, code);
        }
        if (op->argument) {
            const int pushed = APPLETPush(applet, &returnvalue);
            if (pushed) return Fail(applet, pushed);
            if (!WindowAlive(hwnd)) return Fail(applet, APPLETERR_TERMINATED);
            if (applet->error) return Fail(applet, applet->error);
        }
    }
    return after;
}

// An expression run from its text may call anything.
static char *FromText(APPLET *applet, HWND hwnd, char *position) {
    applet->quietline = 0;
    return APPLETEvaluateExpression(applet, hwnd, position);
}

char *APPLETEvaluateLineExpression(APPLET *applet, HWND hwnd, LONG index, char *line, char *position) {
    if (index < 0 || index >= applet->linecount || !applet->cleanlines ||
        line != applet->cleanlines + applet->cleanoffsets[index])
        return FromText(applet, hwnd, position);
    if (!applet->linecode) {
        applet->linecode = static_cast<APPLETLINECODE *>(calloc(applet->linecount, sizeof(APPLETLINECODE)));
        if (!applet->linecode) return FromText(applet, hwnd, position);
    }
    APPLETLINECODE &code = applet->linecode[index];
    if (code.state == 0) code.state = CompileLine(code, line, position) ? 1 : 2;
    if (code.state != 1 || line + code.start != position) return FromText(applet, hwnd, position);
    applet->quietline = code.quiet;
    return RunOps(applet, hwnd, code.ops, code.ops + code.count, line + code.end);
}

void APPLETFreeLineCode(APPLET *applet) {
    ++scriptreleases;
    if (!applet->linecode) return;
    for (LONG i = 0; i < applet->linecount; ++i) free(applet->linecode[i].ops);
    free(applet->linecode);
    applet->linecode = nullptr;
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
    return RunFunction(applet, hwnd, entry);
}

void APPLETSetError(APPLET *applet, int code) { APPLETRecordError(applet, code, applet->line - 1); }

int APPLETBeginFrame(APPLET *applet, APPLETFRAME *frame) {
    frame->args = nullptr;
    frame->count = 0;
    frame->countok = 0;
    VALUE marker = {0, 0, 0};
    if (applet->stackdepth <= 0) return APPLETPop(applet, &marker);
    const LONG depth = applet->stackdepth;
    const int popped = APPLETPop(applet, &marker);
    if (applet->stackdepth == depth) return popped;
    if (marker.type != VALUE_ARGCOUNT) return APPLETERR_STACKCORRUPTED;
    const LONG n = IntOf(marker);
    if (n < 0) return APPLETERR_STACKCORRUPTED;
    if (n > applet->stackdepth) return APPLETRecordError(applet, APPLETERR_STACKOVERFLOW, applet->line - 1);
    if (n > 0) {
        frame->args = n <= APPLETFRAMELOCAL ? frame->local : static_cast<VALUE *>(calloc(n, sizeof(VALUE)));
        if (!frame->args) return APPLETRecordError(applet, APPLETERR_MEMORY, applet->line - 1);
        if (const VALUE *stack = applet->stackrecords) [[likely]] {
            // The stack is held locked: the arguments are its top n records, in order.
            applet->stackdepth -= n;
            const VALUE *top = stack + applet->stackdepth;
            for (LONG i = 0; i < n; ++i) APPLETCopyValue(&frame->args[i], &top[i]);
        } else {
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
    }
    frame->count = n;
    int minimum = 0;
    int maximum = 0;
    if (currentfunction) {
        const COUNTS &counts = ArgumentCounts()[static_cast<size_t>(currentfunction - function)];
        minimum = counts.minimum;
        maximum = counts.maximum;
    }
    frame->countok = !currentfunction || (n >= minimum && n <= maximum);
    if (!frame->countok) APPLETSetError(applet, APPLETERR_ARGUMENTCOUNT);
    return 0;
}

int APPLETEndFrame(APPLET *applet, APPLETFRAME *frame, LONG result) {
    returnvalue.type = VALUE_INT;
    returnvalue.value = result;
    returnvalue.name = 0;
    if (frame->args && frame->args != frame->local) free(frame->args);
    frame->args = nullptr;
    return applet->error;
}

// Looks a variable up by key; 1 when found. A search made after an error finds nothing (the
// tables report the recorded error), and the miss records code 9.
static int Lookup(APPLET *applet, VALUE *variable, DWORD key) {
    variable->type = 0;
    variable->value = 0;
    variable->name = key ^ 1;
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
    if (v.type & VALUE_INT) return IntOf(v);
    if (v.type & VALUE_INTVAR) {
        VALUE variable;
        if (!Lookup(applet, &variable, static_cast<DWORD>(v.value))) return fallback;
        // The value word of a text or array is an address, never a number.
        if (variable.type & VALUE_ALLOCATED) {
            APPLETSetError(applet, APPLETERR_VALUE);
            return fallback;
        }
        return IntOf(variable);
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
