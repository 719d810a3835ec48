// Fuzz target of the whole saver: any bytes as a saver file, loaded and played for 5 virtual
// seconds by the runtime on the headless backend, as `vexa render` plays it. The first byte
// picks the run (bit 0: palette display, bit 1: 1 ms tick, bits 2-3: timed input, bit 4: preview,
// bit 5: configuration dialog); the rest is the file, whose end
// record is made to match again so that mutations inside the blocks reach the show. Whatever
// the file, the run must end without a fault, and once the saver window is gone no global
// memory object, GDI object, device context, window or timer of the show may be left.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/trailer.h"
#include "saverfile/writer.h"
#include "shell/saver_shell.h"

namespace {

// The input with its end record made to match again; the input as it is when it has none.
SAVERBYTES Resealed(const std::uint8_t *data, std::size_t size) {
    SAVERBYTES out(data, data + size);
    if (size < SCRENDSIZE + SCRHEADERSIZE) return out;
    SCREND end;
    std::memcpy(&end, data + size - SCRENDSIZE, SCRENDSIZE);
    std::size_t distance = end.headerdistance ^ HEADERDISTANCEMASK;
    if (end.tag != TAG_ENDB || distance > size || size - distance + SCRHEADERSIZE > size - SCRENDSIZE) return out;
    out.resize(size - SCRENDSIZE);
    EndSaverFile(out, size - distance);
    return out;
}

// Timed input of a run: none, a late mouse move (ends a show), keys typed into a script, or
// clicks; each ends or feeds the show at a different time.
void AddInput(int schedule, vexa::platform::Options *options) {
    static const char *const kSchedules[4][3] = {
        {nullptr, nullptr, nullptr},
        {"4500:mousemove:40,30", nullptr, nullptr},
        {"700:type:Ab1 ", "2100:key:Return", "3300:key:Escape"},
        {"1200:click", "2600:mousemove:5,5", "2601:click"},
    };
    for (const char *text : kSchedules[schedule & 3])
        if (text) vexa::platform::ParseInputEvent(text, &options->input, nullptr);
}

}  // namespace

// Font lookups fill fontconfig's and pango's caches once for the process, and the soundfont
// stays loaded; they are not leaks of the show.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libglib\nleak:libfluidsynth\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 256 * 1024) return 0;
    static const std::string path = "/tmp/vexa-fuzz-saver-" + std::to_string(::getpid()) + ".scr";
    const std::uint8_t mode = data[0];
    SAVERBYTES file = Resealed(data + 1, size - 1);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    vexa::platform::Options options;
    options.screen_width = 160;
    options.screen_height = 120;
    options.bits = (mode & 1) ? 8 : 32;
    options.timer_resolution_ms = (mode & 2) ? 1 : 55;
    options.end_ms = 5000;
    options.module_path = path;
    AddInput(mode >> 2, &options);
    const bool preview = (mode & 0x10) != 0;
    const bool config = !preview && (mode & 0x20) != 0;  // the configuration dialog, with typed input
    if (!vexa::platform::Initialize(options, nullptr)) return 0;
    HWND pane = 0;
    if (preview) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FuzzPreviewPane";
        RegisterClassA(&wc);
        pane = CreateWindowExA(0, "FuzzPreviewPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, 0, 0, 0, nullptr);
    }
    std::string command = preview ? "p " + std::to_string(pane) : config ? "c" : "s";
    WinMain(GetModuleHandleA(nullptr), 0, command.data(), SW_SHOWNORMAL);
    if (pane) DestroyWindow(pane);
    const vexa::platform::LiveHandles live = vexa::platform::CountLiveHandles();
    if (!live.Empty()) {  // the show gave back all it took
        std::fprintf(stderr, "left behind: %zu memory, %zu GDI, %zu DC, %zu windows, %zu timers, %zu files\n",
                     live.memory, live.gdi_objects, live.dcs, live.windows, live.timers, live.files);
        __builtin_trap();
    }
    vexa::platform::Shutdown();
    return 0;
}
