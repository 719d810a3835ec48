// Where pictures and text pages go on the screen, and DIB-to-DIB copies. Brings the
// drawing operations along, which the same callers use.
#pragma once

#include "image/drawing.h"
#include "platform/win32.h"
#include "saverfile/block_store.h"

int GetImageOrigin(LONG *x, LONG *y, const BLOCK *block);
int GetTextOrigin(LONG *x, LONG *y, const BLOCK *block, const STATUS *status);
LONG RectWidth(const RECT *rect);
LONG RectDepth(const RECT *rect);
// A new DIB holding `rect` (top-down coordinates) of the DIB; outside parts stay 0.
HGLOBAL CropImage(HGLOBAL dib, const RECT *rect);
// The same of a DIB in memory (a frame inside animation data).
HGLOBAL CropDib(const BITMAPINFOHEADER *source, const RECT *rect);
// A new DIB of the same size, depth, colour table and pixels.
HGLOBAL CopyBitmapToHandle(const BITMAPINFOHEADER *dib);
