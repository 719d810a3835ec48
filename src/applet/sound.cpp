// Sound playback for the show's sound items and the script commands "playsound",
// "killsound" and "issoundplaying".
#include "applet/sound.h"

#include <cstring>

#include "applet/applet_commands.h"
#include "saverfile/applet_objects.h"
#include "saverfile/records.h"

// Starts, stops and finishes one sound at a time, with everything about it kept in the globals
// below. A nonzero APPLETwavehandle marks a wave in progress, and an APPLETid other than
// APPLETNOSEQUENCE marks a MIDI sequence. APPLETPlaySound stops the current sound before it starts
// the next. A sound ends through APPLETKillSound, or when its completion message reaches
// APPLETHandleMessage. The script commands wrap these calls in an argument frame.
HGLOBAL APPLETwavehandle = 0;
LPWAVEFORMATEX APPLETwaveformat = nullptr;
LPSTR APPLETwavepointer = nullptr;
HGLOBAL APPLETwaveheader = 0;
LPWAVEHDR APPLETpwaveheader = nullptr;
HWAVEOUT APPLEThwaveout = 0;
MCIDEVICEID APPLETid = APPLETNOSEQUENCE;
char APPLETtemppath[MAX_PATH] = "";

namespace {

// Bytes of the format record at the start of a wave object.
constexpr SIZE_T kWaveFormatBytes = 16;

// The wave header's lpData points into this block, so free it only when the device no longer plays
// from it. Without a block it returns at once, so a second call does no harm.
void FreeWaveCopy() {
    if (!APPLETwavehandle) return;
    GlobalUnlock(APPLETwavehandle);
    GlobalFree(APPLETwavehandle);
    APPLETwavehandle = 0;
    APPLETwaveformat = nullptr;
    APPLETwavepointer = nullptr;
}

// A header that was prepared has to be unprepared before this call, because the driver may use its
// memory until then.
void FreeWaveHeader() {
    if (!APPLETwaveheader) return;
    GlobalUnlock(APPLETwaveheader);
    GlobalFree(APPLETwaveheader);
    APPLETwaveheader = 0;
    APPLETpwaveheader = nullptr;
}

// An empty path means there is no file, and clearing the path keeps a later call from deleting it
// twice. Callers close the sequence first if one was opened on the file.
void DeleteTempFile() {
    if (APPLETtemppath[0]) DeleteFileA(APPLETtemppath);
    APPLETtemppath[0] = 0;
}

// MCI_WAIT holds the call until the close is complete, so the caller can delete the temporary file
// next. The id is forgotten even when the close fails.
void CloseSequence(HWND hwnd) {
    MCI_GENERIC_PARMS parms{};
    parms.dwCallback = hwnd;
    mciSendCommandA(APPLETid, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms));
    APPLETid = APPLETNOSEQUENCE;
}

// waveOutWrite returns before the samples are heard, so they are played from a private duplicate
// that stays locked until the sound ends. Returns 1 once the samples are queued; each failure
// undoes the steps already taken and returns 0.
int PlayWave(HWND hwnd, HGLOBAL sound) {
    APPLETwavehandle = DuplicateObject(sound);
    if (!APPLETwavehandle) return 0;
    const SIZE_T size = GlobalSize(APPLETwavehandle);
    // An object too small for its format record has no samples to play.
    BYTE *copy = size >= kWaveFormatBytes ? static_cast<BYTE *>(GlobalLock(APPLETwavehandle)) : nullptr;
    if (!copy) {
        // The block is not locked on this path, so it is freed directly and not through
        // FreeWaveCopy, which unlocks first.
        GlobalFree(APPLETwavehandle);
        APPLETwavehandle = 0;
        return 0;
    }
    // The size check above keeps this from wrapping below zero. An object of 1016 bytes has 1000
    // sample bytes.
    const DWORD length = static_cast<DWORD>(size - kWaveFormatBytes);
    APPLETwaveformat = reinterpret_cast<LPWAVEFORMATEX>(copy);
    APPLETwavepointer = reinterpret_cast<LPSTR>(copy + kWaveFormatBytes);
    // The header holds addresses, so its block is the header's own size (32 bytes on the
    // 32-bit platform).
    APPLETwaveheader = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, sizeof(WAVEHDR));
    APPLETpwaveheader = APPLETwaveheader ? static_cast<LPWAVEHDR>(GlobalLock(APPLETwaveheader)) : nullptr;
    if (!APPLETpwaveheader) {
        if (APPLETwaveheader) GlobalFree(APPLETwaveheader);
        APPLETwaveheader = 0;
        FreeWaveCopy();
        return 0;
    }
    // CALLBACK_WINDOW makes the device post its messages to hwnd; MM_WOM_DONE is the one that lets
    // APPLETHandleMessage clean up.
    if (waveOutOpen(&APPLEThwaveout, WAVE_MAPPER, APPLETwaveformat, hwnd, 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        APPLEThwaveout = 0;
        FreeWaveHeader();
        FreeWaveCopy();
        return 0;
    }
    // The address, length and zero flags must be in place before waveOutPrepareHeader sees the
    // header.
    APPLETpwaveheader->lpData = APPLETwavepointer;
    APPLETpwaveheader->dwBufferLength = length;
    APPLETpwaveheader->dwFlags = 0;
    APPLETpwaveheader->dwLoops = 0;
    if (waveOutPrepareHeader(APPLEThwaveout, APPLETpwaveheader, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutClose(APPLEThwaveout);
        APPLEThwaveout = 0;
        FreeWaveHeader();
        FreeWaveCopy();
        return 0;
    }
    if (waveOutWrite(APPLEThwaveout, APPLETpwaveheader, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        // Undone in reverse order: unprepare while the device is open, then close it, then free
        // the memory.
        waveOutUnprepareHeader(APPLEThwaveout, APPLETpwaveheader, sizeof(WAVEHDR));
        waveOutClose(APPLEThwaveout);
        APPLEThwaveout = 0;
        FreeWaveHeader();
        FreeWaveCopy();
        return 0;
    }
    return 1;
}

// The sequencer opens its music by file name, so the object is first written to a temporary file
// that lives as long as the sequence. Returns 1 once playing has started, or 0 with the file and
// device given up.
int PlayMidi(HWND hwnd, HGLOBAL sound) {
    char folder[MAX_PATH];
    DWORD got = GetTempPathA(sizeof folder, folder);
    // GetTempPathA reports the needed size when the buffer is too small, so a value of sizeof
    // folder or more is a failure too. The fallback is a fixed name in the current directory.
    if (got == 0 || got >= sizeof folder || GetTempFileNameA(folder, "MIDI", 0, APPLETtemppath) == 0)
        std::strcpy(APPLETtemppath, "TEMP$$$.$$$");
    if (!WriteObject(hwnd, APPLETtemppath, sound)) {
        // WriteObject has already deleted its file on failure, so only the name is left to clear.
        APPLETtemppath[0] = 0;
        return 0;
    }
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = APPLETtemppath;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
        DeleteTempFile();
        APPLETid = APPLETNOSEQUENCE;
        return 0;
    }
    APPLETid = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    play.dwCallback = hwnd;
    // MCI_NOTIFY posts MM_MCINOTIFY when the sequence ends, which is how APPLETHandleMessage
    // learns to close it.
    if (mciSendCommandA(APPLETid, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        mciSendCommandA(APPLETid, MCI_CLOSE, 0, 0);
        APPLETid = APPLETNOSEQUENCE;
        DeleteTempFile();
        return 0;
    }
    return 1;
}

}  // namespace

// The old sound stops even if the new one then fails. A kind that is neither wave nor MIDI starts
// nothing and still gives 1.
int APPLETPlaySound(HWND hwnd, HGLOBAL sound, DWORD kind) {
    APPLETKillSound(hwnd);
    APPLETwaveheader = 0;
    APPLETpwaveheader = nullptr;
    APPLEThwaveout = 0;
    APPLETwaveformat = nullptr;
    APPLETtemppath[0] = 0;
    APPLETid = APPLETNOSEQUENCE;
    if (kind == KIND_WAVE) return PlayWave(hwnd, sound);
    if (kind == KIND_MIDI) return PlayMidi(hwnd, sound);
    return 1;
}

int APPLETKillSound(HWND hwnd) {
    if (APPLETwavehandle) {
        // The reset hands the header back at once; its done message comes later and finds
        // the device closed.
        waveOutReset(APPLEThwaveout);
        // Unpreparing works only on a header the driver has given back, so it comes after the
        // reset and before the memory is freed.
        if (APPLETpwaveheader) waveOutUnprepareHeader(APPLEThwaveout, APPLETpwaveheader, sizeof(WAVEHDR));
        waveOutClose(APPLEThwaveout);
        APPLEThwaveout = 0;
        FreeWaveCopy();
        FreeWaveHeader();
    }
    if (APPLETid != APPLETNOSEQUENCE) {
        MCI_GENERIC_PARMS parms{};
        parms.dwCallback = hwnd;
        mciSendCommandA(APPLETid, MCI_STOP, MCI_NOTIFY | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms));
        // Tested again because APPLETHandleMessage clears the id if it handles a notification
        // while the stop is waiting.
        if (APPLETid != APPLETNOSEQUENCE) CloseSequence(hwnd);
        DeleteTempFile();
    }
    return 1;
}

int APPLETHandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY) {
        // Only the playing sequence's own notification ends it: the stop and close of an
        // earlier sequence notify too, and may arrive after a newer one has started.
        const MCIDEVICEID device = static_cast<MCIDEVICEID>(lParam);
        if (APPLETid == APPLETNOSEQUENCE || device != APPLETid) return 0;
        CloseSequence(hwnd);
        DeleteTempFile();
    } else if (message == MM_WOM_DONE) {
        const HWAVEOUT device = static_cast<HWAVEOUT>(wParam);
        LPWAVEHDR header = reinterpret_cast<LPWAVEHDR>(lParam);
        // If the device is already closed this fails, and the early return leaves the globals
        // alone, since they may describe a newer wave.
        if (waveOutUnprepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
        if (waveOutClose(device) != MMSYSERR_NOERROR) return 0;
        APPLEThwaveout = 0;
        FreeWaveCopy();
        FreeWaveHeader();
    }
    return 0;
}

// Returns 1 when the whole object is on disk. On failure it removes the file itself, so callers
// have no partial file to delete.
int WriteObject(HWND, LPCSTR path, HGLOBAL object) {
    HFILE file = _lcreat(path, 0);
    if (file == HFILE_ERROR) {
        DeleteFileA(path);
        return 0;
    }
    const SIZE_T size = GlobalSize(object);
    const char *bytes = static_cast<const char *>(GlobalLock(object));
    if (!bytes) {
        _lclose(file);
        DeleteFileA(path);
        return 0;
    }
    // _lwrite takes at most a UINT of bytes at once.
    SIZE_T written = 0;
    bool ok = true;
    while (ok && written < size) {
        // An object of 0x90000000 bytes goes out as 0x7FFFFFFF bytes and then 0x10000001. A short
        // write, as on a full disk, ends the loop as a failure.
        const UINT part = static_cast<UINT>(size - written > 0x7FFFFFFF ? 0x7FFFFFFF : size - written);
        ok = _lwrite(file, bytes + written, part) == part;
        written += part;
    }
    _lclose(file);
    GlobalUnlock(object);
    if (!ok) {
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

int APPLETPlaySoundFunction(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const LONG number = APPLETDecodeInt(applet, &frame, 0, 0);
        APPLETOBJECT sound;
        // Sound numbers start at 1. An unknown number sets an error and leaves the result 0.
        if (number < 1 || !FindNumberedAppletObject(&sound, applet->hsounds, applet->soundcount, number))
            APPLETSetError(applet, APPLETERR_NOOBJECT);
        else
            result = APPLETPlaySound(hwnd, sound.hdata, sound.kind);
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETKillSoundFunction(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) APPLETKillSound(hwnd);
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETIsSoundPlaying(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    // A sound counts as playing until its completion message is handled, even if it has already
    // fallen silent.
    return APPLETEndFrame(applet, &frame, APPLETwavehandle != 0 || APPLETid != APPLETNOSEQUENCE ? 1 : 0);
}
