// Animation windows: an animation block plays its frames in a child window of the saver
// window, on a timer of its own, composing each frame over the screen beneath it.
#pragma once

#include "platform/win32.h"
#include "saverfile/block_store.h"

// Set-up messages an animation window posts to itself.
#define ANIM_SETUP 0x484
#define ANIM_START 0x483
// Frame timers are numbered from here by the block's serial.
#define ANIM_TIMERBASE 200

// Frame flags.
#define ANIMFRAME_TRANSPARENT 0x0001  // one colour of the frame is not drawn
#define ANIMFRAME_RESTORE 0x0002      // the previous frame's rectangle is restored first
#define ANIMFRAME_CONVERTED 0x0100    // the player's mark in its copy: reduced to the fixed palette

#pragma pack(push, 1)

// The head of animation data (the content of an animation block), a file format.
typedef struct tagANIMDATA {
    LONG width;
    LONG height;
    LONG framecount;
    LONG looplimit;
    BYTE reserved[32];
} ANIMDATA;

// One entry of the frame table that follows the head.
typedef struct tagOBJECTANIMFRAME {
    DWORD offset;  // of the frame's packed DIB from the start of the data
    DWORD reserved1;
    DWORD flags;
    LONG delay;         // milliseconds; below 1 counts as 1
    DWORD transparent;  // colour table index (8 bits or fewer) or COLORREF (deeper frames)
    LONG x;
    LONG y;
    BYTE reserved[32];
} OBJECTANIMFRAME;

#pragma pack(pop)

static_assert(sizeof(ANIMDATA) == 48);
static_assert(sizeof(OBJECTANIMFRAME) == 60);
static_assert(offsetof(OBJECTANIMFRAME, flags) == 8 && offsetof(OBJECTANIMFRAME, delay) == 12);
static_assert(offsetof(OBJECTANIMFRAME, transparent) == 16 && offsetof(OBJECTANIMFRAME, x) == 20);
static_assert(offsetof(OBJECTANIMFRAME, y) == 24);

// The record behind one animation window: a GHND object whose handle is the window's
// user-data word; a copy of the animation data follows the record.
typedef struct tagANIMOBJECT {
    DWORD tag;    // TAG_ANIM
    DWORD flags;  // the block's SCRANIM flags; SCRANIM_CONVERTED once a converted frame was stored
    WORD serial;
    DWORD timer;
    HWND parent;
    DWORD frame;          // next frame to draw
    HBITMAP hbackground;  // the screen under the window when the first frame was drawn
    HBITMAP hscreen;      // the screen under the window at the latest frame
    RECT lastrect;        // where the latest frame was drawn, window coordinates
    LONG x, y;            // the window's place on the saver window
    DWORD loops;          // completed passes through all frames
} ANIMOBJECT;

extern const char AnimationClassName[];  // "VexaAnimation"
extern const char PreviewClassName[];    // "VexaPreview"

int InitializeAnimation(void);
void DeinitializeAnimation(void);
int AddAnimBlock(HWND window, BLOCKSET *set, BLOCK *block);
int IsAnimationRunning(HWND window, BLOCK *block);
void DestroyAllAnimations(HWND window, DWORD mask);
BOOL CALLBACK UpdateAllAnimationsProc(HWND child, LPARAM value);
ANIMOBJECT *LockAnimObject(HWND window);
void UnlockAnimObject(HWND window);
const BYTE *FindAnimationImage(const BYTE *data, LONG index, OBJECTANIMFRAME *record);
int DrawAnimationCell(HWND window, HDC dc, const BITMAPINFOHEADER *dib, LONG x, LONG y, const RECT *client,
                      const RECT *previous, DWORD flags, DWORD transparent, HBITMAP background, HBITMAP screen);
LRESULT CALLBACK AnimProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The animation data behind a locked object, and its length (0 for a window without one).
inline BYTE *AnimObjectData(ANIMOBJECT *object) { return (BYTE *)object + sizeof(ANIMOBJECT); }
DWORD AnimObjectDataSize(HWND window);
