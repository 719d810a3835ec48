// Sound playback: one sound at a time for the whole saver, a wave through the wave output
// device or a MIDI sequence through the MCI sequencer, with completion handled as messages
// of the saver window.
#pragma once

#include "platform/win32.h"

// Playback state (one sound at a time).
extern HGLOBAL APPLETwavehandle;         // private copy of the playing wave object, locked
extern LPWAVEFORMATEX APPLETwaveformat;  // the copy's format record
extern LPSTR APPLETwavepointer;          // the copy's first sample byte
extern HGLOBAL APPLETwaveheader;         // the wave output header's block
extern LPWAVEHDR APPLETpwaveheader;      // its locked address
extern HWAVEOUT APPLEThwaveout;          // the open wave output device
extern MCIDEVICEID APPLETid;             // the playing MIDI sequence, or APPLETNOSEQUENCE
extern char APPLETtemppath[MAX_PATH];    // the temporary MIDI file, or empty

#define APPLETNOSEQUENCE ((MCIDEVICEID)-1)

int APPLETPlaySound(HWND hwnd, HGLOBAL sound, DWORD kind);
int APPLETKillSound(HWND hwnd);
int APPLETHandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int WriteObject(HWND hwnd, LPCSTR path, HGLOBAL object);
