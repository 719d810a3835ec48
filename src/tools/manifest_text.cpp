// Code page 1252: bytes 0x80 to 0x9F map to the characters below; the five bytes the code page
// leaves unassigned map to the C1 control characters of the same value, so that every byte
// survives a round trip.
#include "tools/manifest_text.h"

#include <cstdint>
#include <cstdio>

namespace vexa::tools {
namespace {

const char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void PutUtf8(char32_t c, std::string *out) {
    if (c < 0x80) {
        *out += (char)c;
    } else if (c < 0x800) {
        *out += (char)(0xC0 | c >> 6);
        *out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += (char)(0xE0 | c >> 12);
        *out += (char)(0x80 | (c >> 6 & 0x3F));
        *out += (char)(0x80 | (c & 0x3F));
    } else {
        *out += (char)(0xF0 | c >> 18);
        *out += (char)(0x80 | (c >> 12 & 0x3F));
        *out += (char)(0x80 | (c >> 6 & 0x3F));
        *out += (char)(0x80 | (c & 0x3F));
    }
}

}  // namespace

namespace {

// One character of UTF-8 at `i`; false for a byte that begins none, a cut or overlong
// sequence, a surrogate or a value past U+10FFFF.
bool NextUtf8(const std::string &s, std::size_t *i, char32_t *out) {
    unsigned char b = (unsigned char)s[*i];
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || *i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; k++) {
        unsigned char f = (unsigned char)s[*i + k];
        if ((f & 0xC0) != 0x80) return false;
        c = c << 6 | (f & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    *i += n;
    *out = c;
    return true;
}

}  // namespace

bool Utf8ToCp1252(const std::string &utf8, std::string *out, std::string *bad) {
    out->clear();
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        char32_t c;
        if (!NextUtf8(utf8, &i, &c)) {
            char buf[64];
            std::snprintf(buf, sizeof(buf), "byte 0x%02X at byte %zu is not UTF-8", (unsigned char)utf8[start],
                          start + 1);
            *bad = buf;
            return false;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out += (char)c;
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; k++)
            if (kHigh[k] == c) found = k;
        if (found < 0) {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "U+%04X", (unsigned)c);
            // Appended: GCC 12 at -O2 wrongly warns of overlapping copies in `"'" + ...`.
            bad->assign(1, '\'');
            bad->append(utf8, start, i - start);
            *bad += "' (";
            *bad += buf;
            *bad += ") has no place in code page 1252";
            return false;
        }
        *out += (char)(0x80 + found);
    }
    return true;
}

std::string Cp1252ToUtf8(const std::string &text) {
    std::string out;
    for (unsigned char b : text) {
        if (b >= 0x80 && b < 0xA0)
            PutUtf8(kHigh[b - 0x80], &out);
        else
            PutUtf8(b, &out);
    }
    return out;
}

std::string Escaped(const std::string &utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04X", c);
                    out += buf;
                } else {
                    out += (char)c;
                }
        }
    }
    return out;
}

std::string Quoted(const std::string &utf8) {
    // Appended, not `"\"" + ...`: GCC 12 at -O2 wrongly warns of overlapping copies there.
    std::string out(1, '"');
    out += Escaped(utf8);
    out += '"';
    return out;
}

std::string JsonText(const std::string &cp1252) { return Quoted(Cp1252ToUtf8(cp1252)); }

std::string KeyText(std::uint32_t key) {
    std::string s;
    for (int i = 0; i < 4; i++) {
        char c = (char)(key >> (8 * i) & 0xFF);
        if (c == 0) break;
        s += c;
    }
    return s;
}

}  // namespace vexa::tools
