// The picture and sound object lists of a script block: one movable global object holding
// `count` APPLETOBJECT records. An empty list is handle 0 with count 0.
#pragma once

#include "platform/win32.h"
#include "saverfile/records.h"

// Numbers run from 1 to APPLETOBJECTNUMBERS - 1.
#define APPLETOBJECTNUMBERS 0x4000

int AddAppletObject(HGLOBAL *list, LONG *count, const APPLETOBJECT *record);
HGLOBAL GetAppletObject(HGLOBAL list, LONG index, APPLETOBJECT *record);
int PutAppletObject(HGLOBAL list, LONG index, const APPLETOBJECT *record);
int MakeNewAppletObject(APPLETOBJECT *record, HGLOBAL list, LONG count, HGLOBAL data, DWORD kind);
int FindNumberedAppletObject(APPLETOBJECT *record, HGLOBAL list, LONG count, LONG number);

// A new object with a copy of the contents of `handle`, or 0.
HGLOBAL DuplicateObject(HGLOBAL handle);
// A name for the user of the machine and the organisation (buffers of 260 bytes at least).
int GetMachineName(LPSTR owner, LPSTR organisation);
