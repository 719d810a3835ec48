// Logical fonts: CreateFontA and CreateFontIndirectA, face names mapped to installed
// metric-compatible families, the platform's height rules and text metrics read from the
// font's own tables.
#include "platform/gdi/fonts.h"

#include <hb.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace vexa::platform {
namespace {

struct TextContexts {
    PangoContext *aliased = nullptr, *smooth = nullptr;
    ~TextContexts() { Clear(); }
    void Clear() {
        if (aliased) g_object_unref(aliased);
        if (smooth) g_object_unref(smooth);
        aliased = smooth = nullptr;
    }
};

TextContexts &Contexts() {
    static TextContexts c;
    return c;
}

PangoContext *MakeContext(bool smooth) {
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *ctx = pango_font_map_create_context(map);
    cairo_font_options_t *options = cairo_font_options_create();
    // Aliased text is hinted fully and laid out on whole pixels, so glyphs keep even gaps.
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, smooth ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(ctx, 72.0);  // one point is one pixel: sizes are given in pixels
    pango_context_set_round_glyph_positions(ctx, TRUE);
    return ctx;
}

int ReadBig16(hb_blob_t *blob, unsigned offset, bool is_signed) {
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    if (!data || offset + 2 > length) return 0;
    unsigned v = (static_cast<unsigned char>(data[offset]) << 8) | static_cast<unsigned char>(data[offset + 1]);
    return is_signed ? static_cast<std::int16_t>(v) : static_cast<int>(v);
}

struct FontTables {
    int upem = 2048, win_ascent = 1854, win_descent = 434, avg_width = 1176;
    int hhea_ascent = 1854, hhea_descent = -434, line_gap = 67;
    int x_max_minus_min = 0;
};

FontTables ReadTables(PangoFont *font) {
    FontTables t;
    hb_font_t *hb = font ? pango_font_get_hb_font(font) : nullptr;
    if (!hb) return t;
    hb_face_t *face = hb_font_get_face(hb);
    t.upem = static_cast<int>(hb_face_get_upem(face));
    hb_blob_t *os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    if (hb_blob_get_length(os2) >= 78) {
        t.avg_width = ReadBig16(os2, 2, true);
        t.win_ascent = ReadBig16(os2, 74, false);
        t.win_descent = ReadBig16(os2, 76, false);
    }
    hb_blob_destroy(os2);
    hb_blob_t *hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
    if (hb_blob_get_length(hhea) >= 10) {
        t.hhea_ascent = ReadBig16(hhea, 4, true);
        t.hhea_descent = ReadBig16(hhea, 6, true);
        t.line_gap = ReadBig16(hhea, 8, true);
    }
    hb_blob_destroy(hhea);
    hb_blob_t *head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    if (hb_blob_get_length(head) >= 44) t.x_max_minus_min = ReadBig16(head, 40, true) - ReadBig16(head, 36, true);
    hb_blob_destroy(head);
    if (t.upem <= 0) t.upem = 2048;
    if (t.win_ascent + t.win_descent <= 0) t.win_ascent = t.upem, t.win_descent = 0;
    return t;
}

std::string Lower(const char *face_name) {
    std::string name;
    for (int i = 0; i < LF_FACESIZE && face_name[i]; ++i)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(face_name[i])));
    return name;
}

// The dialog face was a bitmap font; at its 8-point size (11 px em, 13 px cell) it keeps that
// font's metrics over the glyphs of the sans face at the same em, so that dialog units and
// control layouts come out as they did.
bool DialogBitmapSize(const LOGFONTA &lf) {
    std::string name = Lower(lf.lfFaceName);
    return (name == "ms sans serif" || name == "ms shell dlg") && (lf.lfHeight == -11 || lf.lfHeight == 13);
}

std::unique_ptr<FontFace> MakeFace(const LOGFONTA &lf) {
    auto face = std::make_unique<FontFace>();
    std::string family = FamilyFor(lf.lfFaceName, lf.lfPitchAndFamily);
    face->desc = pango_font_description_new();
    pango_font_description_set_family(face->desc, family.c_str());
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(face->desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(face->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Load at the unit size first to read the tables that the height rule needs.
    pango_font_description_set_absolute_size(face->desc, 100 * PANGO_SCALE);
    PangoFont *font = pango_font_map_load_font(pango_cairo_font_map_get_default(), TextContext(false), face->desc);
    FontTables t = ReadTables(font);
    if (font) g_object_unref(font);
    // A negative height is the em size; a positive one the cell height (ascent plus descent);
    // zero picks the default size. Glyphs are made at a whole-pixel em: a cell height takes the
    // em that the cell implies, rounded at 0.563 rather than a half, as the platform does.
    double cell_units = t.win_ascent + t.win_descent;
    double height = lf.lfHeight == 0 ? 16 : std::min<double>(std::abs(lf.lfHeight), 2000);
    face->em = lf.lfHeight < 0 ? height : std::floor(height * t.upem / cell_units + 0.437);
    bool dialog = DialogBitmapSize(lf);
    if (dialog) face->em = 11;
    if (face->em < 1) face->em = 1;
    pango_font_description_set_absolute_size(face->desc, face->em * PANGO_SCALE);
    double scale = face->em / t.upem;
    auto round = [](double v) { return static_cast<LONG>(std::floor(v + 0.5)); };
    TEXTMETRICA &tm = face->tm;
    tm.tmAscent = round(t.win_ascent * scale);
    tm.tmDescent = round(t.win_descent * scale);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, round((cell_units - t.upem) * scale));
    double hhea_extent = t.hhea_ascent - t.hhea_descent + t.line_gap;
    tm.tmExternalLeading = std::max<LONG>(0, round((hhea_extent - cell_units) * scale));
    tm.tmAveCharWidth = std::max<LONG>(1, static_cast<LONG>(std::lround(t.avg_width * scale)));
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, static_cast<LONG>(std::lround(t.x_max_minus_min * scale)));
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 32, tm.tmLastChar = 255, tm.tmDefaultChar = 31, tm.tmBreakChar = 32;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    bool fixed = family == "Liberation Mono";
    // The pitch bit is set for variable-pitch fonts, as on the platform.
    tm.tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                               (fixed ? FF_MODERN : (family == "Liberation Serif" ? FF_ROMAN : FF_SWISS)));
    tm.tmCharSet = ANSI_CHARSET;
    if (dialog) {
        tm.tmAscent = 11, tm.tmDescent = 2, tm.tmHeight = 13;
        tm.tmInternalLeading = 2, tm.tmExternalLeading = 0;
        tm.tmAveCharWidth = 5;
        tm.tmPitchAndFamily = BYTE(TMPF_FIXED_PITCH | FF_SWISS);
    }
    face->underline = lf.lfUnderline != 0;
    face->strike = lf.lfStrikeOut != 0;
    face->escapement_degrees = lf.lfEscapement / 10.0;
    return face;
}

}  // namespace

FontFace::~FontFace() {
    if (desc) pango_font_description_free(desc);
}

PangoContext *TextContext(bool smooth) {
    PangoContext *&slot = smooth ? Contexts().smooth : Contexts().aliased;
    if (!slot) slot = MakeContext(smooth);
    return slot;
}

void ResetText() {
    // Everything the text layer made goes with the platform, fontconfig's caches included, so
    // a stopped platform holds no memory (they are made again on the next use).
    Contexts().Clear();
    pango_cairo_font_map_set_default(nullptr);
}

std::string FamilyFor(const char *face_name, BYTE pitch_and_family) {
    std::string name = Lower(face_name);
    if (name == "arial" || name == "helvetica" || name == "ms sans serif" || name == "ms shell dlg")
        return "Liberation Sans";
    if (name == "times new roman" || name == "times" || name == "ms serif") return "Liberation Serif";
    if (name == "courier new" || name == "courier" || name == "fixedsys" || name == "terminal")
        return "Liberation Mono";
    // Other names: by the family asked for, else a sans face.
    switch (pitch_and_family & 0xF0) {
    case FF_ROMAN: return "Liberation Serif";
    case FF_MODERN: return "Liberation Mono";
    default: return (pitch_and_family & 3) == FIXED_PITCH ? "Liberation Mono" : "Liberation Sans";
    }
}

std::string Cp1252ToUtf8(const char *text, int length) {
    // 0x80-0x9F hold the code page's own characters; the rest are Latin-1.
    static const std::uint16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                           0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && c < 0xA0) c = high[c - 0x80];
        if (c == 0) c = ' ';  // a zero byte shows as a space
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const FontFace &FaceOf(Font &font) {
    if (!font.face) font.face = MakeFace(font.log);
    return *font.face;
}

Font &FontOfDc(const DeviceContext &dc) {
    if (Font *f = GetFont(dc.state.font)) return *f;
    return *GetFont(GetStockObject(SYSTEM_FONT));
}

}  // namespace vexa::platform

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps the configuration it loads at its first use for the life of the process;
// that is not a leak of ours. (A definition of this hook elsewhere must take this line over.)
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

using namespace vexa::platform;

HFONT CreateFontIndirectA(const LOGFONTA *lplf) {
    if (!lplf) return 0;
    auto f = std::make_unique<Font>();
    f->log = *lplf;
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return InsertObject(std::move(f));
}

HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = BYTE(bItalic != 0);
    lf.lfUnderline = BYTE(bUnderline != 0);
    lf.lfStrikeOut = BYTE(bStrikeOut != 0);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}
