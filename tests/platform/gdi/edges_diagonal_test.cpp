// DrawEdge's diagonal kinds: a line across the box to the corner the side flags name.
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

TEST(EdgesDiagonal, ALineToTheNamedCornerInTheEdgesColour) {
    // This test does without the shared fixture, so it starts the platform itself and must shut it
    // down at the end.
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(vexa::platform::Options{}, &error)) << error;
    HDC dc = GetDC(0);
    RECT box{10, 10, 20, 20};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(DrawEdge(dc, &box, BDR_RAISEDOUTER, BF_DIAGONAL_ENDTOPRIGHT));
    COLORREF light = GetSysColor(COLOR_3DLIGHT);
    // The box excludes its right and bottom edges, so its last column and row are 19. The line
    // runs from (10, 19) to (19, 10), where x + y stays 29, and (14, 15) lies on it.
    EXPECT_EQ(GetPixel(dc, 10, 19), light) << "starts bottom left";
    EXPECT_EQ(GetPixel(dc, 19, 10), light) << "ends top right";
    EXPECT_EQ(GetPixel(dc, 14, 15), light) << "crosses the middle";
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0)) << "the other corners stay";
    // The box is not refilled, but the first line never touched (19, 19), so a highlight there can
    // only come from this call.
    ASSERT_TRUE(DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_DIAGONAL_ENDBOTTOMRIGHT));
    EXPECT_EQ(GetPixel(dc, 19, 19), GetSysColor(COLOR_3DHIGHLIGHT)) << "a line ending at the bottom";
    ReleaseDC(0, dc);
    vexa::platform::Shutdown();
}

}  // namespace
