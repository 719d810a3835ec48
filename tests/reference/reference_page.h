// The reference page: the drawing calls the system makes, as cells of pixels and lines of
// metrics. The same code is built twice: against our layer (the test) and, with MinGW-w64,
// into a probe that runs under Wine. Include after the API header of either side.
//
// Every cell starts black in a 32-bit surface; a sink receives its pixels as 0x00RRGGBB rows.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace reference {

// Draws a fixed series of cells and measures fonts through GDI calls, handing pixels and numbers
// to a Sink under names that let two runs be matched. Page runs the sections in order, and each
// section asks Begin for a device context, draws into it and restores the objects it had selected.
// Since a cell is taken when the next one begins, drawing for it must be finished by then. Page's
// closing Flush takes the last cell. Cell names and metric keys are also matched by the allowance
// rules, so renaming one can change its tolerance.
class Sink {
public:
    virtual ~Sink() = default;
    // A drawing surface of w x h, black; the cell is taken when the next one begins or at Flush.
    virtual HDC Begin(const std::string &name, int w, int h) = 0;
    virtual void Flush() = 0;
    virtual void Metric(const std::string &key, long value) = 0;
    // The family a face name is drawn with on this side (the reference has no such names).
    virtual const char *Face(const char *name) = 0;
};

// Builds names such as "Arial -12 TextOutA" from Key("Arial", -12, " TextOutA"). The result is cut
// at 159 characters, leaving room for the NUL.
inline std::string Key(const char *a, long b, const char *c = "") {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %ld%s", a, b, c);
    return buf;
}

const char *const kFaces[] = {"Arial", "Times New Roman", "Courier New"};
const char *const kLine = "Hello, world";
// A string's position becomes part of its metric key, so reordering renames the extents. Entry 3
// is also the line TextCells draws. Pairs such as AV and To would show any kerning.
const char *const kStrings[] = {"Hello, world", "AVAVAVAV", "To", "The quick brown fox jumps", "WAVE Ty.,"};
// Long enough to wrap at the 200-pixel width used for both measuring and drawing.
const char *const kParagraph =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs; how vexingly "
    "quick daft zebras jump!";

// Fonts are asked for without smoothing: the reference smooths large sizes by default, which
// the platform did not (our layer draws alike either way).
inline HFONT Font(Sink &s, const char *face, int height, int weight = 400) {
    // The caller owns the returned font and must select it out of the device context before
    // deleting it.
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, s.Face(face));
}

// GetTextMetricsA, extents and DT_CALCRECT, field by field, for the three faces at every
// height from 8 to 72 px, as em size (negative) and as cell height (positive).
inline void FontMetrics(Sink &s) {
    // Nothing is drawn here; the 1 x 1 cell exists to provide a device context for measuring.
    HDC dc = s.Begin("metrics", 1, 1);
    for (const char *face : kFaces)
        for (int sign = -1; sign <= 1; sign += 2)
            for (int h = 8; h <= 72; ++h) {
                // Three faces, two signs and 65 heights make 390 fonts, so each is released before
                // the next is created.
                HFONT f = Font(s, face, sign * h);
                HGDIOBJ old = SelectObject(dc, f);
                std::string k = Key(face, sign * h);
                TEXTMETRICA tm;
                GetTextMetricsA(dc, &tm);
                s.Metric(k + " tmHeight", tm.tmHeight);
                s.Metric(k + " tmAscent", tm.tmAscent);
                s.Metric(k + " tmDescent", tm.tmDescent);
                s.Metric(k + " tmInternalLeading", tm.tmInternalLeading);
                s.Metric(k + " tmExternalLeading", tm.tmExternalLeading);
                s.Metric(k + " tmAveCharWidth", tm.tmAveCharWidth);
                s.Metric(k + " tmMaxCharWidth", tm.tmMaxCharWidth);
                s.Metric(k + " tmWeight", tm.tmWeight);
                s.Metric(k + " tmPitchAndFamily", tm.tmPitchAndFamily);
                int n = 0;
                for (const char *text : kStrings) {
                    SIZE size;
                    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
                    s.Metric(k + " extent " + std::to_string(n) + " cx", size.cx);
                    // The increment sits in the second call so that cx and cy of one string share
                    // a number.
                    s.Metric(k + " extent " + std::to_string(n++) + " cy", size.cy);
                }
                // With DT_CALCRECT nothing is drawn. The width of 200 sets where lines break, and
                // the call writes the measured right and bottom back into the rectangle.
                RECT r = {0, 0, 200, 0};
                DrawTextA(dc, kParagraph, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                s.Metric(k + " calcrect 200 right", r.right);
                s.Metric(k + " calcrect 200 bottom", r.bottom);
                // A single line needs no width to break at, so both right and bottom come from the
                // text alone.
                RECT one = {0, 0, 0, 0};
                DrawTextA(dc, kLine, -1, &one, DT_CALCRECT | DT_SINGLELINE);
                s.Metric(k + " calcrect line right", one.right);
                s.Metric(k + " calcrect line bottom", one.bottom);
                // GDI does not delete an object while it is selected, so the old font goes back
                // first. The other sections follow the same order.
                SelectObject(dc, old);
                DeleteObject(f);
            }
}

// The dialog face: 8 points at 96 dots an inch.
inline void DialogFont(Sink &s) {
    HDC dc = s.Begin("dialog metrics", 1, 1);
    // 8 points at 96 dots an inch is 8 * 96 / 72 = 10.67, rounded to 11; the minus sign asks for
    // em size.
    HFONT f = CreateFontA(-11, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, s.Face("MS Sans Serif"));
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    s.Metric("dialog tmHeight", tm.tmHeight);
    s.Metric("dialog tmAscent", tm.tmAscent);
    s.Metric("dialog tmDescent", tm.tmDescent);
    s.Metric("dialog tmInternalLeading", tm.tmInternalLeading);
    s.Metric("dialog tmExternalLeading", tm.tmExternalLeading);
    s.Metric("dialog tmAveCharWidth", tm.tmAveCharWidth);
    const char *const texts[] = {"OK", "Cancel", "Hello, world", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                                 "0123456789", "Settings...", "Password:"};
    int n = 0;
    for (const char *text : texts) {
        SIZE size;
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
        // The "dialog extent" prefix is what earns these widths their tolerance in AllowedMetric;
        // the other dialog metrics must match exactly.
        s.Metric("dialog extent " + std::to_string(n++), size.cx);
    }
    SelectObject(dc, old);
    DeleteObject(f);
}

// Lines of text: TextOutA and DrawTextA, white on black, in cells one line tall.
inline void TextCells(Sink &s) {
    const int heights[] = {-12, 12, -24, 24, 10, 13};
    for (const char *face : kFaces)
        for (int h : heights) {
            // The cell is three times the requested height, so -12 and 12 both give 36 rows.
            // TextCell recognises text cells by the "TextOutA" or "DrawTextA" in their names.
            HDC dc = s.Begin(Key(face, h, " TextOutA"), 320, 3 * (h < 0 ? -h : h));
            HFONT f = Font(s, face, h);
            HGDIOBJ old = SelectObject(dc, f);
            SetTextColor(dc, RGB(255, 255, 255));
            // Leaves the black ground alone, so only glyphs put colour in the cell.
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, 2, 2, kStrings[3], int(std::strlen(kStrings[3])));
            SelectObject(dc, old);
            DeleteObject(f);
        }
    for (const char *face : kFaces) {
        HDC dc = s.Begin(Key(face, -16, " DrawTextA"), 220, 160);
        HFONT f = Font(s, face, -16);
        HGDIOBJ old = SelectObject(dc, f);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 128));
        // Here the background colour is painted behind the text as well, so the cell also shows
        // the extent of each line's background.
        SetBkMode(dc, OPAQUE);
        RECT r = {5, 5, 205, 155};
        DrawTextA(dc, kParagraph, -1, &r, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

// Ellipses 1-16 px: with a one-pixel pen over a brush, and brush only.
inline void TinyEllipses(Sink &s) {
    for (int pen = 0; pen <= 1; ++pen)
        for (int d = 1; d <= 16; ++d) {
            // AllowedPixels compares some of these names whole, for example "ellipse null pen 2",
            // so their wording must stay in step with it.
            HDC dc = s.Begin(Key(pen ? "ellipse pen" : "ellipse null pen", d), 20, 20);
            HPEN p = pen ? CreatePen(PS_SOLID, 1, RGB(255, 0, 0)) : static_cast<HPEN>(GetStockObject(NULL_PEN));
            HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
            HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, b);
            // Right and bottom are exclusive: d = 1 bounds a single pixel, and d = 16 ends at 18,
            // inside the 20-pixel cell.
            Ellipse(dc, 2, 2, 2 + d, 2 + d);
            SelectObject(dc, op), SelectObject(dc, ob);
            // The null pen is a stock object and not ours to delete; only a pen made by CreatePen
            // is released.
            if (pen) DeleteObject(p);
            DeleteObject(b);
        }
    // Heights run 20, 40, 60 and 80 at a width of 60, so the third is a circle and the others are
    // flattened or stretched.
    for (int w = 1; w <= 4; ++w) {
        HDC dc = s.Begin(Key("ellipse 60 wide 1px pen height", 20 * w), 64, 84);
        HPEN p = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, 2, 2, 62, 2 + 20 * w);
        SelectObject(dc, op), SelectObject(dc, ob);
        DeleteObject(p);
    }
}

// Every closed shape with a one-pixel red pen over a green brush, and with the null pen.
inline void Shapes(Sink &s) {
    for (int pen = 0; pen <= 1; ++pen) {
        const char *suffix = pen ? " pen" : " null pen";
        for (int shape = 0; shape < 6; ++shape) {
            // The order must follow the switch below, where the shape number picks the call and
            // the default case draws "pie wide".
            static const char *const names[] = {"rectangle", "ellipse", "roundrect", "pie", "polygon", "pie wide"};
            HDC dc = s.Begin(std::string(names[shape]) + suffix, 70, 60);
            HPEN p = pen ? CreatePen(PS_SOLID, 1, RGB(255, 0, 0)) : static_cast<HPEN>(GetStockObject(NULL_PEN));
            HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
            HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, b);
            switch (shape) {
            case 0: Rectangle(dc, 3, 4, 61, 51); break;
            case 1: Ellipse(dc, 3, 4, 61, 51); break;
            case 2: RoundRect(dc, 3, 4, 61, 51, 20, 14); break;
            // Arcs run counter-clockwise by default from the first ray to the second. These rays
            // point to the upper right and lower left, so the slice covers the upper left side.
            case 3: Pie(dc, 3, 4, 61, 51, 60, 10, 10, 50); break;
            case 4: {
                // The fourth point, (30, 20), cuts inwards and makes the outline concave. Polygon
                // joins the last point to the first itself.
                POINT pts[] = {{5, 5}, {60, 12}, {40, 55}, {30, 20}, {8, 50}};
                Polygon(dc, pts, 5);
                break;
            }
            // The rays pass through the two top corners. Going counter-clockwise from left to
            // right leaves out just the wedge at the top.
            default: Pie(dc, 3, 4, 61, 51, 3, 4, 61, 4); break;
            }
            SelectObject(dc, op), SelectObject(dc, ob);
            if (pen) DeleteObject(p);
            DeleteObject(b);
        }
    }
    // Rounded corners of several sizes, brush only.
    const int corners[][2] = {{6, 6}, {10, 10}, {7, 13}, {16, 9}, {24, 24}, {31, 12}};
    for (const auto &c : corners) {
        // The temporary string lives until the end of this statement, and Key has copied its text
        // by then. A cell is named, for example, "roundrect corners 7 x 13".
        HDC dc = s.Begin(Key("roundrect corners", c[0], (" x " + std::to_string(c[1])).c_str()), 44, 36);
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
        HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN)), ob = SelectObject(dc, b);
        RoundRect(dc, 2, 2, 42, 34, c[0], c[1]);
        SelectObject(dc, op), SelectObject(dc, ob);
        DeleteObject(b);
    }
    {
        HDC dc = s.Begin("arcs", 70, 60);
        HPEN p = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p);
        Arc(dc, 3, 4, 61, 51, 60, 10, 10, 50);
        // The inner arc starts at the upper left and runs round the bottom, while the outer one
        // starts at the upper right and runs over the top.
        Arc(dc, 13, 14, 51, 41, 10, 10, 60, 50);
        SelectObject(dc, op);
        DeleteObject(p);
    }
    {
        // Arc ends about a circle and an ellipse, the rays at many angles.
        HDC dc = s.Begin("arcs at many angles", 200, 100);
        HPEN p = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p);
        for (int i = 0; i < 8; ++i) {
            // Lays out two rows of four. For i = 5 the box starts at (53, 52) and d is 30, so it
            // ends at (97, 84).
            int x = 4 + (i % 4) * 49, y = 4 + (i / 4) * 48, d = i < 4 ? 40 : 30;
            // The ray points lie above and below the box; only their direction from its centre
            // matters. For i = 5 they are (74, 47) and (62, 90).
            Arc(dc, x, y, x + 44, y + d + 2, x + (i * 13) % 44, y - 5, x + 44 - (i * 7) % 44, y + d + 8);
        }
        SelectObject(dc, op);
        DeleteObject(p);
    }
    // The step of 3 gives exactly two widths, 2 and 5.
    for (int w = 2; w <= 5; w += 3) {
        HDC dc = s.Begin(Key("wide pen lines", w), 70, 60);
        HPEN p = CreatePen(PS_SOLID, w, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p);
        MoveToEx(dc, 5, 5, nullptr), LineTo(dc, 60, 50);
        MoveToEx(dc, 5, 50, nullptr), LineTo(dc, 60, 20);
        MoveToEx(dc, 10, 30, nullptr), LineTo(dc, 60, 30);
        SelectObject(dc, op);
        DeleteObject(p);
    }
}

// Wide pens: single lines at many angles from points of a grid, and the outlines of closed
// shapes with solid and inside-frame pens.
inline void WidePens(Sink &s) {
    const int widths[] = {2, 3, 4, 6, 8};
    for (int w : widths) {
        HDC dc = s.Begin(Key("wide pen angles", w), 240, 200);
        HPEN p = CreatePen(PS_SOLID, w, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p);
        for (int i = 0; i < 20; ++i) {
            int x = 30 + (i % 5) * 45, y = 25 + (i / 5) * 48;
            MoveToEx(dc, x, y, nullptr);
            // The remainders scatter the ends without randomness, so each run draws the same
            // lines. Offsets stay within 20 across and 19 down; i = 7 starts at (120, 73) and ends
            // at (113, 59).
            LineTo(dc, x + (i * 37) % 41 - 20, y + (i * 23) % 39 - 19);
        }
        SelectObject(dc, op);
        DeleteObject(p);
    }
    // A solid pen straddles the outline of a boxed shape, whereas an inside-frame pen keeps its 5
    // pixels within the box. The style number in the name keeps the two cells apart.
    for (int style : {PS_SOLID, PS_INSIDEFRAME}) {
        HDC dc = s.Begin(Key("wide pen shapes style", style), 200, 110);
        HPEN p = CreatePen(style, 5, RGB(255, 255, 0));
        HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 6, 6, 60, 50);
        Ellipse(dc, 70, 6, 130, 50);
        RoundRect(dc, 140, 6, 195, 50, 20, 14);
        // Both rays point almost level, from the right side to the left, so the arc is the upper
        // half.
        Arc(dc, 6, 58, 60, 105, 60, 80, 6, 80);
        POINT tri[3] = {{80, 60}, {130, 100}, {72, 100}};
        Polygon(dc, tri, 3);
        SelectObject(dc, op), SelectObject(dc, ob);
        DeleteObject(p);
    }
}

// Lines, styled pens, rectangles, hatch brushes and pixels: drawn exactly alike.
inline void Exact(Sink &s) {
    {
        HDC dc = s.Begin("pen styles", 120, 70);
        // The style constants are consecutive from 0 to 4, so the value also serves as the row:
        // style 4 runs from y = 52 to 58.
        for (int style = PS_SOLID; style <= PS_DASHDOTDOT; ++style) {
            HPEN p = CreatePen(style, 1, RGB(255, 255, 0));
            HGDIOBJ op = SelectObject(dc, p);
            MoveToEx(dc, 2, 4 + 12 * style, nullptr);
            LineTo(dc, 115, 10 + 12 * style);
            SelectObject(dc, op);
            DeleteObject(p);
        }
    }
    {
        HDC dc = s.Begin("lines", 64, 64);
        HPEN p = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ op = SelectObject(dc, p);
        for (int i = 0; i < 16; ++i) {
            MoveToEx(dc, 32, 32, nullptr);
            // Ends fall up to 15 pixels across and 14 down from the centre. For i = 3 the line
            // ends at (35, 29).
            LineTo(dc, 32 + (i * 37) % 31 - 15, 32 + (i * 23) % 29 - 14);
        }
        SelectObject(dc, op);
        DeleteObject(p);
    }
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        HDC dc = s.Begin(Key("hatch", hatch), 24, 24);
        HBRUSH b = CreateHatchBrush(hatch, RGB(255, 255, 255));
        // In the default opaque mode the gaps between hatch lines take this colour.
        SetBkColor(dc, RGB(0, 0, 255));
        // Brush patterns are aligned to the surface, not to the filled rectangle. Starting at (1,
        // 2) would reveal a pattern that began at the rectangle's corner.
        RECT r = {1, 2, 23, 21};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    {
        HDC dc = s.Begin("pixels and frames", 40, 40);
        // Each component stays within a byte: the last pixel, i = 39, lies at (39, 33) with red
        // 234 and green 21.
        for (int i = 0; i < 40; i += 3) SetPixel(dc, i, (i * 7) % 40, RGB(i * 6, 255 - i * 6, 128));
        HBRUSH b = CreateSolidBrush(RGB(200, 100, 50));
        RECT r = {5, 5, 35, 30};
        FrameRect(dc, &r, b);
        DeleteObject(b);
    }
}

// All 256 ternary raster operations over one source, destination and brush.
inline void RasterOps(Sink &s) {
    HDC dc = s.Begin("raster operations", 16 * 12, 16 * 12);
    HDC src = CreateCompatibleDC(dc);
    // The bitmap must be made from dc, not src: a fresh memory context holds a monochrome bitmap,
    // and one compatible with it would lose the colours.
    HBITMAP bits = CreateCompatibleBitmap(dc, 12, 12);
    HGDIOBJ old = SelectObject(src, bits);
    // The factors keep components in range, since x * 21 reaches 231 and (x ^ y) * 17 reaches 255.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) SetPixel(src, x, y, RGB(x * 21, y * 21, (x ^ y) * 17));
    HBRUSH brush = CreateSolidBrush(RGB(0x5A, 0xC3, 0x0F));
    HGDIOBJ ob = SelectObject(dc, brush);
    for (int rop = 0; rop < 256; ++rop) {
        // Operation 0xCC is 204, so its tile stands in column 12 and row 12, at (144, 144).
        int x = (rop % 16) * 12, y = (rop / 16) * 12;
        // The destination takes part in the operation, so its pattern is painted into each tile
        // before the blit. The colour changes after every two diagonals: i + j of 0 and 1 take the
        // second colour, 2 and 3 the first.
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 12; ++i) SetPixel(dc, x + i, y + j, ((i + j) & 2) ? RGB(0xF0, 0x33, 0x99) : RGB(0x0F, 0xCC, 0x66));
        // The operation's index sits in bits 16 to 23; SRCCOPY, 0x00CC0020, has index 0xCC there.
        DWORD code = (DWORD(rop) << 16) | 0x0000;  // the low word does not choose the operation
        BitBlt(dc, x, y, 12, 12, src, 0, 0, code);
    }
    SelectObject(dc, ob);
    DeleteObject(brush);
    SelectObject(src, old);
    DeleteObject(bits);
    DeleteDC(src);
}

// Device-independent bitmaps of 1, 4 and 8 bits, with full and short colour tables.
inline void Dibs(Sink &s) {
    for (int bits = 1; bits <= 8; bits *= 2) {
        // Doubling passes through 2, which is not a depth tested here.
        if (bits == 2) continue;
        for (int used = 0; used <= 1; ++used) {
            HDC dc = s.Begin(Key("dib bits", bits, used ? " short table" : " full table"), 16, 16);
            // The colour table must follow the header directly, and BITMAPINFO itself declares
            // just one entry. This layout has room for the 256 of an 8-bit bitmap.
            struct {
                BITMAPINFOHEADER h;
                RGBQUAD colours[256];
            } info;
            std::memset(&info, 0, sizeof info);
            info.h.biSize = sizeof(BITMAPINFOHEADER);
            info.h.biWidth = 16;
            // A positive height means the rows are stored bottom up, so y = 0 below fills the
            // lowest row of the picture.
            info.h.biHeight = 16;
            info.h.biPlanes = 1;
            info.h.biBitCount = WORD(bits);
            info.h.biCompression = BI_RGB;
            // Zero means the full table of 2 to the power of bits. All n entries are filled below
            // in both cases, and the pixel indices are the same too, so only this field differs.
            info.h.biClrUsed = used ? 2 : 0;
            int n = 1 << bits;
            for (int i = 0; i < n; ++i) {
                info.colours[i].rgbRed = BYTE(255 - i * 255 / n);
                // The cast wraps modulo 256: entry 15 gives 1455, stored as 175.
                info.colours[i].rgbGreen = BYTE(i * 97);
                info.colours[i].rgbBlue = BYTE(i * 255 / n);
            }
            unsigned char rows[16 * 4];
            // Rows are padded to 32 bits: 16 pixels take 4 bytes at 1 bit, 8 at 4 bits and 16 at 8
            // bits. The last fills the 256 bytes of data exactly.
            int stride = (16 * bits + 31) / 32 * 4;
            unsigned char data[16 * 16];
            for (int y = 0; y < 16; ++y) {
                // Pixels are merged with OR, so bits from the previous row have to be cleared
                // first.
                std::memset(rows, 0, sizeof rows);
                for (int x = 0; x < 16; ++x) {
                    int index = (x + y * 3) % n;
                    int bit = x * bits;
                    // The leftmost pixel takes the highest bits. At 4 bits, x = 2 goes into the
                    // upper half of byte 1 with a shift of 4, and x = 3 into the lower half with a
                    // shift of 0.
                    rows[bit / 8] |= BYTE(index << (8 - bits - bit % 8));
                }
                std::memcpy(data + y * stride, rows, stride);
            }
            HBITMAP b = CreateCompatibleBitmap(dc, 16, 16);
            // SetDIBits requires that the bitmap is not selected into a device context, so it is
            // selected into src only after this call.
            SetDIBits(dc, b, 0, 16, data, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, b);
            BitBlt(dc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
            DeleteObject(b);
        }
    }
}

inline void Page(Sink &s) {
    FontMetrics(s);
    DialogFont(s);
    TextCells(s);
    TinyEllipses(s);
    Shapes(s);
    WidePens(s);
    Exact(s);
    RasterOps(s);
    Dibs(s);
    // No further Begin follows the last bitmap cell, so without this call it would not be taken.
    s.Flush();
}

}  // namespace reference
