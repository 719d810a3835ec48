// The text commands: declaring, copying, appending, cutting, formatting, measuring, comparing,
// reading one character and changing case of text variables.
#include "applet/applet_commands.h"

// Length of a text before its end mark, or before its zero byte when it has none; never past
// `limit` bytes.
static size_t TextLength(const char *text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0 && text[n] != APPLETENDMARK) ++n;
    // When neither byte is found n equals limit, so a caller must check n against its limit before
    // it reads text[n].
    return n;
}

// The destination record with the key: 1 when it is a text variable; code 10 when the first
// record with the key is another kind; 0 silently when none has the key.
static int FindDestination(APPLET *applet, DWORD key, LONG *index, VALUE *record) {
    // index and record are filled in for the caller only when the result is 1. A missing variable
    // sets no error here, so the calling command carries on and reports its usual result.
    const LONG i = APPLETFindVariableIndex(applet, key);
    if (i < 0 || APPLETGetVariable(applet, record, i) != 0) return 0;
    if (!(record->type & VALUE_STRINGVAR)) {
        APPLETSetError(applet, APPLETERR_ASSIGNMENT);
        return 0;
    }
    *index = i;
    return 1;
}

// Gives the variable a new buffer holding `a` then `b` (16 zero bytes spare), releasing the
// old one. Without memory (code 2) the variable is left without a buffer.
static void Replace(APPLET *applet, LONG index, VALUE *record, const char *a, size_t na, const char *b, size_t nb) {
    char *buffer = static_cast<char *>(APPLETAllocate(applet, na + nb + 16));
    if (buffer) {
        // An absent part is passed as a null pointer with length 0, and the tests keep memcpy from
        // being called with it.
        if (na) memcpy(buffer, a, na);
        if (nb) memcpy(buffer + na, b, nb);
    } else {
        APPLETSetError(applet, APPLETERR_MEMORY);
    }
    // The old buffer is released only after both copies, because a or b may point into it:
    // APPLETStrCat passes the variable's own text as a. Releasing it earlier would copy from freed
    // memory.
    APPLETRelease(applet, reinterpret_cast<void *>(record->value));
    record->value = reinterpret_cast<INT_PTR>(buffer);
    // record is the caller's copy of the table entry, so the new address takes effect only when it
    // is written back. Until then the table still holds the released address.
    APPLETPutVariable(applet, record, index);
}

// Stores a copy of `bytes` into the destination with the key, when there is one.
static void Store(APPLET *applet, DWORD key, const char *bytes, size_t n) {
    LONG index;
    VALUE record;
    if (FindDestination(applet, key, &index, &record)) Replace(applet, index, &record, bytes, n, nullptr, 0);
}

// A piece cut from the middle of a text does not bring an end mark along, so APPLETStrSub adds
// this one as the second part.
static const char endmark[1] = {APPLETENDMARK};

// Adds a text variable whose buffer belongs to the variable table once the record is accepted.
// Decoding errors are collected in applet->error and tested once, before memory is taken.
int APPLETDeclareString(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        size_t stored = 0;
        // The initial text is optional. Without it stored stays 0 and the variable gets a buffer
        // of just the 16 spare bytes; with 4 stored bytes the buffer has 20.
        const char *initial = frame.count == 2 ? APPLETDecodeText(applet, &frame, 1, &stored) : nullptr;
        if (!applet->error) {
            char *buffer = static_cast<char *>(APPLETAllocate(applet, stored + 16));
            if (!buffer) {
                APPLETSetError(applet, APPLETERR_MEMORY);
            } else {
                if (stored) memcpy(buffer, initial, stored);
                VALUE v;
                APPLETMakeValue(&v, APPLETKIND_TEXT, reinterpret_cast<INT_PTR>(buffer), key);
                // If the table refuses the record nothing else refers to the buffer, so it is
                // released here.
                if (APPLETAddVariable(applet, &v) != 0) APPLETRelease(applet, buffer);
            }
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// The source bytes are copied as stored, together with any end mark among them. Copying a variable
// onto itself works because Replace fills the new buffer before it releases the old one.
int APPLETStrCpy(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        size_t stored = 0;
        const char *source = APPLETDecodeText(applet, &frame, 1, &stored);
        if (!applet->error) Store(applet, key, source, stored);
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// Joins by building a new buffer from the old text and the source, so the old buffer's size sets
// no limit on the result.
int APPLETStrCat(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        size_t stored = 0;
        const char *source = APPLETDecodeText(applet, &frame, 1, &stored);
        LONG index;
        VALUE record;
        if (!applet->error && FindDestination(applet, key, &index, &record)) {
            const char *old = reinterpret_cast<const char *>(record.value);
            // The old text is measured without its end mark, so the source follows directly and
            // its own mark ends the result: with "abc" in the variable, d is 3 and the source
            // starts at byte 3. A variable left without a buffer counts as empty.
            const size_t d = old ? TextLength(old, APPLETBufferSize(old)) : 0;
            Replace(applet, index, &record, old, d, source, stored);
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// Limits a position of "strsub" to m (unsigned comparison: negative positions become m).
static LONG Limit(LONG p, LONG m) { return static_cast<DWORD>(p) < static_cast<DWORD>(m) ? p : m; }

// Copies the bytes from the lower position up to, but not including, the higher one. Positions
// count from 0 and may come in either order. The result is the length of the piece, even when
// there is no destination to store it in.
int APPLETStrSub(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG n = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        size_t stored = 0;
        const char *source = APPLETDecodeText(applet, &frame, 1, &stored);
        LONG first = APPLETDecodeInt(applet, &frame, 2, 0);
        LONG last = APPLETDecodeInt(applet, &frame, 3, 0);
        if (!applet->error) {
            // Sources shorter than 2 bytes give the empty piece.
            const LONG m = stored >= 2 ? static_cast<LONG>(stored - 2) : 0;
            // With 7 stored bytes m is 5. Positions 4 and 1 are within range and get swapped, so
            // bytes 1 to 3 are copied and n is 3. Positions 2 and -1 become 2 and 5, which also
            // gives 3 bytes.
            first = Limit(first, m);
            last = Limit(last, m);
            if (last < first) {
                const LONG t = first;
                first = last;
                last = t;
            }
            n = last - first;
            LONG index;
            VALUE record;
            if (FindDestination(applet, key, &index, &record))
                Replace(applet, index, &record, source + first, static_cast<size_t>(n), endmark, 1);
        }
    }
    return APPLETEndFrame(applet, &frame, n);
}

int APPLETStrFromInt(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        const LONG number = APPLETDecodeInt(applet, &frame, 1, 0);
        if (!applet->error) {
            char work[32];
            // snprintf counts the end mark but not its closing zero byte. For -42 length is 4, so
            // 4 bytes are stored and the result is 3. The longest 32-bit number takes 11
            // characters, so work has room to spare.
            const int length = snprintf(work, sizeof(work), "%ld%c", static_cast<long>(number), APPLETENDMARK);
            result = length - 1;
            Store(applet, key, work, static_cast<size_t>(length));
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

// Makes a text of one character from the low 8 bits of the number, so 321 gives byte 65, "A". A
// multiple of 256 gives byte 0 and so an empty text.
int APPLETStrFromChar(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 1;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        const LONG character = APPLETDecodeInt(applet, &frame, 1, 0);
        if (!applet->error) {
            const char work[2] = {static_cast<char>(character & 0xFF), APPLETENDMARK};
            // Character 0 ends the work text at once: the variable becomes empty.
            const size_t length = work[0] ? 2 : 0;
            // The result is the stored length less one, as in APPLETStrFromInt: 2 - 1 is 1, and
            // the empty text gives 0 - 1, which is -1.
            result = work[0] ? 1 : -1;
            Store(applet, key, work, length);
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETStrGetTime(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 24;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        if (!applet->error) {
            // The names are fixed English ones, so the text does not change with the language
            // settings of the system.
            static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
            static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            SYSTEMTIME now;
            GetLocalTime(&now);
            // The remainder here and the range test for the month keep both table lookups inside
            // their arrays whatever the clock reports.
            const char *day = days[now.wDayOfWeek % 7];
            const char *month = months[(now.wMonth >= 1 && now.wMonth <= 12) ? now.wMonth - 1 : 0];
            char calendar[64];
            // The fields and separators add up to 3+1+3+1+2+1+8+1+4 = 24 characters. The
            // remainders keep each number within its width, so that sum holds.
            snprintf(calendar, sizeof(calendar), "%.3s %.3s %2u %02u:%02u:%02u %04u", day, month,
                     static_cast<unsigned>(now.wDay % 100), static_cast<unsigned>(now.wHour % 100),
                     static_cast<unsigned>(now.wMinute % 100), static_cast<unsigned>(now.wSecond % 100),
                     static_cast<unsigned>(now.wYear % 10000));
            char work[32];
            // The format fixes the text at exactly 24 characters, so length is 25 with the end
            // mark, and the constant result of 24 is the length without it.
            const int length = snprintf(work, sizeof(work), "%24.24s%c", calendar, APPLETENDMARK);
            Store(applet, key, work, static_cast<size_t>(length));
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETStrLen(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        size_t stored = 0;
        const char *text = APPLETDecodeText(applet, &frame, 0, &stored);
        if (text && !applet->error) {
            // The search also stops at a zero byte, so a text with a zero byte ahead of its end
            // mark measures 0 as well.
            const size_t n = TextLength(text, stored);
            // A text without end mark measures 0.
            result = (n < stored && text[n] == APPLETENDMARK) ? static_cast<LONG>(n) : 0;
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

// Only the letters A to Z change, for example 65 to 97. Bytes above 127 stay as they are, so
// accented letters must match exactly even when case is ignored.
static unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Gives 1 for a match and 0 for a difference, not an order. A text that can't be decoded, or any
// error, also gives 0.
static int Compare(APPLET *applet, int ignorecase) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        size_t sa = 0;
        size_t sb = 0;
        const char *a = APPLETDecodeText(applet, &frame, 0, &sa);
        const char *b = APPLETDecodeText(applet, &frame, 1, &sb);
        if (a && b && !applet->error) {
            const size_t la = TextLength(a, sa);
            const size_t lb = TextLength(b, sb);
            // Only the length of the shorter text is compared, so a text matches any longer one
            // that begins with it: "abc" and "abcdef" give 1, and an empty text matches
            // everything.
            const size_t k = la < lb ? la : lb;
            result = 1;
            for (size_t i = 0; i < k; ++i) {
                unsigned char x = static_cast<unsigned char>(a[i]);
                unsigned char y = static_cast<unsigned char>(b[i]);
                if (ignorecase) {
                    x = Lower(x);
                    y = Lower(y);
                }
                if (x != y) {
                    result = 0;
                    break;
                }
            }
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETStrCmp(APPLET *a, HWND) { return Compare(a, 0); }
int APPLETStrCmpI(APPLET *a, HWND) { return Compare(a, 1); }

int APPLETStrGetChar(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        size_t stored = 0;
        const char *text = APPLETDecodeText(applet, &frame, 0, &stored);
        LONG position = APPLETDecodeInt(applet, &frame, 1, 0);
        if (text && !applet->error) {
            // This is the same limit as in APPLETStrSub. With 7 stored bytes it is 5, so position
            // 9 reads byte 5.
            const LONG limit = static_cast<LONG>(stored) - 2;
            if (position >= limit) position = limit;
            // Negative positions, and the limit of a source shorter than 2 bytes, read byte 0.
            if (position < 0) position = 0;
            // The cast to unsigned char keeps the result between 0 and 255 for bytes above 127. A
            // source with no stored bytes gives 0.
            result = static_cast<size_t>(position) < stored ? static_cast<unsigned char>(text[position]) : 0;
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

// Works in place on the variable's own buffer, since changing case never changes the length;
// Replace and a new record are not needed.
static int ChangeCase(APPLET *applet, int upper) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_STRINGVAR);
        LONG index;
        VALUE record;
        // A variable can be without a buffer after a failed allocation in Replace, so the address
        // is checked before use.
        if (!applet->error && FindDestination(applet, key, &index, &record) && record.value) {
            char *text = reinterpret_cast<char *>(record.value);
            const size_t n = TextLength(text, APPLETBufferSize(text));
            for (size_t i = 0; i < n; ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                // Both tests use c, the byte as it was read, and upper lets just one of them
                // apply. Letters outside A to Z and a to z are left alone.
                if (upper && c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 32);
                if (!upper && c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c + 32);
            }
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETStrUpr(APPLET *a, HWND) { return ChangeCase(a, 1); }
int APPLETStrLwr(APPLET *a, HWND) { return ChangeCase(a, 0); }
