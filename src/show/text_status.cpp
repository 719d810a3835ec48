// The STATUS of a text item: preparing the text and its boxes for the six layouts, and one
// tick of drawing, which for layouts 2 and 3 moves the line 4 pixels to the left.
#include <cstddef>
#include <cstring>

#include "image/dib.h"
#include "show/phases.h"

#define SCROLLSTEP 4
#define TEXTFORMAT (DT_NOPREFIX | DT_EXTERNALLEADING)

static LONG Wide(const RECT *rc) { return rc->right - rc->left; }

// Copies the source text into the prepared block: layouts 4 and 5 unchanged, the others as one
// line (carriage returns become spaces, other control bytes are dropped), and the scrolling
// layouts with two trailing spaces that erase the line's trail as it moves.
static void PrepareText(char *out, const char *in, SIZE_T length, LONG layout) {
    if (layout == 4 || layout == 5) {
        std::memcpy(out, in, length);
        return;
    }
    SIZE_T n = 0;
    for (SIZE_T i = 0; i < length; i++) {
        BYTE c = (BYTE)in[i];
        if (c == 13)
            out[n++] = ' ';
        else if (c >= 32)
            out[n++] = (char)c;
    }
    if (layout == 2 || layout == 3) {
        out[n++] = ' ';
        out[n++] = ' ';
    }
}

int InitTextStatus(STATUS *status, HFONT hfont, HBRUSH hbackbrush, HGLOBAL hsource, HWND hwnd, LONG layout,
                   LONG justify, LONG boxwide, LONG boxdeep, LONG margin) {
    std::memset(status, 0, sizeof(*status));
    status->hfont = hfont;
    status->hbackbrush = hbackbrush;
    LONG bits = 0;
    GetDefaultPalette(status->palette, &bits, 5);
    status->bits = bits;

    const char *source = hsource ? (const char *)GlobalLock(hsource) : nullptr;
    if (source == nullptr) return 0;
    // The text ends at its terminator, or at the end of the memory object when it has none.
    SIZE_T size = GlobalSize(hsource);
    const void *end = std::memchr(source, 0, size);
    SIZE_T length = end ? (SIZE_T)((const char *)end - source) : size;
    if (length > MAXSHOWNTEXT) length = MAXSHOWNTEXT;
    HGLOBAL htext = GlobalAlloc(GHND, length + 1024);
    char *text = htext ? (char *)GlobalLock(htext) : nullptr;
    if (text == nullptr) {
        if (htext) GlobalFree(htext);
        GlobalUnlock(hsource);
        return 0;
    }
    PrepareText(text, source, length, layout);

    HDC dc = GetDC(hwnd);
    HGDIOBJ oldfont = SelectObject(dc, hfont);
    SetMapMode(dc, MM_TEXT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    status->justify = justify;
    status->margin = margin;

    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &extent);
    LONG screenwide = GetSystemMetrics(SM_CXSCREEN);
    switch (layout) {
        case 1:
        case 3:
            status->textrect = RECT{0, 0, extent.cx, extent.cy};
            status->framerect = RECT{0, 0, screenwide, extent.cy};
            status->scroll = screenwide;
            break;
        case 4:
            status->textrect = RECT{0, 0, boxwide, boxdeep};
            status->framerect = RECT{0, 0, boxwide, boxdeep};
            break;
        case 5: {
            // The record is packed: measure into an aligned copy.
            RECT wrapped{0, 0, boxwide, tm.tmHeight + tm.tmExternalLeading};
            DrawTextA(dc, text, -1, &wrapped,
                      DT_CALCRECT | DT_WORDBREAK | DT_EXTERNALLEADING | DT_NOPREFIX | DT_VCENTER);
            // Only the height is taken from the measurement; the box keeps its width.
            wrapped.right = boxwide;
            status->textrect = wrapped;
            status->framerect = wrapped;
            break;
        }
        default:
            // Layouts 0 and 2; the first pass of a scrolling line starts offset by its height.
            status->textrect = RECT{0, 0, extent.cx, extent.cy};
            status->framerect = RECT{0, 0, extent.cx, extent.cy};
            status->scroll = extent.cy;
            break;
    }

    SelectObject(dc, oldfont);
    ReleaseDC(hwnd, dc);
    GlobalUnlock(htext);
    GlobalUnlock(hsource);
    status->htext = htext;
    return 1;
}

// The colour of a solid brush (black when it cannot be read).
static COLORREF BrushColour(HBRUSH brush) {
    LOGBRUSH lb{};
    if (brush == 0 || GetObjectA(brush, sizeof(lb), &lb) == 0) return 0;
    return lb.lbColor;
}

// Ends a scroll pass when the line has left its box: restarts the offset and reports the end
// of the pass to the show loop.
static void EndScrollPass(HWND hwnd, STATUS *status, LONG restart) {
    status->scroll = restart;
    status->running = NOCYCLE;
    PostMessageA(hwnd, WM_TIMER, (WPARAM)ENDOFCYCLEID, 0);
}

void HandleOnceTextCell(HWND hwnd, HDC hdc, STATUS *status, const SCRTEXT *settings) {
    // The record is packed: its rectangles are read into aligned copies.
    RECT textrect, framerect;
    std::memcpy(&textrect, (const char *)status + offsetof(STATUS, textrect), sizeof textrect);
    std::memcpy(&framerect, (const char *)status + offsetof(STATUS, framerect), sizeof framerect);
    LONG textwide = Wide(&textrect);
    PALSTATE palstate;
    RealizeWindowPalette(hdc, &palstate, status->palette, 1 << status->bits);
    bool ownback = (settings->flags & SCRTEXT_NOBACKGROUND) == 0;

    RECT frame = framerect;
    OffsetRect(&frame, status->x, status->y);
    InflateRect(&frame, status->margin, status->margin);
    if (!status->framedone) {
        if (ownback) {
            COLORREF colour = devicebits <= 8 ? GetNearestColor(hdc, settings->backcolour) : settings->backcolour;
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(hdc, &frame, brush);
            DeleteObject(brush);
        } else {
            FillRect(hdc, &frame, status->hbackbrush);
        }
        status->framedone = 1;
    }

    RECT box = textrect;
    OffsetRect(&box, status->x, status->y);
    if (status->textdone != 1) {
        HGDIOBJ oldfont = SelectObject(hdc, status->hfont);
        const char *text = status->htext ? (const char *)GlobalLock(status->htext) : nullptr;
        if (text != nullptr) {
            SetTextColor(hdc, settings->textcolour);
            SetBkColor(hdc, ownback ? settings->backcolour : BrushColour(status->hbackbrush));
            int saved = SaveDC(hdc);
            IntersectClipRect(hdc, frame.left, frame.top, frame.right, frame.bottom);
            UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | TEXTFORMAT;
            switch (settings->layout) {
                case 0:
                    DrawTextA(hdc, text, -1, &box, centred);
                    status->textdone = 1;
                    break;
                case 1: {
                    LONG room = Wide(&framerect) - Wide(&box);
                    if (status->justify == 1)
                        OffsetRect(&box, room / 2, 0);
                    else if (status->justify == 2)
                        OffsetRect(&box, room, 0);
                    DrawTextA(hdc, text, -1, &box, centred);
                    status->textdone = 1;
                    break;
                }
                case 2:
                    OffsetRect(&box, status->scroll, 0);
                    status->scroll -= SCROLLSTEP;
                    if (status->scroll < -textwide) EndScrollPass(hwnd, status, textwide);
                    DrawTextA(hdc, text, -1, &box, centred);
                    break;
                case 3:
                    OffsetRect(&box, status->scroll, 0);
                    status->scroll -= SCROLLSTEP;
                    if (status->scroll < -textwide)
                        EndScrollPass(hwnd, status, textwide > status->width ? textwide : status->width);
                    DrawTextA(hdc, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | TEXTFORMAT);
                    break;
                case 4:
                case 5: {
                    UINT justify = status->justify == 1 ? DT_CENTER : status->justify == 2 ? DT_RIGHT : DT_LEFT;
                    DrawTextA(hdc, text, -1, &box, DT_WORDBREAK | DT_VCENTER | justify | TEXTFORMAT);
                    status->textdone = 1;
                    break;
                }
                default:
                    break;
            }
            RestoreDC(hdc, saved);
            GlobalUnlock(status->htext);
        }
        SelectObject(hdc, oldfont);
    }
    UnrealizeWindowPalette(hdc, &palstate);
}
