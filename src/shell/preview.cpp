// The preview: the header's preview picture centred in the pane, or the saver's title
// scrolling across it in large coloured letters.
#include <cstdio>
#include <cstring>

#include "image/dib.h"
#include "image/drawing.h"
#include "saverfile/block_store.h"
#include "shell/preview.h"
#include "show/random.h"

namespace {

// Borrowed from the window's creator, so the block must outlive the window. These variables are
// shared by the whole file, which allows for one preview window at a time.
const BLOCK *preview_header = nullptr;
LONG scroll_offset = 0;
// -1 asks the next paint to pick a colour, which then lasts for one pass of the title.
int colour_index = -1;

const COLORREF preview_colours[7] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),    RGB(255, 0, 255),
                                     RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};

void PaintTitle(HDC dc, const RECT &client) {
    char text[300];
    // The trailing spaces are drawn with an opaque background, so they wipe out the strip the
    // title leaves behind as it moves left; the timer's repaint erases nothing.
    std::snprintf(text, sizeof text, "%s      ", preview_header->head.title);
    HFONT font = CreateFontA(112, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
    if (colour_index == -1) colour_index = static_cast<int>(GetRandom() % 7);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, preview_colours[colour_index]);
    SetBkColor(dc, preview_header->head.backcolour);
    SetBkMode(dc, OPAQUE);
    int length = static_cast<int>(std::strlen(text));
    TextOutA(dc, -scroll_offset, 0, text, length);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, length, &extent);
    // The title moves with each paint, whatever caused it, and not with each timer tick.
    scroll_offset += 4;
    if (extent.cx <= scroll_offset) {
        // Starts the next pass at the right edge: in a pane 152 wide the offset becomes 4 - 152 =
        // -148, so the text is drawn at x = 148.
        scroll_offset = 4 - client.right;
        colour_index = -1;
    }
    // A font still selected into a device context must not be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

LRESULT CALLBACK PreviewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        preview_header = static_cast<const BLOCK *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
        SetTimer(hWnd, 4, 8, nullptr);
        scroll_offset = 0;
        colour_index = -1;
        return 0;
    case WM_PAINT: {
        RECT client;
        GetClientRect(hWnd, &client);
        PAINTSTRUCT ps;
        // Done without a header too: BeginPaint validates the window, and otherwise WM_PAINT would
        // keep coming.
        HDC dc = BeginPaint(hWnd, &ps);
        if (preview_header) {
            if (preview_header->head.preview == 0) {
                PaintTitle(dc, client);
            } else {
                LONG width = 0, height = 0;
                if (preview_header->hdata &&
                    GetBitmapDimensions(preview_header->hdata, &width, &height, nullptr, nullptr))
                    DrawBitmap(dc, (client.right - width) / 2, (client.bottom - height) / 2, preview_header->hdata, SRCCOPY);
            }
        }
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_TIMER:
        // A picture stands still, so only the title needs the repaint.
        if (wParam == 4 && preview_header && preview_header->head.preview == 0) InvalidateRect(hWnd, nullptr, FALSE);
        break;
    case WM_DESTROY:
        KillTimer(hWnd, 4);
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
