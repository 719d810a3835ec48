// The drawing layer's test page: every call on one screen, written to
// the build folder's test-artifacts/test-page.png (and test-page-8bit.png through the palette display) for a
// reviewer to look at.
#include <cstring>
#include <set>
#include <vector>

#include "platform/gdi/gdi_fixture.h"
#include "platform/png_writer.h"
#include "platform/screen.h"

namespace vexa::testing {
namespace {

// Leaves transparent mode and white text set on the DC, so a panel that wants other settings has
// to make them after its label. The font is whichever one the DC has selected.
void Label(HDC dc, int x, int y, const char *text) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, x, y, text, int(std::strlen(text)));
}

// Fills a buffer with blue rising downwards, green rising to the right and red falling to the
// right, then turns it into a bitmap that the caller must delete. The division is by the full
// size, so the end value is not reached: at w = 40 the last column has green 255 * 39 / 40 = 248
// and red 7.
HBITMAP GradientBitmap(HDC like, int w, int h) {
    std::vector<BYTE> bits(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel keep each row on a DWORD boundary, so the offset needs no row
            // padding. The bytes are blue, green, red and one unused.
            BYTE *p = &bits[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = BYTE(255 * y / h), p[1] = BYTE(255 * x / w), p[2] = BYTE(255 - 255 * x / w), p[3] = 0;
        }
    BITMAPINFO bi{};
    // The negative height makes the rows run from the top, so y = 0 in the loop is the top row of
    // the picture.
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // CBM_INIT fills the bitmap from the buffer during the call, which lets the vector die on
    // return.
    return CreateDIBitmap(like, &bi.bmiHeader, CBM_INIT, bits.data(), &bi, DIB_RGB_COLORS);
}

// Draws nine cells in a 3 by 3 grid, each with the same source and destination but another
// operation. The memory DC is borrowed: its former bitmap goes back in before the return, so the
// next panel finds it as it was.
void RopPanel(HDC dc, HDC mem, int x0, int y0) {
    Label(dc, x0, y0, "BitBlt raster operations");
    HBITMAP grad = GradientBitmap(dc, 40, 30);
    HGDIOBJ old = SelectObject(mem, grad);
    const struct {
        const char *name;
        DWORD rop;
    } rops[] = {{"SRCCOPY", SRCCOPY},     {"SRCAND", SRCAND},       {"SRCPAINT", SRCPAINT},
                {"SRCINVERT", SRCINVERT}, {"NOTSRCCOPY", NOTSRCCOPY}, {"DSTINVERT", DSTINVERT},
                {"BLACKNESS", BLACKNESS}, {"WHITENESS", WHITENESS}, {"PATCOPY", PATCOPY}};
    // Of the nine operations PATCOPY alone takes the selected brush; it ignores the source
    // picture, so its cell shows these stripes.
    HBRUSH stripes = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 255, 0));
    for (int i = 0; i < 9; ++i) {
        // Index 5 is column 2 of row 1, so its cell starts at x0 + 140, y0 + 66. The 48 pixel step
        // holds the 30 pixel picture and the name under it.
        int x = x0 + (i % 3) * 70, y = y0 + 18 + (i / 3) * 48;
        // The destination: grey with a dark cross, so that each operation shows.
        RECT r{x, y, x + 40, y + 30};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        // Over black, SRCAND stays black while SRCPAINT gives the source unchanged, so this bar
        // tells the two apart.
        RECT bar{x, y + 12, x + 40, y + 18};
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HGDIOBJ ob = SelectObject(dc, stripes);
        BitBlt(dc, x, y, 40, 30, mem, 0, 0, rops[i].rop);
        // The old brush returns on each pass, so the stripes are no longer selected when they are
        // deleted after the loop.
        SelectObject(dc, ob);
        HFONT small = CreateFontA(-10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        HGDIOBJ of = SelectObject(dc, small);
        Label(dc, x, y + 31, rops[i].name);
        // A font must not be deleted while a DC still has it selected, hence the old one goes back
        // first.
        SelectObject(dc, of);
        DeleteObject(small);
    }
    DeleteObject(stripes);
    SelectObject(mem, old);
    DeleteObject(grad);
}

// Shows the two conversions between mono and colour bitmaps, then uses them to draw a picture
// through a mask. The text and background colours of the DCs steer the conversions, so the order
// of the colour calls and blits matters.
void MonoPanel(HDC dc, HDC mem, int x0, int y0) {
    Label(dc, x0, y0, "Mono <-> colour, masks");
    // A checker mask drawn in two colour schemes, then the masked picture over a stripe.
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mem, mask);
    // Cells of 8 pixels whose column and row add up to an odd number are set: (8, 0) gives 1 and
    // turns white, (8, 8) gives 2 and is left alone.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x / 8) + (y / 8)) % 2) SetPixel(mem, x, y, RGB(255, 255, 255));
    // A mono source takes the destination's text colour for its 0 bits and the background colour
    // for its 1 bits, so the white cells arrive blue here.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    BitBlt(dc, x0, y0 + 18, 32, 32, mem, 0, 0, SRCCOPY);
    // Black on white gives a plain copy. The masking below needs these colours too: with others,
    // the SRCAND of the mono mask would tint the screen instead of keeping or clearing it.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, x0 + 40, y0 + 18, 32, 32, mem, 0, 0, SRCCOPY);
    RECT stripe{x0 + 80, y0 + 26, x0 + 120, y0 + 42};
    // A system colour index plus one stands in for a brush handle in FillRect, and there is no
    // brush to delete afterwards.
    FillRect(dc, &stripe, static_cast<HBRUSH>(COLOR_ACTIVECAPTION + 1));
    HDC pic = CreateCompatibleDC(dc);
    HBITMAP grad = GradientBitmap(dc, 32, 32);
    HGDIOBJ op = SelectObject(pic, grad);
    HBITMAP inverse = CreateBitmap(32, 32, 1, 1, nullptr);
    HDC inv = CreateCompatibleDC(0);
    HGDIOBJ oi = SelectObject(inv, inverse);
    // The inverse is black where the mask is white. It will clear on the screen just those pixels
    // that the picture is to fill.
    BitBlt(inv, 0, 0, 32, 32, mem, 0, 0, NOTSRCCOPY);
    // The new DC still has black text on a white background, so the mask clears the picture where
    // it is black and keeps it where it is white.
    BitBlt(pic, 0, 0, 32, 32, mem, 0, 0, SRCAND);
    // First the holes are cut, then the picture is ORed in. The picture is black outside the
    // holes, so the stripe survives there; without the cut, stripe and picture colours would mix.
    BitBlt(dc, x0 + 84, y0 + 18, 32, 32, inv, 0, 0, SRCAND);
    BitBlt(dc, x0 + 84, y0 + 18, 32, 32, pic, 0, 0, SRCPAINT);
    // Colour to mono: the gradient's pixels equal to the background colour become white.
    SetBkColor(pic, RGB(0, 0, 0));
    // The background colour of the source DC decides: the cells that the mask cleared are black,
    // match it and come out white.
    BitBlt(inv, 0, 0, 32, 32, pic, 0, 0, SRCCOPY);
    BitBlt(dc, x0 + 130, y0 + 18, 32, 32, inv, 0, 0, SRCCOPY);
    // Bitmaps leave their DCs before either is deleted. The mask stays in the borrowed DC until
    // the last blit that reads it is done.
    SelectObject(inv, oi);
    DeleteDC(inv);
    DeleteObject(inverse);
    SelectObject(pic, op);
    DeleteDC(pic);
    DeleteObject(grad);
    SelectObject(mem, old);
    DeleteObject(mask);
    // Overlapping screen-to-screen copy: the stripe moved down and right over itself.
    BitBlt(dc, x0 + 84, y0 + 52, 60, 20, dc, x0 + 80, y0 + 46, SRCCOPY);
}

// Builds a packed DIB at each bit depth, converts it to a bitmap that fits the DC and blits it,
// then draws a colour ramp below.
void DibPanel(HDC dc, int x0, int y0) {
    Label(dc, x0, y0, "DIBs 1/4/8/24/32 bits, palette");
    int x = x0;
    for (int bits : {1, 4, 8, 24, 32}) {
        const int w = 30, h = 30;
        // Rows are padded to a multiple of four bytes. For 30 pixels that gives 4 bytes at 1 bit,
        // 16 at 4 bits, 32 at 8 bits, 92 at 24 bits and 120 at 32 bits.
        std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
        // The table has 2, 16 or 256 entries. At 24 and 32 bits it has none, so the loop that
        // divides by colours - 1 does not run.
        int colours = bits <= 8 ? 1 << bits : 0;
        // Header and colour table have to lie in one block, the table straight after the header's
        // 40 bytes.
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 4 * colours);
        auto *bi = reinterpret_cast<BITMAPINFO *>(info.data());
        // The positive height makes the rows run from the bottom: row 0 of the buffer is the
        // lowest line of the picture.
        bi->bmiHeader = BITMAPINFOHEADER{40, w, h, 1, WORD(bits), BI_RGB, DWORD(stride * h), 0, 0, DWORD(colours), 0};
        for (int i = 0; i < colours; ++i) {
            RGBQUAD &q = reinterpret_cast<RGBQUAD *>(info.data() + 40)[i];
            // Blue rises and red falls along the table, while green jumps by 97 and wraps at 256.
            // Entry 15 of 16 is blue 255, green 1455 & 255 = 175, red 0.
            q = RGBQUAD{BYTE(i * 255 / (colours - 1)), BYTE((i * 97) & 255), BYTE(255 - i * 255 / (colours - 1)), 0};
        }
        // The buffer has to start at zero because the 1-bit and 4-bit cases OR their pixels into
        // shared bytes.
        std::vector<BYTE> px(stride * h, 0);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                BYTE *row = &px[stride * yy];
                // h - 1 - yy counts from the top again, so v is 0 in the top left corner and 58 *
                // 255 / 58 = 255 in the bottom right one.
                int v = (xx + (h - 1 - yy)) * 255 / (w + h - 2);
                switch (bits) {
                // The leftmost pixel is the highest bit of its byte: pixel 9 is bit 0x40 of byte
                // 1.
                case 1: if (((xx / 5) + (yy / 5)) % 2) row[xx / 8] |= BYTE(0x80 >> (xx % 8)); break;
                // The even pixel has the high half of the byte. A v of 0xB7 is stored as 0xB0 at
                // an even place and as 0x0B at an odd one.
                case 4: row[xx / 2] |= BYTE((xx & 1) ? (v >> 4) : (v & 0xF0)); break;
                case 8: row[xx] = BYTE(v); break;
                case 24: row[3 * xx] = BYTE(v), row[3 * xx + 1] = BYTE(255 - v), row[3 * xx + 2] = BYTE(yy * 8); break;
                case 32: row[4 * xx] = BYTE(yy * 8), row[4 * xx + 1] = BYTE(v), row[4 * xx + 2] = BYTE(255 - v); break;
                }
            }
        HBITMAP b = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, px.data(), bi, DIB_RGB_COLORS);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b);
        BitBlt(dc, x, y0 + 18, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(b);
        x += 36;
    }
    // A grey ramp through GetNearestColor: smooth on true colour, stepped on a palette display.
    HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    SelectPalette(dc, pal, FALSE);
    for (int i = 0; i < 180; ++i) {
        // Dividing by 179, the last index, makes both ends exact: column 0 asks for RGB(0, 0, 255)
        // and column 179 for RGB(255, 128, 0).
        COLORREF c = GetNearestColor(dc, RGB(i * 255 / 179, i * 128 / 179, 255 - i * 255 / 179));
        HBRUSH b = CreateSolidBrush(c);
        RECT r{x0 + i, y0 + 54, x0 + i + 1, y0 + 66};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
}

// Selects its pens and brushes without keeping the old ones. Stock objects take their place at the
// end, so that none of the six is selected when it is deleted.
void ShapePanel(HDC dc, int x0, int y0) {
    Label(dc, x0, y0, "Shapes");
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN frame = CreatePen(PS_INSIDEFRAME, 4, RGB(255, 200, 0));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 255, 255));
    HPEN dash = CreatePen(PS_DOT, 1, RGB(255, 128, 128));
    HBRUSH red = CreateSolidBrush(RGB(190, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 160, 255));
    int y = y0 + 18;
    SelectObject(dc, white);
    SelectObject(dc, red);
    Rectangle(dc, x0, y, x0 + 40, y + 30);
    Ellipse(dc, x0 + 46, y, x0 + 86, y + 30);
    RoundRect(dc, x0 + 92, y, x0 + 132, y + 30, 14, 10);
    // The corners come in the order top, bottom right, left, right, bottom left, so the sides
    // cross. Under the default ALTERNATE fill mode the middle of the star stays empty.
    POINT star[5] = {{x0 + 158, y}, {x0 + 170, y + 30}, {x0 + 140, y + 11}, {x0 + 176, y + 11}, {x0 + 146, y + 30}};
    Polygon(dc, star, 5);
    SelectObject(dc, frame);
    SelectObject(dc, hatch);
    // In OPAQUE mode the gaps between hatch lines are filled with the background colour, here the
    // same dark blue as the page.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 60));
    Rectangle(dc, x0, y + 36, x0 + 40, y + 66);
    // The last two points give directions from the centre. The wedge runs counterclockwise from
    // the upper right to straight left, an eighth and a quarter of a turn.
    Pie(dc, x0 + 46, y + 36, x0 + 86, y + 76, x0 + 86, y + 36, x0 + 46, y + 56);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, x0 + 92, y + 36, x0 + 132, y + 66);
    SelectObject(dc, wide);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Start is right of the centre and end is left of it; counterclockwise between them is the
    // upper half.
    Arc(dc, x0 + 140, y + 36, x0 + 180, y + 76, x0 + 180, y + 56, x0 + 140, y + 56);
    // Two curves need 1 + 2 * 3 points. The controls on both sides of (x0 + 60, y + 100) lie in
    // line with it, so the curves join without a corner.
    POINT bez[7] = {{x0, y + 100}, {x0 + 20, y + 70}, {x0 + 40, y + 130}, {x0 + 60, y + 100},
                    {x0 + 80, y + 70}, {x0 + 100, y + 130}, {x0 + 120, y + 90}};
    PolyBezier(dc, bez, 7);
    SelectObject(dc, dash);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 6; ++i) {
        MoveToEx(dc, x0 + 130, y + 84 + i * 6, nullptr);
        LineTo(dc, x0 + 180, y + 84 + i * 9);
    }
    SelectObject(dc, white);
    SetPixel(dc, x0 + 185, y, RGB(255, 0, 255));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (HGDIOBJ o : {HGDIOBJ(white), HGDIOBJ(frame), HGDIOBJ(wide), HGDIOBJ(dash), HGDIOBJ(red), HGDIOBJ(hatch)}) DeleteObject(o);
}

// Prints one line per font, then exercises the current position, wrapped, measured and centred
// text, and a rotated font.
void TextPanel(HDC dc, int x0, int y0) {
    Label(dc, x0, y0, "Text");
    SetTextColor(dc, RGB(255, 255, 160));
    const struct {
        int height, weight, italic, underline;
        const char *face;
    } fonts[] = {{16, 400, 0, 0, "Arial"}, {-18, 700, 0, 0, "Times New Roman"}, {14, 400, 0, 0, "Courier New"},
                 {-13, 400, 1, 1, "MS Sans Serif"}};
    int y = y0 + 18;
    for (auto &f : fonts) {
        HFONT font = CreateFontA(f.height, 0, 0, 0, f.weight, f.italic, f.underline, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face);
        HGDIOBJ old = SelectObject(dc, font);
        char line[80];
        // The escapes are single bytes of code page 1252: an accented e, the euro sign and an en
        // dash.
        std::snprintf(line, sizeof line, "%s %d: caf\xe9 \x80 5 \x96 gyp", f.face, f.height);
        TextOutA(dc, x0, y, line, int(std::strlen(line)));
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        // Cell height plus external leading is the distance to the next line, so fonts of
        // different sizes do not overlap.
        y += tm.tmHeight + tm.tmExternalLeading;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HFONT font = CreateFontA(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    // From here TextOutA ignores its coordinates, starts at the current position and moves it on.
    // The three pieces therefore join up, each on its own background.
    SetTextAlign(dc, TA_UPDATECP);
    MoveToEx(dc, x0, y, nullptr);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 90, 0));
    TextOutA(dc, 0, 0, "UpdateCP: ", 10);
    SetBkColor(dc, RGB(90, 0, 0));
    TextOutA(dc, 0, 0, "one ", 4);
    SetBkColor(dc, RGB(0, 0, 140));
    TextOutA(dc, 0, 0, "two three", 9);
    // Must be undone before the calls below, which place their text by rectangle or coordinates.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, TRANSPARENT);
    RECT box{x0, y + 20, x0 + 140, y + 90};
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const char *para = "DrawTextA with DT_WORDBREAK and DT_CENTER wraps between words.";
    // DT_CALCRECT changes the rectangle it is given and draws nothing, so it works on a copy and
    // the box stays whole for the real call.
    RECT calc = box;
    int h = DrawTextA(dc, para, -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    DrawTextA(dc, para, -1, &box, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    char info[40];
    std::snprintf(info, sizeof info, "DT_CALCRECT height %d", h);
    RECT below{x0, y + 92, x0 + 230, y + 108};
    DrawTextA(dc, info, -1, &below, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
    RECT vc{x0 + 150, y + 20, x0 + 230, y + 90};
    FrameRect(dc, &vc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Without DT_NOPREFIX the doubled ampersand is drawn as a single one. DT_VCENTER needs
    // DT_SINGLELINE to take effect.
    DrawTextA(dc, "V&&centre", -1, &vc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    // Escapement counts tenths of a degree: 900 is a quarter turn, and the text climbs from its
    // starting point.
    HFONT up = CreateFontA(-14, 0, 900, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    old = SelectObject(dc, up);
    TextOutA(dc, x0 + 240, y + 100, "escapement 900", 14);
    SelectObject(dc, old);
    DeleteObject(up);
}

void ChromePanel(HDC dc, int x0, int y0) {
    Label(dc, x0, y0, "DrawEdge, system colours, icons");
    const UINT edges[] = {EDGE_RAISED, EDGE_SUNKEN, EDGE_ETCHED, EDGE_BUMP, BDR_RAISEDINNER, BDR_SUNKENOUTER};
    for (int i = 0; i < 6; ++i) {
        RECT r{x0 + i * 38, y0 + 18, x0 + i * 38 + 34, y0 + 42};
        DrawEdge(dc, &r, edges[i], BF_RECT | BF_MIDDLE);
    }
    // The loop includes COLOR_INFOBK, and the brush is again the index plus one, since 0 would be
    // no brush.
    for (int i = 0; i <= COLOR_INFOBK; ++i) {
        RECT r{x0 + i * 9, y0 + 46, x0 + i * 9 + 8, y0 + 54};
        FillRect(dc, &r, static_cast<HBRUSH>(i + 1));
    }
    for (int i = 0; i < 6; ++i) DrawIcon(dc, x0 + i * 38, y0 + 58, LoadIconA(0, MAKEINTRESOURCEA(32512 + i)));
}

// Clears the screen and lays out the panels. One memory DC serves the first two in turn, which
// works because each puts the former bitmap back.
void DrawTestPage() {
    HDC dc = GetDC(0);
    RECT all{0, 0, 640, 480};
    HBRUSH back = CreateSolidBrush(RGB(0, 0, 60));
    FillRect(dc, &all, back);
    DeleteObject(back);
    HDC mem = CreateCompatibleDC(dc);
    RopPanel(dc, mem, 8, 6);
    MonoPanel(dc, mem, 230, 6);
    DibPanel(dc, 230, 86);
    ShapePanel(dc, 8, 160);
    TextPanel(dc, 220, 176);
    ChromePanel(dc, 8, 392);
    DeleteDC(mem);
    ReleaseDC(0, dc);
}

class TestPage : public GdiTest {};

// Draws the same page at both depths and saves each picture before judging it, so a failed colour
// check still leaves a file to look at.
TEST_F(TestPage, WritesThePages) {
    for (int bits : {32, 8}) {
        StartPlatform(640, 480, bits);
        DrawTestPage();
        platform::Screen &screen = platform::TheScreen();
        std::string error, name = bits == 8 ? "test-page-8bit.png" : "test-page.png";
        ASSERT_TRUE(platform::WritePng(ArtifactPath(name), screen.Pixels(), 640, 480, &error)) << error;
        std::set<std::uint32_t> colours(screen.Pixels(), screen.Pixels() + 640 * 480);
        if (bits == 8) {
            EXPECT_LE(colours.size(), 256u) << "a palette display shows at most 256 colours";
        } else {
            // A lower bound catches a page whose gradients are missing or coarse. The golden
            // picture is compared at 32 bits alone.
            EXPECT_GT(colours.size(), 1000u);
            EXPECT_TRUE(MatchesGolden("test-page", std::vector<std::uint32_t>(screen.Pixels(), screen.Pixels() + 640 * 480),
                                      640, 480, 16, 400));
        }
    }
}

}  // namespace
}  // namespace vexa::testing
