// Device contexts: window DCs on the screen, memory DCs and their default bitmap, selection,
// saved states, origins, clipping, object lifetimes and device capabilities.
#include <algorithm>

#include "platform/gdi/gdi_fixture.h"
#include "platform/screen.h"

namespace vexa::testing {
namespace {

// Draws through device contexts and checks the outcome in two ways: by GetPixel, which goes
// through the DC's own origin and clip, and by reading the screen's pixel array, which bypasses
// both. Window tests place popups and children at known screen positions so that clip edges can be
// computed by hand. The fixture derived from this one further down compares whole screens instead:
// one drawn through a DC held across a change, one through a DC fetched after it. Objects selected
// into a DC are generally swapped back out before they are deleted.
class DeviceContexts : public GdiTest {
protected:
    HWND Window(int x, int y, int w, int h, HWND parent = 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GdiTestWindow";
        // Runs on each call; the result is ignored because a class registered earlier under this
        // name serves as well.
        RegisterClassA(&wc);
        // The style also decides what x and y mean: a child counts from its parent's client area,
        // a popup from the screen.
        DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
        return CreateWindowExA(0, "GdiTestWindow", "", style, x, y, w, h, parent, 0, 0, nullptr);
    }
    // Rows lie one after another without padding. Screen pixels hold red in the high byte and
    // COLORREF holds it in the low one, so compare only greys directly with RGB values.
    static std::uint32_t Screen(int x, int y) { return platform::TheScreen().Pixels()[y * platform::TheScreen().Width() + x]; }
};

TEST_F(DeviceContexts, AWindowDcDrawsOnTheScreenClippedToTheClientArea) {
    HWND w = Window(10, 20, 30, 40);
    ASSERT_NE(w, 0u);
    HDC dc = GetDC(w);
    ASSERT_NE(dc, 0u);
    // Far larger than the window on all sides, so the edges of the white area come from clipping
    // alone: columns 10 to 39 and rows 20 to 59.
    RECT all{-100, -100, 1000, 1000};
    EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(Screen(10, 20), 0xFFFFFFu);
    EXPECT_EQ(Screen(39, 59), 0xFFFFFFu);
    EXPECT_EQ(Screen(9, 20), 0u);
    EXPECT_EQ(Screen(40, 59), 0u);
    EXPECT_EQ(Screen(39, 60), 0u);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "client coordinates";
    // Column 30 is one past the last client column, so there is no pixel to read.
    EXPECT_EQ(GetPixel(dc, 30, 0), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(GetDC(0x2ABCDEF), 0u) << "not a window";
}

TEST_F(DeviceContexts, ChildrenAreNotCutOutOfTheirParentsDc) {
    HWND parent = Window(0, 0, 50, 50);
    HWND child = Window(10, 10, 10, 10, parent);
    ASSERT_NE(child, 0u);
    HDC dc = GetDC(parent);
    RECT r{0, 0, 50, 50};
    // The parent lacks WS_CLIPCHILDREN, so the fill runs over the child, which covers 10 to 19
    // both ways.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(parent, dc);
    EXPECT_EQ(Screen(15, 15), 0xFFFFFFu);
}

TEST_F(DeviceContexts, TheClipBoxIsWhatDrawingReaches) {
    // A window reaching past the screen's right edge, with the origin moved: the box stops at
    // the edge, in logical coordinates.
    HWND w = Window(600, 100, 100, 50);
    HDC dc = GetDC(w);
    // The screen ends at 640, so 40 of the window's 100 columns show. With the origin at -5 they
    // run from -5 up to 35, and the 50 rows from -7 up to 43.
    SetWindowOrgEx(dc, -5, -7, nullptr);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, -5);
    EXPECT_EQ(box.top, -7);
    EXPECT_EQ(box.right, 35);
    EXPECT_EQ(box.bottom, 43);
    // A window above covering the left of it leaves the part right of that window.
    HWND above = Window(590, 90, 20, 100);
    // The upper window covers screen columns 590 to 609, hiding the first ten of this one, so left
    // goes from -5 to 5. It is taller at both ends, so what remains is still a single rectangle.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 35);
    // Drawing stops at the same place.
    RECT all{-100, -100, 1000, 1000};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(Screen(609, 120), 0u);
    EXPECT_EQ(Screen(610, 120), 0xFFFFFFu);
    // Covered whole: nothing.
    SetWindowPos(above, 0, 590, 90, 60, 100, SWP_NOZORDER);
    // The cover now reaches column 650, past the screen's edge, and leaves nothing visible.
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    DestroyWindow(above);
    ReleaseDC(w, dc);
}

TEST_F(DeviceContexts, FillRectTakesSystemColourIndicesPlusOne) {
    HDC dc = ColourDc(2, 2);
    RECT r{0, 0, 2, 2};
    // A small handle value is read as a system colour index plus one; the plus one keeps index 0
    // apart from a null brush.
    EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(FillRect(dc, &r, static_cast<HBRUSH>(0x3FFFFFF)));
}

TEST_F(DeviceContexts, ANewMemoryDcHoldsAOneByOneMonochromeBitmap) {
    HDC mem = CreateCompatibleDC(0);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(GetCurrentObject(mem, OBJ_BITMAP), sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP mono = CreateCompatibleBitmap(mem, 16, 4);
    GetObjectA(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1) << "compatible with the default bitmap: monochrome";
    // Sixteen one-bit pixels fill exactly two bytes, and bitmap rows are padded to 16 bits.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    HDC screen = GetDC(0);
    HBITMAP colour = CreateCompatibleBitmap(screen, 16, 4);
    GetObjectA(colour, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Compatibility follows the bitmap currently selected, so the same DC that gave a monochrome
    // bitmap above gives a colour one after this.
    HGDIOBJ first = SelectObject(mem, colour);
    HBITMAP colour2 = CreateCompatibleBitmap(mem, 2, 2);
    GetObjectA(colour2, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32) << "compatible with a memory DC holding colour";
    EXPECT_EQ(SelectObject(mem, first), colour) << "SelectObject gives back the previous object";
    for (HGDIOBJ o : {mono, colour, colour2}) EXPECT_TRUE(DeleteObject(o));
    ReleaseDC(0, screen);
    DeleteDC(mem);
}

TEST_F(DeviceContexts, ABitmapIsInOneDcAtATime) {
    HBITMAP b;
    HDC first = ColourDc(4, 4, 0, &b);
    HDC second = CreateCompatibleDC(first);
    // The refusal must also leave the first DC alone, which the last line of the test checks.
    EXPECT_EQ(SelectObject(second, b), 0u);
    DeleteDC(second);
    HDC screen = GetDC(0);
    EXPECT_EQ(SelectObject(screen, b), 0u) << "bitmaps go only into memory DCs";
    ReleaseDC(0, screen);
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), b);
}

TEST_F(DeviceContexts, DeletingASelectedObjectWaitsForItsRelease) {
    HDC dc = ColourDc(2, 2);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // Reports success at once, though the brush goes on painting until the old one is selected
    // back.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), DWORD(OBJ_BRUSH)) << "still selected: alive";
    // PATCOPY paints with the selected brush, so a red pixel shows that its colour survived the
    // delete.
    EXPECT_TRUE(PatBlt(dc, 0, 0, 2, 2, PATCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    SelectObject(dc, old);
    EXPECT_EQ(GetObjectType(red), 0u) << "gone once deselected";
    EXPECT_FALSE(DeleteObject(red)) << "a stale handle";
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
}

TEST_F(DeviceContexts, SaveAndRestoreState) {
    HDC dc = ColourDc(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    SetTextColor(dc, RGB(1, 1, 1));
    // SaveDC returns the depth of the saved stack, which RestoreDC accepts later as an absolute
    // level.
    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SelectObject(dc, pen);
    SetTextColor(dc, RGB(2, 2, 2));
    SetWindowOrgEx(dc, 5, 5, nullptr);
    // With the origin at 5, 5 this is the single device pixel 0, 0, a clip that the restore to
    // level 1 has to undo.
    IntersectClipRect(dc, 5, 5, 6, 6);
    EXPECT_EQ(SaveDC(dc), 2);
    // A negative level counts back from the newest save, so this returns to level 2, taken after
    // the colour became 2, 2, 2.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(2, 2, 2));
    EXPECT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    RECT clip;
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    // The bitmap is 4 wide. A leftover origin of 5 would give 9 here, and a leftover clip would
    // give less than the full width.
    EXPECT_EQ(clip.right, 4);
    EXPECT_FALSE(RestoreDC(dc, 1)) << "nothing saved any more";
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(DeviceContexts, WindowOriginAndClipRegions) {
    HDC dc = ColourDc(6, 6);
    POINT old;
    // Logical 2, 1 now maps to device 0, 0, which is why the pixel set below is found at 0, 0
    // after the origin goes back.
    SetWindowOrgEx(dc, 2, 1, &old);
    EXPECT_EQ(old.x, 0);
    SetPixel(dc, 2, 1, RGB(255, 0, 0));  // device 0, 0
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    HRGN rgn = CreateRectRgn(3, 3, 1, 1);  // corners in any order
    // The DC takes a copy of the region, so the handle can be deleted before the fill. Sorted
    // corners give 1 up to 3, which is pixels 1 and 2 both ways.
    EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
    DeleteObject(rgn);
    RECT all{0, 0, 6, 6};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A null region removes the clip, so that the picture below can read the pixels outside it
    // too.
    EXPECT_EQ(SelectClipRgn(dc, 0), SIMPLEREGION);
    EXPECT_EQ(Picture(dc, 0, 0, 4, 4), "R...\n.WW.\n.WW.\n....\n");
    EXPECT_EQ(IntersectClipRect(dc, 4, 4, 2, 2), SIMPLEREGION) << "corners in any order";
    // Clips only shrink: the square from 2 to 4 left by the call before shares no pixel with 0 to
    // 1.
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 1, 1), NULLREGION);
}

TEST_F(DeviceContexts, DeviceCapabilities) {
    HDC dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    ReleaseDC(0, dc);
    // Starts the platform again at another depth. The old DC is released first and a new one
    // fetched after, since the capabilities belong to the new display.
    StartPlatform(800, 600, 8);
    dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    // The 20 reserved entries are the static system colours in a 256-entry palette.
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    ReleaseDC(0, dc);
}

TEST_F(DeviceContexts, ObjectDescriptions) {
    LOGPEN lp{PS_INSIDEFRAME, {5, 0}, RGB(1, 2, 3)};
    HPEN pen = CreatePenIndirect(&lp);
    LOGPEN back{};
    // GetObjectA returns the number of bytes it wrote, so the full structure size means that every
    // field was filled.
    EXPECT_EQ(GetObjectA(pen, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lopnStyle, UINT(PS_INSIDEFRAME));
    EXPECT_EQ(back.lopnWidth.x, 5);
    LOGBRUSH lb{};
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(4, 5, 6));
    HBRUSH copy = CreateBrushIndirect(&lb);
    // Equal descriptions still make separate objects, each with its own handle to delete.
    EXPECT_NE(copy, brush);
    LOGFONTA lf{};
    // A negative height asks for character height rather than cell height, and 900 tenths of a
    // degree is a quarter turn.
    HFONT font = CreateFontA(-20, 0, 900, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(GetObjectA(0x3000FFF, sizeof lf, &lf), 0);
    for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(copy), HGDIOBJ(font)}) DeleteObject(o);
}

}  // namespace
}  // namespace vexa::testing

namespace vexa::testing {
namespace {

// A DC taken before a change draws where a DC taken after it does: what a DC keeps of its
// window's place, the windows above it and its own origin, clip and bitmap follows every change.
class KeptDeviceContexts : public DeviceContexts {
protected:
    // Fills the whole client area of `dc` white on a black screen and returns the screen.
    std::vector<std::uint32_t> Fill(HDC dc) {
        platform::Screen &s = platform::TheScreen();
        // Written straight into the pixel array, past any clip, so nothing from an earlier fill
        // can enter the comparison.
        std::fill(s.Pixels(), s.Pixels() + std::size_t(s.Width()) * s.Height(), 0u);
        RECT all{-1000, -1000, 1000, 1000};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // White shows only where the clip lies; the red pixel shows where the DC puts its origin.
        SetPixel(dc, 2, 2, RGB(255, 0, 0));
        return std::vector<std::uint32_t>(s.Pixels(), s.Pixels() + std::size_t(s.Width()) * s.Height());
    }
};

TEST_F(KeptDeviceContexts, FollowEveryChangeOfTheWindows) {
    struct Case {
        const char *name;
        void (*change)(HWND window, HWND other);
    } cases[] = {
        {"moved", [](HWND w, HWND) { MoveWindow(w, 40, 30, 60, 50, TRUE); }},
        {"resized", [](HWND w, HWND) { SetWindowPos(w, 0, 0, 0, 20, 10, SWP_NOMOVE | SWP_NOZORDER); }},
        {"framed", [](HWND w, HWND) { SetWindowLongA(w, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CAPTION); }},
        {"covered", [](HWND, HWND o) { ShowWindow(o, SW_SHOW); }},
        {"raised above the cover", [](HWND w, HWND o) {
             // The cover has to be visible before the raise, or the order of the windows would
             // make no difference to the drawing.
             ShowWindow(o, SW_SHOW);
             BringWindowToTop(w);
         }},
        {"cover destroyed", [](HWND, HWND o) {
             ShowWindow(o, SW_SHOW);
             DestroyWindow(o);
         }},
        {"parent moved", [](HWND w, HWND) { MoveWindow(GetParent(w), 100, 100, 200, 200, TRUE); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = Window(10, 10, 200, 150);
        // Only the parent case draws in a child. In the others the window is the top one itself,
        // and GetParent is not called.
        HWND window = std::string(c.name) == "parent moved" ? Window(5, 5, 50, 40, top) : top;
        // Created hidden, inside the area of the top window, so it covers nothing until a case
        // shows it.
        HWND other = CreateWindowExA(0, "GdiTestWindow", "", WS_POPUP, 30, 20, 40, 30, 0, 0, 0, nullptr);
        HDC kept = GetDC(window);
        // Without this draw the DC would first be used after the change, and a stale position
        // could not show up.
        Fill(kept);  // resolved before the change
        c.change(window, other);
        std::vector<std::uint32_t> drawn = Fill(kept);
        HDC fresh = GetDC(window);
        std::vector<std::uint32_t> expected = Fill(fresh);
        EXPECT_TRUE(drawn == expected);
        ReleaseDC(window, fresh);
        ReleaseDC(window, kept);
        // One of the cases has already destroyed the cover.
        if (IsWindow(other)) DestroyWindow(other);
        // Takes the child down too in the case that made one.
        DestroyWindow(top);
    }
}

TEST_F(KeptDeviceContexts, FollowTheirOwnOriginClipAndBitmap) {
    HDC screen = GetDC(0);
    HBITMAP first = 0, second = static_cast<HBITMAP>(Keep(CreateCompatibleBitmap(screen, 8, 8)));
    ReleaseDC(0, screen);
    HDC mem = ColourDc(8, 8, RGB(0, 0, 0), &first);
    SetPixel(mem, 1, 1, RGB(255, 255, 255));
    // Logical 1, 1 becomes device 3, 4, so the green pixel must leave the white one at device 1, 1
    // untouched.
    SetWindowOrgEx(mem, -2, -3, nullptr);
    SetPixel(mem, 1, 1, RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    SetWindowOrgEx(mem, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(mem, 3, 4), RGB(0, 255, 0)) << "the origin moved the pixel";
    int saved = SaveDC(mem);
    IntersectClipRect(mem, 0, 0, 2, 2);
    // The clip keeps only pixels 0 and 1 both ways, and a SetPixel outside it reports CLR_INVALID
    // instead of a colour.
    EXPECT_EQ(SetPixel(mem, 5, 5, RGB(255, 0, 0)), CLR_INVALID) << "clipped";
    RestoreDC(mem, saved);
    EXPECT_EQ(SetPixel(mem, 5, 5, RGB(255, 0, 0)), RGB(255, 0, 0)) << "the clip went with the restore";
    HGDIOBJ old = SelectObject(mem, second);
    EXPECT_EQ(old, first);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 0)) << "the new bitmap";
    // Set in the second bitmap only. The swaps below check that each bitmap keeps its own pixels
    // and that the DC follows the one selected.
    SetPixel(mem, 7, 7, RGB(0, 0, 255));
    SelectObject(mem, first);
    EXPECT_EQ(GetPixel(mem, 7, 7), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 255, 255));
    SelectObject(mem, second);
    EXPECT_EQ(GetPixel(mem, 7, 7), RGB(0, 0, 255));
    SelectObject(mem, first);
}

}  // namespace
}  // namespace vexa::testing
