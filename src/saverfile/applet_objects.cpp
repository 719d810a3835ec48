// Object lists of script blocks.
#include "saverfile/applet_objects.h"

// Grows the list by one record. The list handle may change, so callers must go on with *list; if
// the allocation itself fails, the old list and count stay as they were.
int AddAppletObject(HGLOBAL *list, LONG *count, const APPLETOBJECT *record) {
    HGLOBAL handle;
    LONG newcount;
    if (*list == 0) {
        handle = GlobalAlloc(GHND, sizeof(APPLETOBJECT));
        newcount = 1;
    } else {
        handle = GlobalReAlloc(*list, (SIZE_T)(*count + 1) * sizeof(APPLETOBJECT), GHND);
        newcount = *count + 1;
    }
    if (handle == 0) return 0;
    APPLETOBJECT *p = (APPLETOBJECT *)GlobalLock(handle);
    // The reallocation may already have replaced the old handle, so the new one is stored although
    // the count stays the same.
    if (p == nullptr) {
        *list = handle;
        return 0;
    }
    std::memcpy(&p[newcount - 1], record, sizeof(APPLETOBJECT));
    GlobalUnlock(handle);
    *list = handle;
    *count = newcount;
    return 1;
}

// The index is not checked here and must lie below the list's count. A record whose hdata is 0 is
// copied out, yet reads as a failure to the caller.
HGLOBAL GetAppletObject(HGLOBAL list, LONG index, APPLETOBJECT *record) {
    if (list == 0) return 0;
    APPLETOBJECT *p = (APPLETOBJECT *)GlobalLock(list);
    if (p == nullptr) return 0;
    std::memcpy(record, &p[index], sizeof(APPLETOBJECT));
    GlobalUnlock(list);
    return record->hdata;
}

int PutAppletObject(HGLOBAL list, LONG index, const APPLETOBJECT *record) {
    if (list == 0) return 0;
    APPLETOBJECT *p = (APPLETOBJECT *)GlobalLock(list);
    if (p == nullptr) return 0;
    std::memcpy(&p[index], record, sizeof(APPLETOBJECT));
    GlobalUnlock(list);
    return 1;
}

// Picks the lowest number no entry uses: with 1, 2 and 4 taken, n stops at 3. The record is only
// filled in here, not added to the list.
int MakeNewAppletObject(APPLETOBJECT *record, HGLOBAL list, LONG count, HGLOBAL data, DWORD kind) {
    std::memset(record, 0, sizeof(APPLETOBJECT));
    LONG n = 1;
    for (;;) {
        if (n >= APPLETOBJECTNUMBERS) return 0;
        bool clash = false;
        for (LONG i = 0; i < count; i++) {
            APPLETOBJECT entry;
            if (GetAppletObject(list, i, &entry) == 0) return 0;
            if (entry.number == n) {
                clash = true;
                break;
            }
        }
        if (!clash) break;
        n++;
    }
    record->kind = kind;
    record->datasize = (DWORD)GlobalSize(data);
    record->number = n;
    record->hdata = data;
    return 1;
}

// The record is zeroed first, so a failed search leaves no stale handle in it. On success its
// hdata still belongs to the list.
int FindNumberedAppletObject(APPLETOBJECT *record, HGLOBAL list, LONG count, LONG number) {
    std::memset(record, 0, sizeof(APPLETOBJECT));
    for (LONG i = 0; i < count; i++) {
        APPLETOBJECT entry;
        if (GetAppletObject(list, i, &entry) == 0) return 0;
        if (entry.number == number) {
            std::memcpy(record, &entry, sizeof(APPLETOBJECT));
            return 1;
        }
    }
    return 0;
}
