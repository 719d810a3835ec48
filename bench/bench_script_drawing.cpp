// What the drawing commands of scripts cost per call: a filled box, a short print, a
// 640 x 480 picture on a 24-bit and on a palette display, and a full-screen gradient.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "applet/applet.h"
#include "image/dib.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/applet_objects.h"

namespace {

// The command strings further down spell these sizes out as 640 and 480, so a change here has to
// be made there too.
constexpr int W = 640, H = 480;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A running script on a full-screen window, with picture 1 (640 x 480, 24 bits) in its list.
struct Script {
    HWND window = 0;
    HGLOBAL program = 0, pictures = 0, dib = 0;
    LONG picturecount = 0;
    APPLET applet{};
    char line[APPLETLINELENGTH + 1] = {};

    // The platform must be up before the display depth is read or a window is made, and the
    // picture must be in the list before the applet is started with that list's handle and count.
    Script(int bits, const char *command) {
        vexa::platform::Options options;
        options.screen_width = W;
        options.screen_height = H;
        options.bits = bits;
        std::string error;
        vexa::platform::Initialize(options, &error);
        // Drawing code reads this global for the display depth, so it has to match the display
        // just opened.
        devicebits = GetDisplayBits();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = "VexaBenchWindow";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "VexaBenchWindow", "bench", WS_POPUP | WS_VISIBLE, 0, 0, W, H, 0, 0, 0, nullptr);
        BYTE palette[SYSPALETTEBYTES] = {};
        dib = CreateDib(W, H, palette, 24);
        BITMAPINFOHEADER *p = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
        // Gives the picture many different colours instead of one flat area: the pixel at x = 300,
        // y = 5 gets red 44, green 5 and blue 41.
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) PutDibPixel(p, x, y, RGB(x & 255, y & 255, (x ^ y) & 255));
        GlobalUnlock(dib);
        APPLETOBJECT record{};
        // The number by which drawpicture(1,...) finds this picture.
        record.number = 1;
        record.hdata = dib;
        AddAppletObject(&pictures, &picturecount, &record);
        const char text[] = "end()\n";
        // sizeof counts the closing zero byte, so the program text takes 7 bytes, not 6.
        program = GlobalAlloc(GHND, sizeof(text));
        std::memcpy(GlobalLock(program), text, sizeof(text));
        GlobalUnlock(program);
        BLOCK block{};
        block.hdata = program;
        APPLETInitApplet(&applet, window, &block, 0, 0, pictures, picturecount, 0, 0);
        // Cleaning happens once here, so its cost stays out of the timed loop.
        APPLETCleanLine(line, command);
    }
    ~Script() {
        APPLETFreeApplet(&applet);
        vexa::platform::Shutdown();
        // The depth outlives the script, so it is put back for whatever runs next.
        devicebits = 24;
    }
    // Runs the command line once; false when it failed.
    bool Run() {
        char copy[APPLETLINELENGTH + 1];
        // Each run interprets a fresh copy, so changes made to the buffer cannot reach the next
        // run. The copying is part of the measured time.
        std::memcpy(copy, line, sizeof(copy));
        applet.x = 0;  // each print starts at the left again, on screen
        return APPLETInterpretLine(&applet, window, copy) == 0;
    }
};

void RunCommand(benchmark::State &state, int bits, const char *command) {
    Script script(bits, command);
    // This untimed run shows whether the command works at all, since the loop below does not check
    // its results.
    if (!script.Run()) {
        state.SkipWithError("the command failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(script.Run());
}

void BM_FillRect(benchmark::State &state) { RunCommand(state, 32, "fillrect(10,10,110,110)"); }
BENCHMARK(BM_FillRect);

void BM_PrintShort(benchmark::State &state) { RunCommand(state, 32, "print(\"Hello, world\")"); }
BENCHMARK(BM_PrintShort);

void BM_DrawPicture24(benchmark::State &state) { RunCommand(state, 32, "drawpicture(1,0,0)"); }
BENCHMARK(BM_DrawPicture24)->Unit(benchmark::kMillisecond);

void BM_DrawPicturePalette(benchmark::State &state) { RunCommand(state, 8, "drawpicture(1,0,0)"); }
BENCHMARK(BM_DrawPicturePalette)->Unit(benchmark::kMillisecond);

void BM_DrawPicturePaletteRemap(benchmark::State &state) { RunCommand(state, 8, "drawpicture(1,0,0,1)"); }
BENCHMARK(BM_DrawPicturePaletteRemap)->Unit(benchmark::kMillisecond);

void BM_DrawGradientFullScreen(benchmark::State &state) {
    RunCommand(state, 32, "drawgradient(255,16711680,0,0,640,480,1)");
}
BENCHMARK(BM_DrawGradientFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
