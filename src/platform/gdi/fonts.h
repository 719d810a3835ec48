// Fonts as the text code needs them: the pango description of a logical font, its em size by
// the platform's height rules, and its metrics.
#pragma once

#include <pango/pangocairo.h>

#include <string>

// glib's TRUE and FALSE give way to the platform's (the same values).
#undef TRUE
#undef FALSE

#include "platform/gdi/gdi_state.h"

namespace vexa::platform {

struct FontFace {
    PangoFontDescription *desc = nullptr;
    double em = 0;  // pixels
    TEXTMETRICA tm{};
    bool underline = false, strike = false;
    double escapement_degrees = 0;  // counterclockwise
    ~FontFace();
};

// The face of a font object, made on first use.
const FontFace &FaceOf(Font &font);
// The font a DC draws with: the selected one, or the system font.
Font &FontOfDc(const DeviceContext &dc);
// A pango context for laying out text, aliased or antialiased.
PangoContext *TextContext(bool smooth);
// Code page 1252 bytes to UTF-8.
std::string Cp1252ToUtf8(const char *text, int length);
// The installed family a face name maps to.
std::string FamilyFor(const char *face_name, BYTE pitch_and_family);

}  // namespace vexa::platform
