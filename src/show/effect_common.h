// Drawing helpers shared by the effects: picture-relative drawing, the device bitmap made from
// the picture, and copies from it.
#pragma once

#include "show/effects.h"
#include "show/phases.h"

// Saves the device context and moves its origin so that 0,0 is the picture's top-left corner.
int BeginPictureDraw(STATUS *status);
void EndPictureDraw(STATUS *status, int saved);

// Deletes any old device bitmap, then makes one from the picture: EFFECT_DONE, or
// EFFECT_FAILED when the picture cannot be locked or the bitmap cannot be made.
WORD MakeDeviceBitmap(STATUS *status, LONG *width, LONG *height);
// The picture's width and height, read from the DIB again; 0 when it cannot be locked.
int GetPictureSize(STATUS *status, LONG *width, LONG *height);
void DeleteDeviceBitmap(STATUS *status);

// A memory device context with `hbitmap` selected, for copying parts of the picture.
typedef struct tagPICTUREDC {
    HDC hdc;
    HGDIOBJ hold;
} PICTUREDC;
int OpenPictureDC(STATUS *status, PICTUREDC *picture);
void ClosePictureDC(PICTUREDC *picture);

// Picture-relative operations; call between BeginPictureDraw and EndPictureDraw.
// The copies are inline: Sandstorm makes one a pixel.
inline void CopyPicture(STATUS *status, PICTUREDC *picture, int x, int y, int w, int h, int sx, int sy) {
    BitBlt(status->hdc, x, y, w, h, picture->hdc, sx, sy, SRCCOPY);
}
inline void MoveScreen(STATUS *status, int x, int y, int w, int h, int sx, int sy) {
    BitBlt(status->hdc, x, y, w, h, status->hdc, sx, sy, SRCCOPY);
}
void ErasePicture(STATUS *status, int left, int top, int right, int bottom);

// Draws the whole W by H picture at 0,0: EFFECT_DONE or EFFECT_FAILED.
WORD DrawWholePicture(STATUS *status, LONG width, LONG height);

// Every effect's default wait.
WORD WaitCountdown(STATUS *status);

// Resetting each group's private state (ResetEffects).
void ResetLineEffects(void);
void ResetCellEffects(void);
