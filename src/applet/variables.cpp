// The variable table, the label table and the value stack of a script: VALUE records in
// movable global memory, held locked from a table's first record to the script's release (a
// table that could not be locked is locked for each read or write). Beside each
// table an index by key gives the place of the first record with that key, so a lookup costs
// the same however many variables and labels a script has, and finds what the search in order
// finds.
#include "applet/applet.h"

// Open addressing over keys (0 marks a free slot: no stored record has name 0, and a search
// for key 0 goes through the table in order). Slots hold the place of the first record with
// the key.
struct APPLETINDEX {
    DWORD mask;  // slots - 1; the slot count is a power of two
    LONG used;
    DWORD *keys;
    LONG *places;
};

static DWORD Slot(const APPLETINDEX *index, DWORD key) {
    DWORD h = key * 2654435761u;
    return (h ^ (h >> 15)) & index->mask;
}

static void FreeIndex(APPLETINDEX **index) {
    if (!*index) return;
    free((*index)->keys);
    free((*index)->places);
    free(*index);
    *index = nullptr;
}

static APPLETINDEX *NewIndex(DWORD slots) {
    APPLETINDEX *index = static_cast<APPLETINDEX *>(calloc(1, sizeof(APPLETINDEX)));
    if (!index) return nullptr;
    index->mask = slots - 1;
    index->keys = static_cast<DWORD *>(calloc(slots, sizeof(DWORD)));
    index->places = static_cast<LONG *>(calloc(slots, sizeof(LONG)));
    if (!index->keys || !index->places) FreeIndex(&index);
    return index;
}

static LONG IndexFind(const APPLETINDEX *index, DWORD key) {
    for (DWORD at = Slot(index, key);; at = (at + 1) & index->mask) {
        if (index->keys[at] == key) return index->places[at];
        if (index->keys[at] == 0) return -1;
    }
}

// Records that the record at `place` has the key; an earlier record with the key stays first.
static void IndexPut(APPLETINDEX *index, DWORD key, LONG place) {
    for (DWORD at = Slot(index, key);; at = (at + 1) & index->mask) {
        if (index->keys[at] == key) {
            if (place < index->places[at]) index->places[at] = place;
            return;
        }
        if (index->keys[at] == 0) {
            index->keys[at] = key;
            index->places[at] = place;
            ++index->used;
            return;
        }
    }
}

// A new index of `count` records, with room to grow; null without memory.
static APPLETINDEX *BuildIndex(const VALUE *records, LONG count) {
    DWORD slots = 16;
    while (slots < static_cast<DWORD>(count) * 2 + 2) slots *= 2;
    APPLETINDEX *index = NewIndex(slots);
    if (!index) return nullptr;
    for (LONG i = 0; i < count; ++i)
        if (records[i].name) IndexPut(index, records[i].name, i);
    return index;
}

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
    VALUE **held;  // the records while the table is held locked
    LONG *count;
    APPLETINDEX **index;
    int repeated;  // code for a repeated key
    int missing;   // code for an absent key
};

static Table Variables(APPLET *a) {
    return Table{&a->hvariables, &a->variablerecords, &a->variablecount, &a->variableindex,
                 APPLETERR_VARIABLEDECLARED, APPLETERR_NOVARIABLE};
}
static Table Labels(APPLET *a) {
    return Table{&a->hlabels, &a->labelrecords, &a->labelcount, &a->labelindex, APPLETERR_LABELDECLARED,
                 APPLETERR_NOLABEL};
}

// The records of a table for one read or write, and their release.
static inline VALUE *Lock(const Table &t) {
    if (VALUE *records = *t.held) [[likely]]
        return records;
    return static_cast<VALUE *>(GlobalLock(*t.handle));
}
static inline void Unlock(const Table &t) {
    if (!*t.held) GlobalUnlock(*t.handle);
}

// Holds the table locked from now on, at its (new) place; nothing held when the lock fails.
static void Hold(const Table &t) {
    if (*t.held) {
        GlobalUnlock(*t.handle);
        *t.held = nullptr;
    }
    *t.held = static_cast<VALUE *>(GlobalLock(*t.handle));
}

// The place of the first record with the key among `count` records, or -1: from the index
// when there is one, else by the search in order.
static inline LONG FirstWithKey(const Table &t, const VALUE *records, DWORD key) {
    const LONG count = *t.count;
    // A few records are passed over faster than a key is hashed.
    if (count > 8 && key != 0 && *t.index) {
        const LONG place = IndexFind(*t.index, key);
        if (place < count && (place < 0 || records[place].name == key)) return place;
        FreeIndex(t.index);  // out of step: searched in order from now on
    }
    for (LONG i = 0; i < count; ++i)
        if (records[i].name == key) return i;
    return -1;
}

// After the record at `place` was written: the index follows when the key changed.
static void Reindex(const Table &t, const VALUE *records, LONG place, DWORD oldkey) {
    if (!*t.index || records[place].name == oldkey) return;
    FreeIndex(t.index);
    *t.index = BuildIndex(records, *t.count);
}

// After a record was appended: the index learns it, growing when it fills up.
static void IndexAppended(const Table &t, const VALUE *records) {
    const LONG place = *t.count - 1;
    if (place == 0 && !*t.index) *t.index = BuildIndex(records, *t.count);
    if (!*t.index) return;
    if (static_cast<DWORD>((*t.index)->used + 1) * 2 > (*t.index)->mask + 1) {
        FreeIndex(t.index);
        *t.index = BuildIndex(records, *t.count);
        return;
    }
    if (records[place].name) IndexPut(*t.index, records[place].name, place);
}

static int GetRecord(APPLET *applet, const Table &t, VALUE *destination, LONG index) {
    if (index < 0 || index >= *t.count) return Record(applet, APPLETERR_VALUE);
    VALUE *records = Lock(t);
    if (!records) return Record(applet, APPLETERR_MEMORY);
    *destination = records[index];
    Unlock(t);
    return applet->error;
}

static int PutRecord(APPLET *applet, const Table &t, const VALUE *source, LONG index) {
    if (index < 0 || index >= *t.count) return Record(applet, APPLETERR_VALUE);
    VALUE *records = Lock(t);
    if (!records) return Record(applet, APPLETERR_MEMORY);
    const DWORD oldkey = records[index].name;
    records[index] = *source;
    Reindex(t, records, index, oldkey);
    Unlock(t);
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
        // Every record is read in order, and a read fails for all alike (an error recorded,
        // or the table cannot be locked): the first read tells, and the key is then looked
        // up in one step.
        VALUE first;
        const int code = GetRecord(applet, t, &first, 0);
        if (code) return Record(applet, code);
        const VALUE *records = Lock(t);
        if (!records) return Record(applet, APPLETERR_MEMORY);
        const LONG existing = FirstWithKey(t, records, value->name);
        Unlock(t);
        if (existing >= 0) return Record(applet, t.repeated);
        HGLOBAL h = GlobalReAlloc(*t.handle, (static_cast<SIZE_T>(*t.count) + 1) * sizeof(VALUE),
                                  GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!h) return Record(applet, APPLETERR_MEMORY);
        *t.handle = h;
        ++*t.count;
    }
    // Growing may have moved the records.
    Hold(t);
    VALUE *records = Lock(t);
    if (!records) return Record(applet, APPLETERR_MEMORY);
    records[*t.count - 1] = *value;
    IndexAppended(t, records);
    Unlock(t);
    return applet->error;
}

// Copies the first record with the key. A record that cannot be read is passed over; as a
// read fails for all records alike (the table cannot be locked, or an error is recorded), the
// search locks the table once and reads none when reads fail, so a search made after an error
// finds nothing.
static int FindRecord(APPLET *applet, const Table &t, VALUE *destination, DWORD key) {
    if (applet->error == 0 && *t.count > 0) {
        const VALUE *records = Lock(t);
        if (records) {
            const LONG i = FirstWithKey(t, records, key);
            if (i >= 0) {
                *destination = records[i];
                Unlock(t);
                return 1;
            }
            Unlock(t);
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
        const Table t = Variables(applet);
        VALUE *records = Lock(t);
        if (records) {
            const LONG i = FirstWithKey(t, records, key);
            if (i >= 0) {
                VALUE &v = records[i];
                // Kinds that own a buffer are never assigned: two records would share one buffer.
                const int refused = v.type != value->type || (v.type & VALUE_ALLOCATED);
                if (!refused) v.value = value->value;
                Unlock(t);
                return refused ? Record(applet, APPLETERR_ASSIGNMENT) : applet->error;
            }
            Unlock(t);
        }
    }
    return Record(applet, APPLETERR_NOVARIABLE);
}

LONG APPLETFindVariableIndex(APPLET *applet, DWORD key) {
    if (applet->error != 0 || applet->variablecount <= 0) return -1;
    const Table t = Variables(applet);
    const VALUE *records = Lock(t);
    if (!records) return -1;
    const LONG i = FirstWithKey(t, records, key);
    Unlock(t);
    return i;
}

void APPLETReleaseTables(APPLET *applet) {
    for (const Table &t : {Variables(applet), Labels(applet)})
        if (*t.held) {
            GlobalUnlock(*t.handle);
            *t.held = nullptr;
        }
}

void APPLETFreeIndexes(APPLET *applet) {
    FreeIndex(&applet->variableindex);
    FreeIndex(&applet->labelindex);
}
