// DrawEdge in the classic scheme, system colours, and the six predefined icons.
#include <set>

#include "platform/gdi/gdi_fixture.h"

namespace vexa::testing {
namespace {

class EdgesIcons : public GdiTest {};

TEST_F(EdgesIcons, RaisedAndSunkenEdges) {
    HDC dc = ColourDc(6, 6);
    RECT r{0, 0, 6, 6};
    ASSERT_TRUE(DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    // Outer ring: 3D light top-left, black bottom-right (owning the far corners); inner ring:
    // white and grey; the middle in button face.
    EXPECT_EQ(Picture(dc, 0, 0, 6, 6),
              "LLLLL.\n"
              "LWWWg.\n"
              "LWllg.\n"
              "LWllg.\n"
              "Lgggg.\n"
              "......\n");
    // Two one-pixel rings come off each side, so 0..6 shrinks to 2..4.
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 4) << "BF_ADJUST leaves the inside";
    // Red is none of the edge colours, so a pixel DrawEdge left alone can be told from one it
    // drew.
    HDC sunk = ColourDc(4, 4, RGB(255, 0, 0));
    RECT s{0, 0, 4, 4};
    DrawEdge(sunk, &s, EDGE_SUNKEN, BF_TOP | BF_LEFT);
    EXPECT_EQ(GetPixel(sunk, 0, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(GetPixel(sunk, 1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(GetPixel(sunk, 3, 3), RGB(255, 0, 0)) << "only the sides asked for";
    EXPECT_FALSE(DrawEdge(sunk, nullptr, EDGE_SUNKEN, BF_RECT));
}

TEST_F(EdgesIcons, ClassicSystemColours) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(0, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
    // An index without a colour gives 0, which is also the value of black, so callers cannot tell
    // the two apart from the result.
    EXPECT_EQ(GetSysColor(25), 0u);
    EXPECT_EQ(GetSysColor(-1), 0u);
    // A brush has no readable colour of its own, so it is fetched back through its LOGBRUSH.
    // System colour brushes belong to the system and are not deleted here.
    LOGBRUSH lb{};
    GetObjectA(GetSysColorBrush(COLOR_HIGHLIGHT), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(0, 0, 128));
}

TEST_F(EdgesIcons, SixRecognisablePredefinedIcons) {
    std::set<std::string> pictures;
    for (int id = 32512; id <= 32517; ++id) {
        HICON icon = LoadIconA(0, MAKEINTRESOURCEA(id));
        ASSERT_NE(icon, 0u) << id;
        EXPECT_EQ(LoadIconA(0, MAKEINTRESOURCEA(id)), icon) << "shared";
        // The surface is two pixels larger than the icon, which leaves a one-pixel green border
        // around columns and rows 1 to 32. Green marks what was not drawn, and (0, 0) shows that
        // nothing spilled out.
        HDC dc = ColourDc(34, 34, RGB(0, 255, 0));
        ASSERT_TRUE(DrawIcon(dc, 1, 1, icon));
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
        int covered = 0;
        for (int y = 1; y < 33; ++y)
            for (int x = 1; x < 33; ++x) covered += GetPixel(dc, x, y) != RGB(0, 255, 0);
        EXPECT_GT(covered, 200) << id;
        EXPECT_LT(covered, 32 * 32) << id << ": the mask leaves corners transparent";
        // The set drops duplicates, so a size of 6 needs six distinct pictures. Picture writes '?'
        // for colours outside its legend, so icons that differ only in such colours would count as
        // one.
        pictures.insert(Picture(dc, 1, 1, 32, 32));
    }
    EXPECT_EQ(pictures.size(), 6u) << "all different";
    // The id just past the tested range has no icon and yields 0.
    EXPECT_EQ(LoadIconA(0, MAKEINTRESOURCEA(32518)), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    HDC dc = ColourDc(2, 2);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, 0x3000123));
}

}  // namespace
}  // namespace vexa::testing
