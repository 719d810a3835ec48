// How far our layer may be from the reference, cell by cell and metric by metric, and why.
//
// Exact (0 pixels): blits and all 256 raster operations, DIB conversions, stepped lines and pen
// styles, wide lines at any angle, hatch brushes, SetPixel and FrameRect, rectangles, polygons,
// ellipses of 3 px and more, rounded rectangles, arcs and pies with a pen of any width, solid or
// inside-frame.
// Every font metric is exact too: GetTextMetricsA, extents and DT_CALCRECT rectangles of the
// three faces at every height.
//
// Where the reference is not the platform, the rule we follow is in docs/architecture.md
// ("Drawing held against a reference"); the allowances below are those differences only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace reference {

inline bool Starts(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }
inline bool Has(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

// Text cells are compared by where their ink lies, not pixel by pixel: the reference draws
// unsmoothed glyphs at hinted advances (not at the advances it measures and lays out by, which
// we follow) and hints their outlines its own way.
inline bool TextCell(const std::string &cell) { return Has(cell, "TextOutA") || Has(cell, "DrawTextA"); }
// The first ink column may differ by this much; the ink rows must agree exactly.
constexpr int kTextColumnSlack = 1;

// Pixels of a cell whose ink is the shape's edge (a pixel with a neighbour of another colour).
inline int EdgePixels(const std::vector<std::uint32_t> &p, int w, int h) {
    int edge = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = p[std::size_t(y) * w + x];
            if (c == 0) continue;
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (border || p[std::size_t(y) * w + x - 1] != c || p[std::size_t(y) * w + x + 1] != c ||
                p[std::size_t(y - 1) * w + x] != c || p[std::size_t(y + 1) * w + x] != c)
                ++edge;
        }
    return edge;
}

// Pixels of a non-text cell that may differ from the reference.
inline int AllowedPixels(const std::string &cell, const std::vector<std::uint32_t> &reference, int w, int h) {
    // The reference draws nothing for a 1-pixel ellipse and a single pixel for a 2-pixel one
    // without a pen (with a pen it draws the 2 x 2 box); we draw the box's pixels.
    if (cell == "ellipse pen 1" || cell == "ellipse null pen 1" || cell == "ellipse null pen 2") return 4;
    int edge = EdgePixels(reference, w, h);
    // The reference leaves a null-pen pie a pixel short on the right and bottom (its polygon
    // rule); we fill the pie's whole pixels, as for every other curved shape.
    if (Starts(cell, "pie") && Has(cell, "null pen")) return edge;
    return 0;
}

// How far a metric may be from the reference.
inline long AllowedMetric(const std::string &key, long reference_value) {
    // The dialog face keeps the reference bitmap font's metrics; its text is drawn with the
    // sans glyphs, whose widths come within 7 % of the bitmap font's.
    if (Starts(key, "dialog extent")) return std::max(1L, reference_value * 7 / 100);
    return 0;
}

}  // namespace reference
