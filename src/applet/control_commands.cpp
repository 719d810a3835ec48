// Arithmetic, comparison and logic, jumps, loops and subroutines, integer variables and
// arrays, waiting, beeping, the clock and the random generator.
#include <cmath>

#include "applet/applet_commands.h"
#include "show/random.h"
#include "shell/saver_shell.h"

// Runs the script commands for integer arithmetic, branching, looping, subroutines, variables and
// arrays, plus waiting, the clock and random numbers. Each handler opens a frame, returns at once
// if that yields a nonzero code, decodes its arguments by index, and closes the frame with an
// integer result. Simple operators share one frame routine and differ only in the function or
// selector passed to it. Control flow works by changing the applet's current line, and loops and
// subroutines keep their line records on the same value stack that carries arguments, so those
// records must be pushed and popped after the frame has taken its arguments off.
typedef LONG (*BINARYOP)(APPLET *applet, LONG a, LONG b);

// Keeps the low 32 bits of a 64-bit result. The route through unsigned types avoids signed
// overflow: 2147483647 + 1 comes out as -2147483648.
static LONG Wrap(long long v) { return static_cast<LONG>(static_cast<DWORD>(static_cast<unsigned long long>(v))); }

// The two-operand family: two integers in, one integer out, no variable changed.
static int Binary(APPLET *applet, BINARYOP op) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    // A nonzero code ends the command here, without APPLETEndFrame; every handler below follows
    // the same pattern.
    if (code) return code;
    // Stays 0 when the argument count is rejected; the frame is still ended, so the arguments are
    // freed on that path too.
    LONG result = 0;
    if (frame.countok) {
        // Both operands are decoded before the operator runs, so an operator never sees a missing
        // value: one that fails to decode arrives as 0.
        const LONG a = APPLETDecodeInt(applet, &frame, 0, 0);
        const LONG b = APPLETDecodeInt(applet, &frame, 1, 0);
        result = op(applet, a, b);
    }
    return APPLETEndFrame(applet, &frame, result);
}

static LONG OpAdd(APPLET *, LONG a, LONG b) { return Wrap(static_cast<long long>(a) + b); }
static LONG OpSub(APPLET *, LONG a, LONG b) { return Wrap(static_cast<long long>(a) - b); }
// The product of two 32-bit values fits in 64 bits, so only Wrap loses digits: 65536 * 65536 gives
// 0.
static LONG OpMul(APPLET *, LONG a, LONG b) { return Wrap(static_cast<long long>(a) * b); }
// The quotient of the most negative integer by -1 does not fit: it wraps to that integer
// again (and the remainder is 0), as 32-bit arithmetic wraps everywhere else.
static LONG OpDiv(APPLET *applet, LONG a, LONG b) {
    // Dividing by zero records the error and then goes on with 1, so 7 / 0 yields 7 alongside the
    // error code.
    if (b == 0) {
        APPLETSetError(applet, APPLETERR_DIVIDEBYZERO);
        b = 1;
    }
    // Must come before the plain division, because the most negative integer divided by -1
    // overflows in 32 bits, which is undefined and can trap. Other quotients truncate toward zero:
    // -7 / 2 is -3.
    if (b == -1) return Wrap(-static_cast<long long>(a));
    return a / b;
}
static LONG OpMod(APPLET *applet, LONG a, LONG b) {
    // With the divisor replaced by 1 the remainder is 0, so 7 mod 0 gives 0 plus the error. For
    // ordinary divisors the sign follows the dividend: -7 mod 3 is -1.
    if (b == 0) {
        APPLETSetError(applet, APPLETERR_DIVIDEBYZERO);
        b = 1;
    }
    if (b == -1) return 0;
    return a % b;
}
static LONG OpShiftLeft(APPLET *, LONG a, LONG b) {
    // Only the low five bits of the count are used, since shifting by 32 or more is undefined: a
    // count of 33 shifts by 1, and -1 shifts by 31. Shifting as unsigned lets bits move into the
    // sign position.
    return static_cast<LONG>(static_cast<DWORD>(a) << (static_cast<DWORD>(b) & 31));
}
// The count is masked as in the left shift, but the value stays signed, so the sign bit is copied
// in: -8 shifted by 1 gives -4.
static LONG OpShiftRight(APPLET *, LONG a, LONG b) { return a >> (static_cast<DWORD>(b) & 31); }
static LONG OpBitAnd(APPLET *, LONG a, LONG b) { return a & b; }
static LONG OpBitOr(APPLET *, LONG a, LONG b) { return a | b; }
static LONG OpBitXor(APPLET *, LONG a, LONG b) { return a ^ b; }
static LONG OpIsEqual(APPLET *, LONG a, LONG b) { return a == b; }
static LONG OpIsNotEqual(APPLET *, LONG a, LONG b) { return a != b; }
static LONG OpIsGreater(APPLET *, LONG a, LONG b) { return a > b; }
static LONG OpIsLess(APPLET *, LONG a, LONG b) { return a < b; }
static LONG OpIsGreaterEqual(APPLET *, LONG a, LONG b) { return a >= b; }
static LONG OpIsLessEqual(APPLET *, LONG a, LONG b) { return a <= b; }
// There is no short circuit at script level: both operands were evaluated and decoded before this
// runs. Any nonzero operand counts as true, and the result is exactly 0 or 1.
static LONG OpAnd(APPLET *, LONG a, LONG b) { return a != 0 && b != 0; }
static LONG OpOr(APPLET *, LONG a, LONG b) { return a != 0 || b != 0; }
static LONG OpMax(APPLET *, LONG a, LONG b) { return a > b ? a : b; }
static LONG OpMin(APPLET *, LONG a, LONG b) { return a < b ? a : b; }
// Powers outside 32 bits (also 0 to a negative power, which is infinite) are clamped to the
// nearest 32-bit value; a result that is not a number gives 0.
static LONG OpPow(APPLET *, LONG a, LONG b) {
    // Truncation drops fractions toward zero, so 2 to the power -1 (0.5) becomes 0.
    const double v = std::trunc(std::pow(static_cast<double>(a), static_cast<double>(b)));
    if (std::isnan(v)) return 0;
    // The range tests precede the cast because converting an out-of-range double to an integer is
    // undefined. 2 to the power 31 is 2147483648, so it returns 2147483647.
    if (v >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit a 32-bit literal that could then be
    // negated.
    if (v <= -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(v);
}

int APPLETAdd(APPLET *a, HWND) { return Binary(a, OpAdd); }
int APPLETSubtract(APPLET *a, HWND) { return Binary(a, OpSub); }
int APPLETMul(APPLET *a, HWND) { return Binary(a, OpMul); }
int APPLETDiv(APPLET *a, HWND) { return Binary(a, OpDiv); }
int APPLETMod(APPLET *a, HWND) { return Binary(a, OpMod); }
int APPLETShiftLeft(APPLET *a, HWND) { return Binary(a, OpShiftLeft); }
int APPLETShiftRight(APPLET *a, HWND) { return Binary(a, OpShiftRight); }
int APPLETBitAnd(APPLET *a, HWND) { return Binary(a, OpBitAnd); }
int APPLETBitOr(APPLET *a, HWND) { return Binary(a, OpBitOr); }
int APPLETBitXor(APPLET *a, HWND) { return Binary(a, OpBitXor); }
int APPLETIsEqual(APPLET *a, HWND) { return Binary(a, OpIsEqual); }
int APPLETIsNotEqual(APPLET *a, HWND) { return Binary(a, OpIsNotEqual); }
int APPLETIsGreaterThan(APPLET *a, HWND) { return Binary(a, OpIsGreater); }
int APPLETIsLessThan(APPLET *a, HWND) { return Binary(a, OpIsLess); }
int APPLETIsGreaterThanOrEqualTo(APPLET *a, HWND) { return Binary(a, OpIsGreaterEqual); }
int APPLETIsLessThanOrEqualTo(APPLET *a, HWND) { return Binary(a, OpIsLessEqual); }
int APPLETAnd(APPLET *a, HWND) { return Binary(a, OpAnd); }
int APPLETOr(APPLET *a, HWND) { return Binary(a, OpOr); }
int APPLETMax(APPLET *a, HWND) { return Binary(a, OpMax); }
int APPLETMin(APPLET *a, HWND) { return Binary(a, OpMin); }
int APPLETPow(APPLET *a, HWND) { return Binary(a, OpPow); }

// The one-operand commands.
static int Unary(APPLET *applet, int which) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const LONG a = APPLETDecodeInt(applet, &frame, 0, 0);
        // The selector comes from the three wrappers below: 0 is the absolute value, 1 is logical
        // not, and anything else draws a random number.
        switch (which) {
            case 0:
                // Negating in 64 bits avoids overflow; the most negative integer has no positive
                // counterpart and wraps back to itself.
                result = a < 0 ? Wrap(-static_cast<long long>(a)) : a;
                break;
            case 1:
                result = a == 0;
                break;
            default:
                // A zero argument gives 0 without drawing a number, since a remainder by zero is
                // undefined.
                result = a == 0 ? 0 : GetRandom() % a;
                break;
        }
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETAbs(APPLET *a, HWND) { return Unary(a, 0); }
int APPLETNot(APPLET *a, HWND) { return Unary(a, 1); }
int APPLETRandom(APPLET *a, HWND) { return Unary(a, 2); }

// Counts days from the Unix epoch to a Gregorian date, using years that start in March so that a
// leap day falls at the end of its year. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy
// 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
static long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February belong to the previous March-based year.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, which keeps yoe
    // within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int APPLETGetSystemTime(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    SYSTEMTIME now;
    // Reads UTC, so the result does not depend on the time zone.
    GetSystemTime(&now);
    const long long seconds =
        DaysFromCivil(now.wYear, now.wMonth, now.wDay) * 86400 + now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
    // The sum is built in 64 bits and then wrapped, so counts beyond 2147483647 seconds turn
    // negative.
    return APPLETEndFrame(applet, &frame, Wrap(seconds));
}

// No system sound exists on this platform; the call is accepted and does nothing audible.
int APPLETBeep(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    // The value is dropped, but decoding it still lets a bad argument set the error.
    if (frame.countok) APPLETDecodeInt(applet, &frame, 0, 0);
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETSleep(APPLET *applet, HWND hwnd) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    if (frame.countok) {
        LONG remaining = APPLETDecodeInt(applet, &frame, 0, 0);
        // Waits in slices of at most 100 ms so that a closed window or an abort is noticed between
        // them: 250 runs as 100, 100, 50. Zero or a negative time does not wait, and the result is
        // 1 even when the wait is cut short.
        while (remaining > 0 && IsWindow(hwnd) && !CheckForAbort(hwnd)) {
            const LONG slice = remaining > 100 ? 100 : remaining;
            Sleep(static_cast<DWORD>(slice));
            remaining -= slice;
        }
    }
    return APPLETEndFrame(applet, &frame, 1);
}

// Looks a label up and jumps to its line; returns the line (0 when absent).
static LONG Jump(APPLET *applet, DWORD key) {
    VALUE label;
    // Primes the name with a value that differs from the key in its lowest bit, so it can equal
    // the key only if the lookup filled in a real label.
    APPLETMakeValue(&label, 0, 0, key ^ 1);
    APPLETFindLabel(applet, &label, key);
    if (label.name != key) {
        APPLETSetError(applet, APPLETERR_NOLABEL);
        return 0;
    }
    // Reached only for a found label; a failed lookup leaves the current line as it was.
    applet->line = APPLETGetIntFromValue(&label);
    return applet->line;
}

int APPLETGoTo(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_LABEL);
        result = Jump(applet, key);
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETIf(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG condition = 0;
    if (frame.countok) {
        condition = APPLETDecodeInt(applet, &frame, 0, 0);
        // The label argument is decoded even when the condition is 0, so a malformed one is
        // reported either way, while a label that does not exist is noticed only when the jump is
        // taken.
        const DWORD key = APPLETDecodeName(applet, &frame, 1, VALUE_LABEL);
        if (condition != 0) Jump(applet, key);
    }
    // The result is the condition's own value, not reduced to 0 or 1.
    return APPLETEndFrame(applet, &frame, condition);
}

int APPLETGoSub(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_LABEL);
        VALUE back;
        // Must be saved before Jump overwrites the current line; APPLETReturn later restores
        // exactly this line.
        APPLETMakeValue(&back, VALUE_RETURN, applet->line, 0);
        APPLETPush(applet, &back);
        // After a failed push the lookup fails too, and the line ends with code 14.
        result = Jump(applet, key);
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETReturn(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    VALUE top;
    // An unchanged depth after the pop means nothing was taken and top holds no usable value, so
    // it is examined only when the depth moved.
    const LONG depth = applet->stackdepth;
    APPLETPop(applet, &top);
    if (applet->stackdepth != depth) {
        // A record of another kind means the subroutine left something above its return record.
        // That record has already been popped, and the current line stays unchanged.
        if (top.type & VALUE_RETURN)
            applet->line = APPLETGetIntFromValue(&top);
        else
            APPLETSetError(applet, APPLETERR_STACKCORRUPTED);
    }
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETDo(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    VALUE start;
    // Records the line of the loop start for the matching APPLETWhile, which pops it on each pass.
    APPLETMakeValue(&start, VALUE_DO, applet->line, 0);
    APPLETPush(applet, &start);
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETWhile(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG condition = 0;
    if (frame.countok) {
        condition = APPLETDecodeInt(applet, &frame, 0, 0);
        VALUE top;
        const LONG depth = applet->stackdepth;
        // The loop record is popped whether or not the condition holds, so leaving the loop also
        // clears it from the stack.
        APPLETPop(applet, &top);
        if (applet->stackdepth != depth) {
            if (!(top.type & VALUE_DO))
                APPLETSetError(applet, APPLETERR_WHILEBEFOREDO);
            else if (condition != 0)
                applet->line = APPLETGetIntFromValue(&top) - 1;
        }
    }
    return APPLETEndFrame(applet, &frame, condition);
}

int APPLETFunctionEnd(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    // Ending the script travels through the error channel: APPLETEndFrame returns this code to the
    // caller.
    if (frame.countok) APPLETSetError(applet, APPLETERR_END);
    return APPLETEndFrame(applet, &frame, 1);
}

int APPLETDeclareIntVariable(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG initial = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_INTVAR);
        initial = APPLETDecodeInt(applet, &frame, 1, 0);
        VALUE v;
        APPLETMakeValue(&v, APPLETKIND_INTEGER, initial, key);
        APPLETAddVariable(applet, &v);
    }
    return APPLETEndFrame(applet, &frame, initial);
}

// "inc" and "dec": the first record with the key changes when it is an integer.
static int Step(APPLET *applet, int sign) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_INTVAR);
        // The step falls back to 1, where the other integer arguments in these handlers fall back
        // to 0.
        const LONG step = APPLETDecodeInt(applet, &frame, 1, 1);
        LONG old = 0;
        const LONG i = APPLETFindVariableIndex(applet, key);
        VALUE v;
        if (i >= 0 && APPLETGetVariable(applet, &v, i) == 0) {
            if (v.type & VALUE_INT) {
                old = APPLETGetIntFromValue(&v);
                // The sum is formed in 64 bits, so negating the most negative step cannot
                // overflow. Only the value changes; the record keeps its name and type when
                // written back to the same index.
                v.value = Wrap(static_cast<long long>(old) + sign * static_cast<long long>(step));
                APPLETPutVariable(applet, &v, i);
            } else {
                APPLETSetError(applet, APPLETERR_ASSIGNMENT);
            }
        }
        // Computed outside the lookup: with no integer variable found, old is still 0 and the
        // result is just the signed step, for example -3 for a decrement by 3.
        result = Wrap(static_cast<long long>(old) + sign * static_cast<long long>(step));
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETInc(APPLET *a, HWND) { return Step(a, 1); }
int APPLETDec(APPLET *a, HWND) { return Step(a, -1); }

int APPLETDeclareArray(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG count = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_ARRAY);
        count = APPLETDecodeInt(applet, &frame, 1, 0);
        // Clamping comes before the allocation, so a zero or negative count yields one element and
        // the size multiplication starts from a bounded value.
        if (count < 1) count = 1;
        if (count > APPLETMAXARRAY) count = APPLETMAXARRAY;
        void *elements = APPLETAllocate(applet, static_cast<size_t>(count) * 4);
        if (!elements) {
            APPLETSetError(applet, APPLETERR_MEMORY);
        } else {
            VALUE v;
            // The element count is packed into the upper 16 bits of the type, so 10 elements add
            // 0xA0000 and Element reads 10 back with a shift. APPLETMAXARRAY must therefore fit in
            // 16 bits, and the kind must stay within the lower 16.
            APPLETMakeValue(&v, APPLETKIND_ARRAY + (static_cast<DWORD>(count) << 16),
                            reinterpret_cast<INT_PTR>(elements), key);
            // If the variable cannot be added, no record refers to the buffer, so it is released
            // here.
            if (APPLETAddVariable(applet, &v) != 0) APPLETRelease(applet, elements);
        }
    }
    return APPLETEndFrame(applet, &frame, count);
}

// The element an index names, or null (code 4) when the variable has no such element.
static LONG *Element(APPLET *applet, DWORD key, LONG index) {
    VALUE v;
    // The same priming as in Jump: the name can match only after a successful lookup.
    APPLETMakeValue(&v, 0, 0, key ^ 1);
    APPLETFindVariable(applet, &v, key);
    if (v.name != key) {
        APPLETSetError(applet, APPLETERR_NOVARIABLE);
        return nullptr;
    }
    // A variable that is not an array gets a count of 0, so every index fails below.
    const LONG count = (v.type & VALUE_ARRAY) ? static_cast<LONG>(v.type >> 16) : 0;
    LONG *elements = reinterpret_cast<LONG *>(v.value);
    // The order matters: for a non-array the index test stops the evaluation before its value
    // could be treated as a buffer address. The last test confirms that the buffer really holds
    // count elements of 4 bytes; with 3 elements, indexes 0 to 2 pass.
    if (index < 0 || index >= count || !elements || APPLETBufferSize(elements) < static_cast<size_t>(count) * 4) {
        APPLETSetError(applet, APPLETERR_VALUE);
        return nullptr;
    }
    return elements + index;
}

int APPLETGetArrayValue(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG result = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_ARRAY);
        const LONG index = APPLETDecodeInt(applet, &frame, 1, 0);
        // When Element returns null the error is already set and the result stays 0.
        if (LONG *e = Element(applet, key, index)) result = *e;
    }
    return APPLETEndFrame(applet, &frame, result);
}

int APPLETSetArrayValue(APPLET *applet, HWND) {
    APPLETFRAME frame;
    const int code = APPLETBeginFrame(applet, &frame);
    if (code) return code;
    LONG value = 0;
    if (frame.countok) {
        const DWORD key = APPLETDecodeName(applet, &frame, 0, VALUE_ARRAY);
        const LONG index = APPLETDecodeInt(applet, &frame, 1, 0);
        // Decoded before the element is looked up, so the returned pointer is used immediately.
        // The command's result is this value even when no element was written.
        value = APPLETDecodeInt(applet, &frame, 2, 0);
        if (LONG *e = Element(applet, key, index)) *e = value;
    }
    return APPLETEndFrame(applet, &frame, value);
}
