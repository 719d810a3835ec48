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

// Copies the first record with the key. A record that cannot be read is passed over; as a
// read fails for all records alike (the table cannot be locked, or an error is recorded), the
// search locks the table once and reads none when reads fail, so a search made after an error
// finds nothing.
static int FindRecord(APPLET *applet, const Table &t, VALUE *destination, DWORD key) {
    if (applet->error == 0 && *t.count > 0) {
        const VALUE *records = static_cast<const VALUE *>(GlobalLock(*t.handle));
        if (records) {
            for (LONG i = 0; i < *t.count; ++i) {
                if (records[i].name == key) {
                    *destination = records[i];
                    GlobalUnlock(*t.handle);
                    return 1;
                }
            }
            GlobalUnlock(*t.handle);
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
    // As in the search, reads fail for every record alike: then none matches.
    if (applet->error == 0 && applet->variablecount > 0) {
        VALUE *records = static_cast<VALUE *>(GlobalLock(applet->hvariables));
        if (records) {
            for (LONG i = 0; i < applet->variablecount; ++i) {
                VALUE &v = records[i];
                if (v.name != key) continue;
                // Kinds that own a buffer are never assigned: two records would share one buffer.
                const int refused = v.type != value->type || (v.type & VALUE_ALLOCATED);
                if (!refused) v.value = value->value;
                GlobalUnlock(applet->hvariables);
                return refused ? Record(applet, APPLETERR_ASSIGNMENT) : applet->error;
            }
            GlobalUnlock(applet->hvariables);
        }
    }
    return Record(applet, APPLETERR_NOVARIABLE);
}
