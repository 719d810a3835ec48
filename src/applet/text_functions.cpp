// Program text into lines, lines into their cleaned form, and small text helpers.
#include "applet/applet.h"

// Cuts program text into lines, cleans a line and picks arguments and strings out of text.
// APPLETGetLine returns where the next line begins and null once the text is used up; an empty
// line still returns non-null. A line longer than APPLETLINELENGTH comes out in pieces, and the
// destination needs one byte more than that. APPLETCleanLine writes APPLETENDMARK for a closing
// quote, which is where the two string helpers stop.
const char *APPLETGetLine(char *destination, const char *source) {
    if (!source || *source == 0) {
        if (destination) destination[0] = 0;
        return nullptr;
    }
    int n = 0;
    while (n < APPLETLINELENGTH && source[n] != 0 && source[n] != '\n') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
    const char *next = source + n;
    if (*next == '\n') ++next;
    return next;
}

static int IsDigit(char c) { return c >= '0' && c <= '9'; }

// No escape grows, so the result is never longer than the source.
int APPLETCleanLine(char *destination, const char *source) {
    int quoted = 0;
    char *out = destination;
    const char *in = source;
    while (*in != 0 && *in != ';') {
        unsigned char c = static_cast<unsigned char>(*in);
        if (quoted && c == '\\') {
            const char next = in[1];
            if (IsDigit(next)) {
                if (IsDigit(in[2]) && IsDigit(in[3])) {
                    const int v = (next - '0') * 100 + (in[2] - '0') * 10 + (in[3] - '0');
                    // A zero would end the text early. \065 gives A, while \000 and \300 write
                    // nothing, though all four bytes are consumed.
                    if (v >= 2 && v <= 255) *out++ = static_cast<char>(v);
                    in += 4;
                } else {
                    in += 2;  // backslash and the lone digit are dropped
                }
                continue;
            }
            if (next == 'n' || next == 'N') {
                *out++ = '\r';
                *out++ = '\n';
                in += 2;
                continue;
            }
            if (next == '\\') {
                *out++ = '\\';
                in += 2;
                continue;
            }
            // Any other byte (also the zero byte and ";") is read normally.
            ++in;
            continue;
        }
        if (c == '"') {
            if (!quoted) {
                quoted = 1;
                *out++ = '"';
            } else {
                quoted = 0;
                *out++ = APPLETENDMARK;
            }
            ++in;
            continue;
        }
        if (!quoted && c <= 32) {
            ++in;
            continue;
        }
        *out++ = static_cast<char>(c);
        ++in;
    }
    *out = 0;
    return 1;
}

// Returns the place of the stopping byte, not past it, so "12,7)" copies 12 and returns the comma.
// A null destination only moves ahead.
char *APPLETGetArgument(char *destination, char *source) {
    char *p = source;
    while (*p != 0 && *p != ',' && *p != ')') {
        if (destination) *destination++ = *p;
        ++p;
    }
    if (destination) *destination = 0;
    return p;
}

int APPLETGetStringFromString(char *destination, const char *text) {
    while (*text != 0 && *text != APPLETENDMARK) *destination++ = *text++;
    *destination = 0;
    return 0;
}

int APPLETGetStringLength(const char *text) {
    int n = 0;
    while (text[n] != 0 && text[n] != APPLETENDMARK) ++n;
    return n;
}

// Only the low 32 bits count: 0x100000005 gives 5.
LONG APPLETGetIntFromValue(const VALUE *value) {
    return static_cast<LONG>(static_cast<DWORD>(static_cast<ULONG_PTR>(value->value)));
}
