// Fuzz target of the script interpreter: any bytes as the program text of a script block, run
// for a bounded number of steps on the headless backend. Whatever the program, starting,
// stepping and releasing must end without a fault, inside the script's memory budget.
#include <cstdint>
#include <cstring>

#include "applet/applet.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

constexpr int kMaxSteps = 4000;

struct Bench {
    HWND window = 0;

    Bench() {
        vexa::platform::Options options;
        options.screen_width = 160;
        options.screen_height = 120;
        vexa::platform::Initialize(options, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FuzzApplet";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "FuzzApplet", "", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, 0, 0, 0, nullptr);
        // Small enough that a script building texts or arrays in a loop meets the budget soon.
        appletmemorybudget = 4u * 1024u * 1024u;
    }
};

// "sleep" waits in virtual time but in slices of 100 ms each, so a huge argument costs real
// time; inputs that sleep are cut to a sleep-free program by blanking the keyword. Outside a
// text the line cleaner drops every byte up to 32, so "s le\1ep" is "sleep" too.
void DisarmSleep(char *text, std::size_t size) {
    static const char kWord[] = "sleep";
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t at = i, matched = 0;
        while (at < size && matched < 5) {
            unsigned char c = static_cast<unsigned char>(text[at]);
            if (matched > 0 && c <= 32 && c != 0) {
                ++at;
                continue;
            }
            if ((c | 0x20) != static_cast<unsigned char>(kWord[matched])) break;
            ++matched, ++at;
        }
        if (matched == 5) text[i] = 'x';
    }
}

}  // namespace

// Font lookups fill fontconfig's and pango's caches once for the process; they are not leaks
// of the interpreter.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libglib\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Bench bench;
    if (size > 64 * 1024) return 0;
    // The program text as the block store holds it: the bytes and a zero byte.
    HGLOBAL program = GlobalAlloc(GHND, size + 1);
    char *text = static_cast<char *>(GlobalLock(program));
    if (!text) return 0;
    std::memcpy(text, data, size);
    DisarmSleep(text, size);
    GlobalUnlock(program);

    BLOCK block{};
    block.hdata = program;
    static APPLET applet;
    if (APPLETInitApplet(&applet, bench.window, &block, 0x102030, 0, 0, 0, 0, 0)) {
        for (int step = 0; step < kMaxSteps; ++step)
            if (APPLETProcessLine(&applet, bench.window)) break;
        APPLETFreeApplet(&applet);
        if (applet.memoryused != 0) __builtin_trap();  // every script-made buffer given back
    }
    GlobalFree(program);
    return 0;
}
