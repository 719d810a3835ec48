// Saving the drawing state of a script on its value stack and taking it back.
#include "applet/drawing_context.h"

// One saved drawing state; owned by its stack value {0x8200, address, 0}.
typedef struct tagGRAPHICSTATE {
    // While the record exists, it owns these three handles; the fields after them are plain values
    // copied from the script.
    HFONT font;
    HPEN pen;
    HBRUSH brush;
    LONG x;
    LONG y;
    COLORREF textcolour;
    COLORREF backcolour;
    LONG backmode;
    LONG offsetx;
    LONG offsety;
} GRAPHICSTATE;

// Three handles and seven 32-bit fields make 10 * 4 = 40 bytes, so the build stops on a target
// whose handles are wider than 32 bits.
static_assert(sizeof(GRAPHICSTATE) == 40, "ten 32-bit fields");

// A new object made from the description of `object`, or 0.
static HFONT CopyFont(HFONT font) {
    LOGFONTA description;
    // GetObjectA returns the number of bytes it stored, so any other count means the description
    // is not completely filled and must not be used.
    if (!font || GetObjectA(font, sizeof(description), &description) != sizeof(description)) return 0;
    return CreateFontIndirectA(&description);
}

static HPEN CopyPen(HPEN pen) {
    LOGPEN description;
    if (!pen || GetObjectA(pen, sizeof(description), &description) != sizeof(description)) return 0;
    return CreatePenIndirect(&description);
}

static HBRUSH CopyBrush(HBRUSH brush) {
    LOGBRUSH description;
    if (!brush || GetObjectA(brush, sizeof(description), &description) != sizeof(description)) return 0;
    return CreateBrushIndirect(&description);
}

void APPLETDiscardValue(APPLET *applet, VALUE *value) {
    // A value word of 0 owns nothing, which also makes a second discard of the same value
    // harmless.
    if (!value->value) return;
    // The objects go first because their handles are read from the buffer that the next step
    // releases. A saved state carries both kind bits, so it passes through both branches.
    if (value->type & VALUE_GRAPHICSTATE) {
        GRAPHICSTATE *state = reinterpret_cast<GRAPHICSTATE *>(value->value);
        if (state->font) DeleteObject(state->font);
        if (state->pen) DeleteObject(state->pen);
        if (state->brush) DeleteObject(state->brush);
    }
    if (value->type & VALUE_ALLOCATED) APPLETRelease(applet, reinterpret_cast<void *>(value->value));
    // Here the value word is the bitmap handle itself, not the address of a buffer.
    if (value->type & VALUE_SCREENAREA) DeleteObject(static_cast<HGDIOBJ>(value->value));
    value->value = 0;
}

int APPLETSaveGraphicState(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        // Allocating before anything is moved means that a failure leaves the script's current
        // objects untouched.
        GRAPHICSTATE *state = static_cast<GRAPHICSTATE *>(APPLETAllocate(applet, sizeof(GRAPHICSTATE)));
        if (!state) {
            APPLETSetError(applet, APPLETERR_MEMORY);
        } else {
            // The originals move into the record and the script draws on with copies, so replacing
            // a current object later cannot destroy a saved one. A copy that fails leaves 0 as the
            // current object.
            state->font = applet->hfont;
            state->pen = applet->hpen;
            state->brush = applet->hbrush;
            applet->hfont = CopyFont(state->font);
            applet->hpen = CopyPen(state->pen);
            applet->hbrush = CopyBrush(state->brush);
            state->x = applet->x;
            state->y = applet->y;
            state->textcolour = applet->textcolour;
            state->backcolour = applet->backcolour;
            state->backmode = applet->backmode;
            state->offsetx = applet->offsetx;
            state->offsety = applet->offsety;
            VALUE saved;
            APPLETMakeValue(&saved, VALUE_GRAPHICSTATE | VALUE_ALLOCATED, reinterpret_cast<INT_PTR>(state), 0);
            // Only a greater depth shows that the stack took the record over; otherwise it still
            // belongs to this function.
            const LONG depth = applet->stackdepth;
            APPLETPush(applet, &saved);
            // A state that found no room on the stack is dropped; its objects go with it, the
            // copies stay current.
            if (applet->stackdepth == depth) {
                APPLETDiscardValue(applet, &saved);
            }
        }
    }
    // The result register gets 1 even after a failure; the caller learns of the failure from the
    // returned applet->error.
    return APPLETEndFrame(applet, &frame, 1);
}

// Makes the saved object current, deleting the current one when it is another.
static void Reinstate(HGDIOBJ *current, HGDIOBJ saved) {
    // If both handles are the same, deleting the current object would destroy the one being
    // reinstated.
    if (*current && *current != saved) DeleteObject(*current);
    *current = saved;
}

int APPLETRestoreGraphicState(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        VALUE top;
        const LONG depth = applet->stackdepth;
        // APPLETBeginFrame has already taken off the count marker and arguments, so this pop
        // reaches the value that lay beneath them.
        APPLETPop(applet, &top);
        if (applet->stackdepth == depth) {
            // the pop recorded why
        } else if (!(top.type & VALUE_GRAPHICSTATE) || !top.value) {
            // The popped value is no longer on the stack, so whatever it owns must be released
            // here.
            APPLETDiscardValue(applet, &top);
            APPLETSetError(applet, APPLETERR_STACKCORRUPTED);
        } else {
            GRAPHICSTATE *state = reinterpret_cast<GRAPHICSTATE *>(top.value);
            // Reinstate works through a generic handle, so each typed field goes through this
            // variable and is cast back.
            HGDIOBJ object = applet->hfont;
            Reinstate(&object, state->font);
            applet->hfont = static_cast<HFONT>(object);
            object = applet->hpen;
            Reinstate(&object, state->pen);
            applet->hpen = static_cast<HPEN>(object);
            object = applet->hbrush;
            Reinstate(&object, state->brush);
            applet->hbrush = static_cast<HBRUSH>(object);
            applet->x = state->x;
            applet->y = state->y;
            applet->textcolour = state->textcolour;
            applet->backcolour = state->backcolour;
            applet->backmode = state->backmode;
            applet->offsetx = state->offsetx;
            applet->offsety = state->offsety;
            // Only the buffer is released, because the script now owns the handles;
            // APPLETDiscardValue would delete the objects just made current.
            APPLETRelease(applet, state);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}
