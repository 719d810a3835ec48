// The text and drawing-state commands: printing and laying out text, the font, colours, pen,
// brush and drawing offset, the text position, colour values, and facts about the display.
#include <stdio.h>

#include "applet/drawing_context.h"

// Declarations of the commands that take any number of arguments (see APPLETFUNCTION): "print"
// one or more texts or integers (V: a text or an integer), "setfont" five or more, of which a
// sixth is the angle and the rest are ignored. No line holds more arguments than it has bytes.
static constexpr APPLETARGUMENTLIST MakeArguments(const char *head, char rest) {
    // The head is copied first and the rest letter fills every place up to APPLETLINELENGTH, so
    // "V" with 'v' becomes "Vvvv" and so on. The closing zero goes to index APPLETLINELENGTH, so
    // letters needs one place more than that, and the head must not be longer than the line.
    APPLETARGUMENTLIST list{};
    int n = 0;
    for (; head[n]; ++n) list.letters[n] = head[n];
    for (; n < APPLETLINELENGTH; ++n) list.letters[n] = rest;
    list.letters[n] = 0;
    return list;
}
// Constants at namespace scope are private to their source file in C++; extern makes these two
// visible to others.
extern const APPLETARGUMENTLIST APPLETPrintArguments = MakeArguments("V", 'v');
extern const APPLETARGUMENTLIST APPLETSetFontArguments = MakeArguments("TIIIIi", 'x');

// An integer variable's value for "print": 1 when the reference named a declared number.
static int IntegerVariable(APPLET *applet, DWORD key, LONG *number) {
    VALUE variable;
    // The record starts with a name that differs from the key, for example 7 for key 6. If the
    // search fills in nothing, the names still differ and the test below reports a missing
    // variable.
    APPLETMakeValue(&variable, 0, 0, key ^ 1);
    APPLETFindVariable(applet, &variable, key);
    if (variable.name != key) {
        APPLETSetError(applet, APPLETERR_NOVARIABLE);
        return 0;
    }
    if (variable.type & VALUE_ALLOCATED) {  // a text or array address is no number
        APPLETSetError(applet, APPLETERR_VALUE);
        return 0;
    }
    *number = APPLETGetIntFromValue(&variable);
    return 1;
}

// Draws its arguments one after another from the applet's text position and leaves that position
// at the end of the last one, so the next "print" continues there. The result is the number of
// characters written, and it stays 0 without a device context.
int APPLETFunctionPrint(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG written = 0;
    HDC dc = frame.countok ? APPLETGetDC(hwnd) : 0;
    if (dc) {
        APPLETSELECTION keep;
        APPLETSelect(dc, &keep, 0, 0, applet->hfont);
        SetTextColor(dc, applet->textcolour);
        SetBkColor(dc, applet->backcolour);
        SetBkMode(dc, applet->backmode);
        // TA_UPDATECP makes TextOutA start at the current position, ignore the coordinates it is
        // given and move the position past the text. That is why 0, 0 is passed below.
        SetTextAlign(dc, TA_UPDATECP | TA_LEFT | TA_TOP);
        // The stored position excludes the drawing offset, which is added here and taken off again
        // after each argument. With x 10 and offset 100, drawing starts at 110; a text 40 wide
        // ends at 150, and 50 is stored.
        MoveToEx(dc, APPLETAddOffset(applet->x, applet->offsetx), APPLETAddOffset(applet->y, applet->offsety), nullptr);
        for (int i = 0; i < frame.count; ++i) {
            const VALUE &v = frame.args[i];
            const char *text = nullptr;
            size_t length = 0;
            // Large enough for any 32-bit integer: -2147483648 takes 11 characters and a zero
            // byte.
            char number[16];
            LONG n = 0;
            // A literal text is printed as far as APPLETTextLength measures it, whether or not an
            // end mark follows. The branch for text variables insists on the mark.
            if (v.type & VALUE_STRING) {
                size_t stored = 0;
                text = APPLETDecodeText(applet, &frame, i, &stored);
                length = text ? APPLETTextLength(text, stored) : 0;
            } else if (v.type & VALUE_STRINGVAR) {
                size_t stored = 0;
                text = APPLETDecodeText(applet, &frame, i, &stored);
                length = text ? APPLETTextLength(text, stored) : 0;
                // A stored text without its end mark writes nothing.
                if (text && (length >= stored || text[length] != APPLETENDMARK)) length = 0;
            } else if (v.type & VALUE_INT) {
                length = static_cast<size_t>(snprintf(number, sizeof(number), "%d", APPLETGetIntFromValue(&v)));
                text = number;
            } else if (v.type & VALUE_INTVAR) {
                // On failure the error is set and text stays null, so this argument draws nothing
                // and the loop goes on with the next.
                if (IntegerVariable(applet, static_cast<DWORD>(v.value), &n)) {
                    length = static_cast<size_t>(snprintf(number, sizeof(number), "%d", n));
                    text = number;
                }
            } else {
                APPLETSetError(applet, APPLETERR_VALUE);
            }
            if (text && length) {
                TextOutA(dc, 0, 0, text, static_cast<int>(length));
                // Added as unsigned numbers, because overflow of a signed sum is undefined in C++.
                written = static_cast<LONG>(static_cast<DWORD>(written) + static_cast<DWORD>(length));
            }
            POINT at;
            // MoveToEx hands back the old position only as part of a move. The first call reads it
            // by moving to 0, 0, and the second puts it back for the next argument.
            MoveToEx(dc, 0, 0, &at);
            MoveToEx(dc, at.x, at.y, nullptr);
            applet->x = APPLETAddOffset(at.x, -applet->offsetx);
            applet->y = APPLETAddOffset(at.y, -applet->offsety);
        }
        APPLETReleaseDC(hwnd, dc, &keep);
    }
    return APPLETEndFrame(applet, &frame, written);
}

// Replaces the applet's font, which "print" and the paragraph command select when they draw.
// Height defaults to 16, and the style arguments and angle to 0.
int APPLETSetFont(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        // A first argument that is not a text leaves the face "ARIAL"; the face is cut to the
        // platform's face-name limit.
        char face[LF_FACESIZE] = "ARIAL";
        size_t stored = 0;
        const char *text = APPLETDecodeText(applet, &frame, 0, &stored);
        if (text) {
            size_t n = APPLETTextLength(text, stored);
            // One place is kept for the closing zero byte, so with the platform's limit of 32 at
            // most 31 characters of the name are used.
            if (n > LF_FACESIZE - 1) n = LF_FACESIZE - 1;
            memcpy(face, text, n);
            face[n] = 0;
        }
        const LONG height = APPLETDecodeInt(applet, &frame, 1, 16);
        const LONG bold = APPLETDecodeInt(applet, &frame, 2, 0);
        const LONG italic = APPLETDecodeInt(applet, &frame, 3, 0);
        const LONG underline = APPLETDecodeInt(applet, &frame, 4, 0);
        const LONG angle = frame.count >= 6 ? APPLETDecodeInt(applet, &frame, 5, 0) : 0;
        // The applet owns its font, so the old one is deleted before its handle is overwritten. It
        // must not be selected into a device context at this point.
        if (applet->hfont) DeleteObject(applet->hfont);
        // CreateFontA takes the angle in tenths of a degree, so 90 becomes 900. The product is
        // unsigned so that a huge angle wraps instead of overflowing. Weights 700 and 400 are the
        // platform's bold and normal.
        applet->hfont = CreateFontA(height, 0, static_cast<int>(static_cast<DWORD>(angle) * 10u), 0, bold ? 700 : 400,
                                    static_cast<DWORD>(italic), static_cast<DWORD>(underline), 0, DEFAULT_CHARSET, 0, 0,
                                    0, 0, face);
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// The frame of the commands that take integers and give 1: decodes `count` integers into
// `values` (0 by default); 0 when the work is to be skipped.
static int IntegerFrame(APPLET *applet, APPLETFRAME *frame, LONG *values, int count, int *code) {
    *code = APPLETBeginFrame(applet, frame);
    // With a nonzero code the caller returns it at once and must not end the frame. A result of 0
    // with code 0 means the frame has begun but the arguments are unusable, so the caller still
    // ends it.
    if (*code) return 0;
    // Zeroed before the argument check, so the values are defined even when decoding is skipped.
    for (int i = 0; i < count; ++i) values[i] = 0;
    if (!frame->countok) return 0;
    for (int i = 0; i < count; ++i) values[i] = APPLETDecodeInt(applet, frame, i, 0);
    return 1;
}

// Setters of the drawing state: `count` integer arguments, then `apply` sets them; result 1.
template <int count, typename Apply>
static int SetFromIntegers(APPLET *applet, Apply apply) {
    // count is a template argument because it sets the size of v. A failed argument check skips
    // apply, so the drawing state stays as it was, but the frame is still ended.
    APPLETFRAME frame;
    LONG v[count];
    int code;
    if (IntegerFrame(applet, &frame, v, count, &code)) apply(v);
    else if (code) return code;
    return APPLETEndFrame(applet, &frame, 1);
}

// The position is kept without the drawing offset, which "print" adds when it draws.
int APPLETSetPosition(APPLET *applet, HWND) {
    return SetFromIntegers<2>(applet, [applet](const LONG *v) {
        applet->x = v[0];
        applet->y = v[1];
    });
}

int APPLETSetTextForeColour(APPLET *applet, HWND) {
    return SetFromIntegers<1>(applet, [applet](const LONG *v) { applet->textcolour = static_cast<COLORREF>(v[0]); });
}

int APPLETSetTextBackColour(APPLET *applet, HWND) {
    return SetFromIntegers<1>(applet, [applet](const LONG *v) { applet->backcolour = static_cast<COLORREF>(v[0]); });
}

// Any nonzero value selects a transparent background. With 0 the background colour is painted
// behind the text, and the paragraph command also fills its margin.
int APPLETSetTextTransparent(APPLET *applet, HWND) {
    return SetFromIntegers<1>(applet, [applet](const LONG *v) { applet->backmode = v[0] ? TRANSPARENT : OPAQUE; });
}

int APPLETSetBrushColour(APPLET *applet, HWND) {
    return SetFromIntegers<1>(applet, [applet](const LONG *v) {
        // The applet owns the brush, so the old one is deleted before the handle is replaced. If
        // creation fails the handle becomes 0, and this test then skips it next time.
        if (applet->hbrush) DeleteObject(applet->hbrush);
        applet->hbrush = CreateSolidBrush(static_cast<COLORREF>(v[0]));
    });
}

// The colour comes first and the width second, the reverse of the order CreatePen takes them in.
// PS_INSIDEFRAME keeps a wide line within the bounds of a framed shape.
int APPLETSetPenColour(APPLET *applet, HWND) {
    return SetFromIntegers<2>(applet, [applet](const LONG *v) {
        if (applet->hpen) DeleteObject(applet->hpen);
        applet->hpen = CreatePen(PS_INSIDEFRAME, v[1], static_cast<COLORREF>(v[0]));
    });
}

// Only the offset changes here. It is applied at drawing time, so the stored text position keeps
// its value and the next text simply appears shifted.
int APPLETSetDrawingOffset(APPLET *applet, HWND) {
    return SetFromIntegers<2>(applet, [applet](const LONG *v) {
        applet->offsetx = v[0];
        applet->offsety = v[1];
    });
}

// Commands without arguments that report one number.
static int Report(APPLET *applet, LONG (*what)(APPLET *, HWND), HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    // what is called only when the argument check passed; otherwise the report is 0. It is a plain
    // function pointer, so the lambdas passed in can't capture anything.
    const LONG result = frame.countok ? what(applet, hwnd) : 0;
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETGetHorizontalPosition(APPLET *applet, HWND hwnd) {
    return Report(
        applet, [](APPLET *a, HWND) -> LONG { return a->x; }, hwnd);
}

int APPLETGetVerticalPosition(APPLET *applet, HWND hwnd) {
    return Report(
        applet, [](APPLET *a, HWND) -> LONG { return a->y; }, hwnd);
}

int APPLETGetSaverColour(APPLET *applet, HWND hwnd) {
    return Report(
        applet, [](APPLET *a, HWND) -> LONG { return static_cast<LONG>(a->savercolour); }, hwnd);
}

// This metric covers the primary display, whichever display the window is on.
int APPLETGetScreenWide(APPLET *applet, HWND hwnd) {
    return Report(
        applet, [](APPLET *, HWND) -> LONG { return GetSystemMetrics(SM_CXSCREEN); }, hwnd);
}

int APPLETGetScreenDeep(APPLET *applet, HWND hwnd) {
    return Report(
        applet, [](APPLET *, HWND) -> LONG { return GetSystemMetrics(SM_CYSCREEN); }, hwnd);
}

int APPLETGetScreenBits(APPLET *applet, HWND hwnd) {
    return Report(
        applet,
        [](APPLET *, HWND window) -> LONG {
            HDC dc = APPLETGetDC(window);
            if (!dc) return 0;
            // Depth may be split over colour planes, so the two are multiplied: 4 planes of 1 bit
            // give 4, and 1 plane of 32 bits gives 32.
            const LONG bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
            ReleaseDC(window, dc);
            return bits;
        },
        hwnd);
}

// Packs red, green and blue into the platform's colour value with red in the low byte: 255, 128, 0
// gives 255 + 128 * 256 = 33023. Only the low 8 bits of each argument count, so 256 acts as 0 and
// -1 as 255.
int APPLETMakeColour(APPLET *applet, HWND) {
    APPLETFRAME frame;
    LONG v[3];
    int code;
    LONG colour = 0;
    if (IntegerFrame(applet, &frame, v, 3, &code))
        colour = (v[0] & 255) | ((v[1] & 255) << 8) | ((v[2] & 255) << 16);
    else if (code)
        return code;
    return APPLETEndFrame(applet, &frame, colour);
}

int APPLETGetFixedColour(APPLET *applet, HWND) {
    APPLETFRAME frame;
    LONG v[1];
    int code;
    LONG colour = 0;
    if (IntegerFrame(applet, &frame, v, 1, &code)) {
        BYTE palette[SYSPALETTEBYTES];
        LONG bits = 0;
        const int n = GetDefaultPalette(palette, &bits, 6);
        LONG index = v[0];
        // The upper limit comes first and 0 last, so the index can't end up negative even if n is
        // 0. With 16 entries, 20 becomes 15 and -3 becomes 0.
        if (index > n - 1) index = n - 1;
        if (index < 0) index = 0;
        // Each entry takes 3 bytes, so index 2 uses bytes 6, 7 and 8, the first going into the low
        // byte of the colour.
        colour = palette[3 * index] | (palette[3 * index + 1] << 8) | (palette[3 * index + 2] << 16);
    } else if (code) {
        return code;
    }
    return APPLETEndFrame(applet, &frame, colour);
}

// Indexes above 24 are read as 24, so 30 gives the same colour as 24. Lower values go to
// GetSysColor unchanged.
int APPLETGetSysColour(APPLET *applet, HWND) {
    APPLETFRAME frame;
    LONG v[1];
    int code;
    LONG colour = 0;
    if (IntegerFrame(applet, &frame, v, 1, &code))
        colour = static_cast<LONG>(GetSysColor(v[0] > 24 ? 24 : v[0]));
    else if (code)
        return code;
    return APPLETEndFrame(applet, &frame, colour);
}

// "gettextlength" and "gettextdepth": the extent of the text in the window's own font.
static int MeasureText(APPLET *applet, HWND hwnd, int depth) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        size_t stored = 0;
        const char *text = APPLETDecodeText(applet, &frame, 0, &stored);
        // The applet's font is not selected into this device context, so the extent can differ
        // from what "print" draws after "setfont". Without a decoded text no context is taken and
        // the result is 0.
        HDC dc = text ? APPLETGetDC(hwnd) : 0;
        if (dc) {
            SIZE size{0, 0};
            if (GetTextExtentPoint32A(dc, text, static_cast<int>(APPLETTextLength(text, stored)), &size))
                result = depth ? size.cy : size.cx;
            ReleaseDC(hwnd, dc);
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETGetTextLength(APPLET *applet, HWND hwnd) { return MeasureText(applet, hwnd, 0); }

int APPLETGetTextDepth(APPLET *applet, HWND hwnd) { return MeasureText(applet, hwnd, 1); }

// Lays out wrapped text in two passes: the first measures the box, then an opaque background is
// filled, and the second draws over it. The text position of "print" is neither used nor moved.
// The result is the height taken up including both margins, so a script can place the next
// paragraph below it.
int APPLETParagraphText(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        size_t stored = 0;
        const char *text = APPLETDecodeText(applet, &frame, 0, &stored);
        const LONG left = APPLETDecodeInt(applet, &frame, 1, 0);
        const LONG top = APPLETDecodeInt(applet, &frame, 2, 0);
        LONG width = APPLETDecodeInt(applet, &frame, 3, 0);
        // The mask lets through only the horizontal alignment: 0 left, 1 centre, 2 right. Other
        // DrawTextA flags, such as the one for a single line, would defeat the wrapping.
        const UINT alignment = static_cast<UINT>(APPLETDecodeInt(applet, &frame, 4, 0)) & 3;
        // The margin widens the filled background and counts in the result, but does not move the
        // text. It counts in the result even when the background is transparent.
        const LONG margin = frame.count == 6 ? APPLETDecodeInt(applet, &frame, 5, 0) : 0;
        if (width < 10) width = 10;
        HDC dc = text ? APPLETGetDC(hwnd) : 0;
        if (dc) {
            APPLETSELECTION keep;
            APPLETSelect(dc, &keep, 0, 0, applet->hfont);
            SetTextColor(dc, applet->textcolour);
            SetBkColor(dc, applet->backcolour);
            SetBkMode(dc, applet->backmode);
            RECT box;
            box.left = APPLETAddOffset(left, applet->offsetx);
            box.top = APPLETAddOffset(top, applet->offsety);
            // With left 20, width 100 and offset 5 the box runs from 25 to 125. The height of 10
            // below is only a starting value that the measuring pass replaces.
            box.right = APPLETAddOffset(APPLETAddOffset(left, width), applet->offsetx);
            box.bottom = APPLETAddOffset(APPLETAddOffset(top, 10), applet->offsety);
            const int length = static_cast<int>(APPLETTextLength(text, stored));
            // DT_CALCRECT draws nothing and fits the box to the wrapped text. DT_NOPREFIX keeps an
            // ampersand as a character instead of an underline sign.
            DrawTextA(dc, text, length, &box, alignment | DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
            if (applet->backmode != TRANSPARENT) {
                // The margin is applied to a copy, because the drawing pass and the result still
                // need the box of the text alone.
                RECT back = box;
                back.left = APPLETAddOffset(back.left, -margin);
                back.top = APPLETAddOffset(back.top, -margin);
                back.right = APPLETAddOffset(back.right, margin);
                back.bottom = APPLETAddOffset(back.bottom, margin);
                PALSTATE palette;
                const COLORREF colour = APPLETFixedPaletteColour(dc, &palette, applet->backcolour);
                HBRUSH brush = CreateSolidBrush(colour);
                if (brush) {
                    FillRect(dc, &back, brush);
                    DeleteObject(brush);
                }
                UnrealizeWindowPalette(dc, &palette);
            }
            // Apart from DT_CALCRECT the flags must match the measuring pass, or the lines could
            // break differently from the box that was filled.
            const int height = DrawTextA(dc, text, length, &box, alignment | DT_NOPREFIX | DT_WORDBREAK);
            APPLETReleaseDC(hwnd, dc, &keep);
            // If nothing was drawn the result stays 0. A box from 40 to 72 with margin 4 gives 32
            // + 8 = 40.
            if (height)
                result = APPLETAddOffset(APPLETAddOffset(box.bottom, -box.top),
                                         static_cast<LONG>(2u * static_cast<DWORD>(margin)));
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}
