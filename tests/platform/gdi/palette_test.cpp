// Logical palettes, GetNearestColor and the palette display emulation.
#include <vector>

#include "platform/gdi/gdi_fixture.h"
#include "platform/screen.h"

namespace vexa::testing {
namespace {

class Palettes : public GdiTest {
protected:
    HPALETTE MakePalette(const std::vector<COLORREF> &colours) {
        // LOGPALETTE ends in a variable-length array and already contains one entry, so the buffer
        // has room for one more than needed and stays valid for an empty list.
        std::vector<BYTE> mem(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
        auto *lp = reinterpret_cast<LOGPALETTE *>(mem.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = WORD(colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i)
            lp->palPalEntry[i] = PALETTEENTRY{GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), 0};
        return static_cast<HPALETTE>(Keep(CreatePalette(lp)));
    }
    // Reads the screen's own memory as 0x00RRGGBB instead of asking GetPixel, so it shows what was
    // really stored. The coordinates are not checked.
    static std::uint32_t ScreenPixel(int x, int y) { return platform::TheScreen().Pixels()[y * platform::TheScreen().Width() + x]; }
};

TEST_F(Palettes, TrueColourDisplaysShowEveryColour) {
    HDC dc = GetDC(0);
    EXPECT_EQ(GetNearestColor(dc, RGB(1, 2, 3)), RGB(1, 2, 3));
    HPALETTE pal = MakePalette({RGB(10, 20, 30), RGB(200, 100, 0)});
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(1)), RGB(200, 100, 0));
    // Entry 1 is 10 away in each channel, while entry 0 is 180 away in red alone.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(190, 90, 10)), 1u);
    EXPECT_EQ(RealizePalette(dc), 0u) << "nothing to realise on a true-colour display";
    // Puts the default palette back so that pal is no longer selected when teardown deletes it.
    SelectPalette(dc, old, FALSE);
    ReleaseDC(0, dc);
}

TEST_F(Palettes, APaletteDisplayMapsToTheStaticColours) {
    // Replaces the 32-bit screen from SetUp with an 8-bit one, before any DC is taken from it.
    StartPlatform(64, 32, 8);
    HDC dc = GetDC(0);
    struct Case {
        COLORREF in, out;
    } cases[] = {
        {RGB(250, 5, 5), RGB(255, 0, 0)},       {RGB(120, 120, 120), RGB(128, 128, 128)},
        {RGB(0, 0, 0), RGB(0, 0, 0)},           {RGB(190, 190, 190), RGB(192, 192, 192)},
        {RGB(160, 200, 240), RGB(166, 202, 240)}, {RGB(100, 0, 100), RGB(128, 0, 128)},
    };
    // For example, (160, 200, 240) is only 6, 2 and 0 away from (166, 202, 240), but 32, 8 and 48
    // away from the light grey (192, 192, 192).
    for (const Case &c : cases) EXPECT_EQ(GetNearestColor(dc, c.in), c.out) << std::hex << c.in;
    // Every pixel written to the screen is mapped, whatever draws it.
    HBRUSH brush = CreateSolidBrush(RGB(250, 5, 5));
    RECT r{0, 0, 4, 4};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(ScreenPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(SetPixel(dc, 5, 5, RGB(120, 120, 120)), RGB(128, 128, 128)) << "SetPixel gives the colour set";
    HDC mem = ColourDc(2, 2, RGB(1, 250, 1));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(1, 250, 1)) << "memory bitmaps keep their colours";
    // The colour is mapped on its way to the screen: (1, 250, 1) in memory arrives as pure green.
    BitBlt(dc, 10, 10, 2, 2, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(ScreenPixel(10, 10), 0x00FF00u);
    ReleaseDC(0, dc);
}

TEST_F(Palettes, RealisedEntriesJoinTheSystemPalette) {
    StartPlatform(64, 32, 8);
    HDC dc = GetDC(0);
    // Black and white collapse onto the static entries; the two new colours take free slots.
    HPALETTE pal = MakePalette({RGB(0, 0, 0), RGB(37, 99, 151), RGB(255, 255, 255), RGB(37, 99, 151), RGB(3, 200, 90)});
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    // The result counts newly filled slots, not palette entries: of the five, two match static
    // colours and one repeats (37, 99, 151), which leaves two.
    EXPECT_EQ(RealizePalette(dc), 2u);
    EXPECT_EQ(GetNearestColor(dc, RGB(40, 100, 150)), RGB(37, 99, 151));
    PALETTEENTRY sys[256];
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    // Free slots start at 10, after the static colours at the low end, and are filled in palette
    // order. The static colours at the high end stay put, with white last at 255.
    EXPECT_EQ(sys[10].peRed, 37);
    EXPECT_EQ(sys[11].peGreen, 200);
    EXPECT_EQ(sys[255].peRed, 255);
    SelectPalette(dc, old, FALSE);
    // A new palette realised later takes the free entries over.
    HPALETTE other = MakePalette({RGB(77, 77, 1)});
    SelectPalette(dc, other, FALSE);
    EXPECT_EQ(RealizePalette(dc), 1u);
    // Only the loss of the exact colour matters here, not which colour now comes nearest, so the
    // comparison is reduced to a bool.
    EXPECT_EQ(GetNearestColor(dc, RGB(37, 99, 151)) == RGB(37, 99, 151), false);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(0, dc);
}

TEST_F(Palettes, PaletteEntriesAndBadInput) {
    HPALETTE pal = MakePalette({RGB(1, 2, 3), RGB(4, 5, 6)});
    PALETTEENTRY e[4];
    // Four entries are asked for from index 1 of a two-entry palette, so the count is cut to 1,
    // and that entry lands at the front of the buffer.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 4, e), 1u);
    EXPECT_EQ(e[0].peBlue, 6);
    // Without a buffer the call reports the palette's size.
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 2u);
    // A version other than 0x300 is refused, and so is a palette without entries.
    LOGPALETTE bad{0x200, 1, {{0, 0, 0, 0}}};
    EXPECT_EQ(CreatePalette(&bad), 0u);
    LOGPALETTE empty{0x300, 0, {{0, 0, 0, 0}}};
    EXPECT_EQ(CreatePalette(&empty), 0u);
    HDC dc = ColourDc(1, 1);
    // The brush is a valid handle of the wrong kind, so the check has to look at the object's
    // type.
    EXPECT_EQ(SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(BLACK_BRUSH)), FALSE), 0u);
    EXPECT_EQ(SelectObject(dc, pal), 0u) << "palettes go in with SelectPalette";
}

}  // namespace
}  // namespace vexa::testing
