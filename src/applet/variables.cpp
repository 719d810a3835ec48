// The variable table, the label table and the value stack of a script: VALUE records in
// movable global memory, each read or write locking the block for one record.
#include "applet/applet.h"

DWORD APPLETMakeVariableName(const char *name) {
    DWORD key = 0;
    for (int i = 0; i < 4 && name[i] != 0; ++i)
        key |= static_cast<DWORD>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

void APPLETMakeValue(VALUE *value, DWORD type, INT_PTR data, DWORD name) {
    value->type = type;
    value->value = data;
    value->name = name;
}

int APPLETRecordError(APPLET *applet, int code, LONG line) {
    applet->error = code;
    applet->errorline = line;
    return code;
}

static int Record(APPLET *applet, int code) { return APPLETRecordError(applet, code, applet->line); }

// A table of VALUE records: the variables or the labels.
struct Table {
    HGLOBAL *handle;
    LONG *count;
    int repeated;  // code for a repeated key
    int missing;   // code for an absent key
};

static Table Variables(APPLET *a) {
    return Table{&a->hvariables, &a->variablecount, APPLETERR_VARIABLEDECLARED, APPLETERR_NOVARIABLE};
}
static Table Labels(APPLET *a) {
    return Table{&a->hlabels, &a->labelcount, APPLETERR_LABELDECLARED, APPLETERR_NOLABEL};
}

static int GetRecord(APPLET *applet, const Table &t, VALUE *destination, LONG index) {
    if (index < 0 || index >= *t.count) return Record(applet, APPLETERR_VALUE);
    VALUE *records = static_cast<VALUE *>(GlobalLock(*t.handle));
    if (!records) return Record(applet, APPLETERR_MEMORY);
    *destination = records[index];
    GlobalUnlock(*t.handle);
    return applet->error;
}

static int PutRecord(APPLET *applet, const Table &t, const VALUE *source, LONG index) {
    if (index < 0 || index >= *t.count) return Record(applet, APPLETERR_VALUE);
    VALUE *records = static_cast<VALUE *>(GlobalLock(*t.handle));
    if (!records) return Record(applet, APPLETERR_MEMORY);
    records[index] = *source;
    GlobalUnlock(*t.handle);
    return applet->error;
}

static int AddRecord(APPLET *applet, const Table &t, const VALUE *value) {
    if (value->name == 0) return Record(applet, APPLETERR_VALUE);
    if (!*t.handle) {
        HGLOBAL h = GlobalAlloc(GHND, sizeof(VALUE));
        if (!h) return Record(applet, APPLETERR_MEMORY);
        *t.handle = h;
        *t.count = 1;
    } else {
        for (LONG i = 0; i < *t.count; ++i) {
            VALUE existing;
            const int code = GetRecord(applet, t, &existing, i);
            if (code) return Record(applet, code);
            if (existing.name == value->name) return Record(applet, t.repeated);
        }
        HGLOBAL h = GlobalReAlloc(*t.handle, (static_cast<SIZE_T>(*t.count) + 1) * sizeof(VALUE),
                                  GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!h) return Record(applet, APPLETERR_MEMORY);
        *t.handle = h;
        ++*t.count;
    }
    VALUE *records = static_cast<VALUE *>(GlobalLock(*t.handle));
    if (!records) return Record(applet, APPLETERR_MEMORY);
    records[*t.count - 1] = *value;
    GlobalUnlock(*t.handle);
    return applet->error;
}

// Copies the first record with the key; records that cannot be read are passed over, so a
// search made after an error finds nothing.
static int FindRecord(APPLET *applet, const Table &t, VALUE *destination, DWORD key) {
    for (LONG i = 0; i < *t.count; ++i) {
        VALUE v;
        if (GetRecord(applet, t, &v, i) != 0) continue;
        if (v.name == key) {
            *destination = v;
            return 1;
        }
    }
    Record(applet, t.missing);
    return 0;
}

int APPLETGetVariable(APPLET *a, VALUE *d, LONG index) { return GetRecord(a, Variables(a), d, index); }
int APPLETPutVariable(APPLET *a, const VALUE *s, LONG index) { return PutRecord(a, Variables(a), s, index); }
int APPLETAddVariable(APPLET *a, const VALUE *v) { return AddRecord(a, Variables(a), v); }
int APPLETFindVariable(APPLET *a, VALUE *d, DWORD key) {
    FindRecord(a, Variables(a), d, key);
    return 0;
}

int APPLETGetLabel(APPLET *a, VALUE *d, LONG index) { return GetRecord(a, Labels(a), d, index); }
int APPLETPutLabel(APPLET *a, const VALUE *s, LONG index) { return PutRecord(a, Labels(a), s, index); }
int APPLETAddLabel(APPLET *a, const VALUE *v) { return AddRecord(a, Labels(a), v); }
int APPLETFindLabel(APPLET *a, VALUE *d, DWORD key) {
    FindRecord(a, Labels(a), d, key);
    return a->error;
}

int APPLETAssignVariable(APPLET *applet, DWORD key, const VALUE *value) {
    for (LONG i = 0; i < applet->variablecount; ++i) {
        VALUE v;
        if (APPLETGetVariable(applet, &v, i) != 0) continue;
        if (v.name != key) continue;
        // Kinds that own a buffer are never assigned: two records would share one buffer.
        if (v.type != value->type || (v.type & VALUE_ALLOCATED)) return Record(applet, APPLETERR_ASSIGNMENT);
        v.value = value->value;
        return APPLETPutVariable(applet, &v, i);
    }
    return Record(applet, APPLETERR_NOVARIABLE);
}

int APPLETPush(APPLET *applet, const VALUE *value) {
    if (applet->stackdepth + 1 >= applet->stacksize) return Record(applet, APPLETERR_STACKOVERFLOW);
    VALUE *stack = static_cast<VALUE *>(GlobalLock(applet->hstack));
    if (!stack) return Record(applet, APPLETERR_MEMORY);
    stack[applet->stackdepth] = *value;
    GlobalUnlock(applet->hstack);
    ++applet->stackdepth;
    return applet->error;
}

int APPLETPop(APPLET *applet, VALUE *destination) {
    if (applet->stackdepth <= 0) return Record(applet, APPLETERR_STACKOVERFLOW);
    VALUE *stack = static_cast<VALUE *>(GlobalLock(applet->hstack));
    if (!stack) return Record(applet, APPLETERR_MEMORY);
    --applet->stackdepth;
    *destination = stack[applet->stackdepth];
    GlobalUnlock(applet->hstack);
    return applet->error;
}
