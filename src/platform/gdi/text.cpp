// Text through pango: TextOutA (alignment, current position, escapement, opaque background),
// GetTextExtentPoint32A, GetTextMetricsA and DrawTextA. Texts are code page 1252.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/gdi/fonts.h"

#include <hb.h>

namespace vexa::platform {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Layout {
    PangoLayout *layout = nullptr;
    int width = 0;
    double baseline = 0;
    Layout(const FontFace &face, const std::string &utf8) {
        layout = pango_layout_new(TextContext(SmoothDrawing()));
        pango_layout_set_font_description(layout, face.desc);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        // Glyphs stand at their advance widths: no pair kerning and no ligatures, as the
        // platform's text calls place them.
        PangoAttrList *attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
        if (face.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (face.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        width = PlaceGlyphs(face.em);
    }
    // Each glyph advances by its design width at the em, rounded to whole pixels, as the
    // platform places them (no hinting moves them); the line is as wide as its advances.
    int PlaceGlyphs(double em) {
        int total = 0;
        PangoLayoutIter *iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutRun *run = pango_layout_iter_get_run_readonly(iter);
            if (!run) continue;
            hb_font_t *hb = pango_font_get_hb_font(run->item->analysis.font);
            int x_scale = 0, y_scale = 0;
            if (hb) hb_font_get_scale(hb, &x_scale, &y_scale);
            unsigned upem = hb ? hb_face_get_upem(hb_font_get_face(hb)) : 0;
            PangoGlyphString *glyphs = run->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                PangoGlyphInfo &g = glyphs->glyphs[i];
                int px;
                if (hb && x_scale > 0 && upem > 0 && !(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
                    // To 1/64 pixel first, then to the pixel, as the platform rounds.
                    double units = double(hb_font_get_glyph_h_advance(hb, g.glyph)) * upem / x_scale;
                    long long sixty_fourths = std::llround(units * em * 64 / upem);
                    px = static_cast<int>((sixty_fourths + 32) >> 6);
                } else {
                    px = static_cast<int>(std::lround(g.geometry.width / double(PANGO_SCALE)));
                }
                g.geometry.width = px * PANGO_SCALE;
                total += px;
            }
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        return total;
    }
    ~Layout() { g_object_unref(layout); }
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;
};

int TextWidth(const FontFace &face, const char *text, int length) {
    if (length <= 0) return 0;
    return Layout(face, Cp1252ToUtf8(text, length)).width;
}

// Cairo over a target; monochrome targets are drawn through a colour copy.
class Canvas {
public:
    explicit Canvas(const Target &t) : t_(t) {
        std::uint32_t *pixels = t.colour;
        if (t.Mono()) {
            shadow_.resize(static_cast<std::size_t>(t.width) * t.height);
            for (std::size_t i = 0; i < shadow_.size(); ++i) shadow_[i] = t.mono[i] ? 0xFFFFFF : 0;
            pixels = shadow_.data();
        }
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels), CAIRO_FORMAT_RGB24,
                                                       t.width, t.height, t.width * 4);
        cr_ = cairo_create(surface_);
        cairo_rectangle(cr_, t.clip.left, t.clip.top, t.clip.right - t.clip.left, t.clip.bottom - t.clip.top);
        cairo_clip(cr_);
        cairo_set_antialias(cr_, SmoothDrawing() ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
        RECT r = IntersectRects(touched_, t_.clip);
        if (shadow_.empty()) ClearUnusedByte(t_, r);
        if (!shadow_.empty())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    std::size_t i = static_cast<std::size_t>(y) * t_.width + x;
                    t_.mono[i] = MonoOf(shadow_[i]);
                }
        if (r.left < r.right) CommitTarget(t_, r);
    }
    cairo_t *Cr() { return cr_; }
    void Touch(double x1, double y1, double x2, double y2) {
        RECT r{static_cast<LONG>(std::floor(x1)) - 2, static_cast<LONG>(std::floor(y1)) - 2,
               static_cast<LONG>(std::ceil(x2)) + 2, static_cast<LONG>(std::ceil(y2)) + 2};
        if (touched_.left >= touched_.right) touched_ = r;
        else
            touched_ = RECT{std::min(touched_.left, r.left), std::min(touched_.top, r.top),
                            std::max(touched_.right, r.right), std::max(touched_.bottom, r.bottom)};
    }

private:
    Target t_;
    std::vector<std::uint32_t> shadow_;
    cairo_surface_t *surface_;
    cairo_t *cr_;
    RECT touched_{0, 0, 0, 0};
};

void SetColour(cairo_t *cr, std::uint32_t pixel) {
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
}

// Draws one line whose cell's top-left corner is at `left`, `top` in the unrotated frame that
// turns around (ox, oy) by the font's escapement; all in surface coordinates.
void DrawLine(Canvas &canvas, const DeviceContext &dc, const FontFace &face, const Layout &layout, double ox,
              double oy, double left, double top) {
    cairo_t *cr = canvas.Cr();
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    double angle = face.escapement_degrees * kPi / 180.0;
    if (angle != 0) cairo_rotate(cr, -angle);
    double height = face.tm.tmHeight;
    if (dc.state.bk_mode == OPAQUE) {
        SetColour(cr, PixelOf(dc, dc.state.bk_colour));
        cairo_rectangle(cr, left, top, layout.width, height);
        cairo_fill(cr);
    }
    SetColour(cr, PixelOf(dc, dc.state.text_colour));
    cairo_move_to(cr, left, top + face.tm.tmAscent - std::round(layout.baseline));
    pango_cairo_show_layout(cr, layout.layout);
    // The touched area: the rotated cell, widened for overhanging glyphs.
    double xs[4] = {left - height, left + layout.width + height, left + layout.width + height, left - height};
    double ys[4] = {top - height, top - height, top + 2 * height, top + 2 * height};
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
    for (int i = 0; i < 4; ++i) {
        double ux = xs[i], uy = ys[i];
        cairo_user_to_device(cr, &ux, &uy);
        x1 = std::min(x1, ux), y1 = std::min(y1, uy), x2 = std::max(x2, ux), y2 = std::max(y2, uy);
    }
    canvas.Touch(x1, y1, x2, y2);
    cairo_restore(cr);
}

// Splits DrawTextA's text into the lines it shows.
std::vector<std::string> BreakLines(const FontFace &face, const std::string &text, UINT format, int max_width) {
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string line;
        for (char c : text)
            if (c != '\r' && c != '\n') line += c;
        paragraphs.push_back(line);
    } else {
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n') {
                paragraphs.push_back(line);
                line.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                line += c;
            }
        }
        paragraphs.push_back(line);
    }
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
    // Words and runs of spaces are measured once each; a line takes the longest run of whole
    // words that fits, and a word wider than the box stands on a line of its own.
    std::vector<std::string> lines;
    std::map<std::string, int> widths;
    auto width_of = [&](const std::string &token) {
        auto it = widths.find(token);
        if (it != widths.end()) return it->second;
        int w = TextWidth(face, token.data(), static_cast<int>(token.size()));
        widths.emplace(token, w);
        return w;
    };
    for (const std::string &p : paragraphs) {
        struct Token {
            std::size_t begin, end;
            bool space;
            int width;
        };
        std::vector<Token> tokens;
        for (std::size_t i = 0; i < p.size();) {
            std::size_t j = i;
            bool space = p[i] == ' ';
            while (j < p.size() && (p[j] == ' ') == space) ++j;
            tokens.push_back(Token{i, j, space, width_of(p.substr(i, j - i))});
            i = j;
        }
        // Glyphs stand at whole-pixel advances, so a line is as wide as its tokens together. A
        // word joins the line when it fits together with the spaces that follow it; a word wider
        // than the box stands on a line of its own.
        std::size_t i = 0;
        bool any = false;
        while (i < tokens.size()) {
            // A paragraph's own indent stays.
            if (any)
                while (i < tokens.size() && tokens[i].space) ++i;
            if (i == tokens.size() || (tokens[i].space && i + 1 == tokens.size())) break;
            std::size_t best = i;
            long long sum = 0, best_sum = 0;
            bool found = false;
            for (std::size_t j = i; j < tokens.size(); ++j) {
                sum += tokens[j].width;
                if (tokens[j].space) continue;
                long long trailing = j + 1 < tokens.size() ? tokens[j + 1].width : 0;
                if (found && sum + trailing > max_width) break;
                best = j, best_sum = sum + trailing, found = true;
            }
            // The line keeps the spaces it broke at (they count in its measured width), unless
            // a lone word already overflows the box.
            bool spaces = best + 1 < tokens.size() && best_sum <= max_width;
            std::size_t end = spaces ? tokens[best + 1].end : tokens[best].end;
            lines.push_back(p.substr(tokens[i].begin, end - tokens[i].begin));
            any = true;
            i = best + 1;
        }
        if (!any) lines.push_back(std::string());
    }
    return lines;
}

std::string StripPrefixes(const std::string &text) {
    // Without DT_NOPREFIX an ampersand marks a mnemonic and "&&" is one ampersand.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace
}  // namespace vexa::platform

using namespace vexa::platform;

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !lptm) return FALSE;
    *lptm = FaceOf(FontOfDc(*dc)).tm;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    const FontFace &face = FaceOf(FontOfDc(*dc));
    psizl->cx = TextWidth(face, lpString, c);
    psizl->cy = face.tm.tmHeight;
    return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    DeviceContext *dc = GetDeviceContext(hdc);
    Target t;
    if (!dc || c < 0 || (c > 0 && !lpString) || !ResolveTarget(hdc, &t)) return FALSE;
    const FontFace &face = FaceOf(FontOfDc(*dc));
    UINT align = dc->state.text_align;
    bool update = align & TA_UPDATECP;
    POINT ref = update ? dc->state.position : POINT{x, y};
    Layout layout(face, Cp1252ToUtf8(lpString, c));
    double left = 0, top = 0;
    switch (align & TA_CENTER) {
    case TA_CENTER: left = -layout.width / 2; break;
    case TA_RIGHT: left = -layout.width; break;
    default: break;
    }
    switch (align & TA_BASELINE) {
    case TA_BASELINE: top = -face.tm.tmAscent; break;
    case TA_BOTTOM: top = -face.tm.tmHeight; break;
    default: break;
    }
    if (c > 0 && !t.Empty()) {
        Canvas canvas(t);
        DrawLine(canvas, *dc, face, layout, double(ref.x) + t.dx, double(ref.y) + t.dy, left, top);
    }
    if (update) {
        // The current position moves along the baseline past the text (back for right alignment).
        double along = (align & TA_CENTER) == TA_CENTER ? 0 : ((align & TA_CENTER) == TA_RIGHT ? -layout.width : layout.width);
        double angle = face.escapement_degrees * kPi / 180.0;
        dc->state.position.x = Far(ref.x + std::llround(along * std::cos(angle)));
        dc->state.position.y = Far(ref.y - std::llround(along * std::sin(angle)));
    }
    return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    DeviceContext *dc = GetDeviceContext(hdc);
    if (!dc || !lprc || !lpchText) return 0;
    std::size_t length = cchText < 0 ? std::strlen(lpchText) : static_cast<std::size_t>(cchText);
    std::string text(lpchText, length);
    if (!(format & DT_NOPREFIX)) text = StripPrefixes(text);
    const FontFace &face = FaceOf(FontOfDc(*dc));
    // Extreme rectangles are held to the far range, so nothing below overflows.
    RECT box{Far(lprc->left), Far(lprc->top), Far(lprc->right), Far(lprc->bottom)};
    int box_width = box.right - box.left;
    std::vector<std::string> lines = BreakLines(face, text, format, box_width);
    int line_height = face.tm.tmHeight + ((format & DT_EXTERNALLEADING) ? face.tm.tmExternalLeading : 0);
    int total = text.empty() ? 0 : line_height * static_cast<int>(lines.size());
    // Vertical centring and bottom alignment apply to single lines only, as on the platform.
    int y = box.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = box.top + (box.bottom - box.top - line_height) / 2;
        else if (format & DT_BOTTOM) y = box.bottom - line_height;
    }
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const std::string &line : lines) widest = std::max(widest, TextWidth(face, line.data(), int(line.size())));
        lprc->right = Far(std::int64_t{lprc->left} + widest);
        lprc->bottom = Far(std::int64_t{lprc->top} + total);
        return total;
    }
    Target t;
    if (!ResolveTarget(hdc, &t)) return 0;
    if (!(format & DT_NOCLIP))
        t.clip = IntersectRects(t.clip, RECT{ToSurface(box.left, t.dx), ToSurface(box.top, t.dy), ToSurface(box.right, t.dx),
                                             ToSurface(box.bottom, t.dy)});
    if (!t.Empty() && !text.empty()) {
        Canvas canvas(t);
        int line_y = y;
        for (std::string line : lines) {
            // A wrapped line is measured with the spaces it broke at but drawn and aligned
            // without them.
            if (format & DT_WORDBREAK)
                while (!line.empty() && line.back() == ' ') line.pop_back();
            Layout layout(face, Cp1252ToUtf8(line.data(), static_cast<int>(line.size())));
            int x = box.left;
            if (format & DT_CENTER) x = box.left + (box_width - layout.width) / 2;
            else if (format & DT_RIGHT) x = box.right - layout.width;
            if (!line.empty()) DrawLine(canvas, *dc, face, layout, double(x) + t.dx, double(line_y) + t.dy, 0, 0);
            line_y += line_height;
        }
    }
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return y - box.top + total;
    return total;
}
