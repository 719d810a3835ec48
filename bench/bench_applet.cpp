// The script interpreter's speed on the counting loop
//     :top / @i=add(@i,1) / if(islessthan(@i,N),:top)
// (three lines an iteration: the label line runs as an empty step), through APPLETProcessLine
// alone (also with 1000 variables and 1000 labels declared before the loop's own, which an
// ordered search would pass over on every lookup), through the real show loop on the headless
// backend (one SCRIPTSTEP message a line) and on a real display (the SDL backend in a window on
// an Xvfb display, in a process of its own; a step runs several lines while nothing else
// waits), side by side with Tcl 8.6 (a proc "add" in a while loop at the script's top level, and the
// same loop inside a proc as a stricter reference) and Lua 5.4 running the same loop.
// The other interpreters are run as they are installed (tclsh8.6, lua5.4); a benchmark whose
// interpreter is missing reports that it was skipped.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "applet/applet.h"
#include "bench_process.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/block_store.h"
#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "shell/saver_shell.h"
#include "shell/show_timers.h"
#include "support/xvfb.h"

namespace {

// Iterations of one run; VEXA_BENCH_COUNT sets fewer for a run under an instruction counter.
const long kCount = [] {
    const char *count = std::getenv("VEXA_BENCH_COUNT");
    const long n = count ? std::atol(count) : 0;
    return n > 0 ? n : 1000000L;
}();

// The loop, after `others` variables and labels declared before its own.
std::string CountingLoop(long n, int others = 0) {
    std::string text;
    for (int i = 0; i < others; ++i) text += "declareint(@v" + std::to_string(i) + ")\n:l" + std::to_string(i) + "\n";
    return text + "declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i," + std::to_string(n) + "),:top)\nend()\n";
}

void Rates(benchmark::State &state, long iterations) {
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
    state.counters["lines/s"] = benchmark::Counter(3.0 * static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void BM_AppletProcessLine(benchmark::State &state) {
    vexa::platform::Options options;
    std::string error;
    vexa::platform::Initialize(options, &error);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BenchApplet";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "BenchApplet", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
    const std::string text = CountingLoop(kCount, static_cast<int>(state.range(0)));
    HGLOBAL program = GlobalAlloc(GHND, text.size() + 1);
    std::memcpy(GlobalLock(program), text.data(), text.size());
    GlobalUnlock(program);
    BLOCK block{};
    block.hdata = program;
    static APPLET applet;
    long iterations = 0;
    for (auto _ : state) {
        if (!APPLETInitApplet(&applet, window, &block, 0, 0, 0, 0, 0, 0)) {
            state.SkipWithError("the script does not start");
            break;
        }
        while (APPLETProcessLine(&applet, window) == 0) {
        }
        if (applet.error != APPLETERR_END) state.SkipWithError("the loop did not end by \"end\"");
        APPLETFreeApplet(&applet);
        iterations += kCount;
    }
    Rates(state, iterations);
    GlobalFree(program);
    vexa::platform::Shutdown();
}
BENCHMARK(BM_AppletProcessLine)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// Closes the saver window when the item after the script starts; times the script item.
class EndAfterScript : public vexa::platform::Observer {
public:
    bool script_seen = false;
    bool closing = false;
    std::chrono::steady_clock::time_point started, ended;
    void AfterDispatch(const MSG &msg) override {
        if (closing || msg.hwnd != hMainWindow || msg.message != WM_TIMER || (DWORD)msg.wParam != NEXTITEM) return;
        HGLOBAL handle = (HGLOBAL)GetWindowLongA(msg.hwnd, GWL_USERDATA);
        const BLOCKSET *set = handle ? (const BLOCKSET *)GlobalLock(handle) : nullptr;
        if (!set) return;
        const DWORD type = set->block.type;
        GlobalUnlock(handle);
        if (type == TAG_APPL) {
            script_seen = true;
            started = std::chrono::steady_clock::now();
        } else if (script_seen) {
            ended = std::chrono::steady_clock::now();
            closing = true;
            PostMessageA(hMainWindow, WM_CLOSE, 0, 0);
        }
    }
};

std::string SaverWithScript(const std::string &program) {
    SCRHEADER head{};
    head.tag = TAG_HEAD;
    head.version = SCRHEADER_VERSION;
    head.screenwide = 640;
    head.screendeep = 480;
    SAVERBYTES out;
    const std::size_t at = BeginSaverFile(out, head, nullptr, 0);
    SCRAPPLET record{};
    record.tag = TAG_APPL;
    record.flags = SCRFLAG_VALID;
    SAVERBYTES data(program.begin(), program.end());
    data.push_back(0);
    AppendSaverBlock(out, &record, sizeof record, data.data(), data.size());
    EndSaverFile(out, at);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexa-bench-applet-" + std::to_string(::getpid()) + ".scr"))
            .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// Runs the saver at `path` with these options through WinMain; the seconds of its script item,
// or -1 when the show did not get past it.
double ScriptItemSeconds(vexa::platform::Options options, const std::string &path) {
    options.module_path = path;
    std::string error;
    if (!vexa::platform::Initialize(options, &error)) return -1;
    EndAfterScript observer;
    vexa::platform::SetObserver(&observer);
    char command[] = "s";
    WinMain(GetModuleHandleA(nullptr), 0, command, SW_SHOWNORMAL);
    vexa::platform::SetObserver(nullptr);
    vexa::platform::Shutdown();
    return observer.closing ? std::chrono::duration<double>(observer.ended - observer.started).count() : -1;
}

void BM_AppletShowLoop(benchmark::State &state) {
    const std::string path = SaverWithScript(CountingLoop(kCount));
    long iterations = 0;
    for (auto _ : state) {
        if (ScriptItemSeconds(vexa::platform::Options{}, path) < 0) {
            state.SkipWithError("the show did not get past the script");
            break;
        }
        iterations += kCount;
    }
    Rates(state, iterations);
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppletShowLoop)->Unit(benchmark::kMillisecond);

double TimedExternal(const std::string &interpreter, const std::string &extension, const std::string &script);
bool Installed(const std::string &program);

// The loop inside a proc of Tcl, where Tcl keeps i and n in compiled local slots instead of
// looking them up by name: the reference of the show on a display.
std::string TclInProc() {
    return "proc add {a b} {expr {$a + $b}}\n"
           "proc run {n} {\n  set i 0\n  while {$i < $n} {set i [add $i 1]}\n}\n"
           "set t [clock microseconds]\nrun " +
           std::to_string(kCount) +
           "\n"
           "puts [expr {([clock microseconds] - $t) / 1e6}]\n";
}

// The same show on a real display: the SDL backend in a 640 x 480 window on an Xvfb display, in
// a child process; the time of the script item alone, and its speed against Tcl's loop in a
// proc (the goal: at least 1). Tcl runs right after each run of the show, and the ratio is that
// of the best run of each: on a shared machine both then meet the same load.
void BM_AppletShowLoopOnDisplay(benchmark::State &state) {
    vexa::testing::XvfbDisplay display;
    if (!display.Start()) {
        state.SkipWithError("Xvfb is not installed; skipped");
        return;
    }
    const std::string path = SaverWithScript(CountingLoop(kCount));
    const bool tcl = Installed("tclsh8.6");
    long iterations = 0;
    double best = 0, besttcl = 0;
    for (auto _ : state) {
        const double seconds = vexa::bench::InChild<double>([&] {
            setenv("DISPLAY", display.Name().c_str(), 1);
            vexa::platform::Options options;
            options.backend = vexa::platform::BackendKind::Sdl;
            options.window_mode = vexa::platform::WindowMode::Windowed;
            options.window_width = 640;
            options.window_height = 480;
            return ScriptItemSeconds(options, path);
        }, -1.0);
        if (seconds <= 0) {
            state.SkipWithError("the show did not run the script on the display");
            break;
        }
        state.SetIterationTime(seconds);
        if (best == 0 || seconds < best) best = seconds;
        iterations += kCount;
        // Manual time: the reference's run is not counted in the show's.
        const double reference = tcl ? TimedExternal("tclsh8.6", ".tcl", TclInProc()) : -1;
        if (reference > 0 && (besttcl == 0 || reference < besttcl)) besttcl = reference;
    }
    Rates(state, iterations);
    if (besttcl > 0 && best > 0) state.counters["vs_tcl_in_proc"] = besttcl / best;
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppletShowLoopOnDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs an interpreter on a script that times its own loop and prints the seconds it took.
// Returns a negative value when the interpreter is missing or failed.
double TimedExternal(const std::string &interpreter, const std::string &extension, const std::string &script) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexa-bench-applet-" + std::to_string(::getpid()) + extension))
            .string();
    std::ofstream(path) << script;
    std::string output;
    if (FILE *p = popen((interpreter + " " + path + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) output.append(buffer, n);
        if (pclose(p) != 0) output.clear();
    }
    std::filesystem::remove(path);
    char *end = nullptr;
    const double seconds = std::strtod(output.c_str(), &end);
    return end == output.c_str() ? -1.0 : seconds;
}

bool Installed(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void External(benchmark::State &state, const std::string &interpreter, const std::string &extension,
              const std::string &script) {
    if (!Installed(interpreter)) {
        state.SkipWithError((interpreter + " is not installed; skipped").c_str());
        return;
    }
    long iterations = 0;
    for (auto _ : state) {
        const double seconds = TimedExternal(interpreter, extension, script);
        if (seconds < 0) {
            state.SkipWithError((interpreter + " did not run the loop").c_str());
            break;
        }
        state.SetIterationTime(seconds);
        iterations += kCount;
    }
    Rates(state, iterations);
}

// The loop as given: "add" a proc, the while loop at the top level of the script.
void BM_Tcl86(benchmark::State &state) {
    External(state, "tclsh8.6", ".tcl",
             "proc add {a b} {expr {$a + $b}}\n"
             "set n " +
                 std::to_string(kCount) +
                 "\nset i 0\n"
                 "set t [clock microseconds]\n"
                 "while {$i < $n} {set i [add $i 1]}\n"
                 "puts [expr {([clock microseconds] - $t) / 1e6}]\n");
}
BENCHMARK(BM_Tcl86)->UseManualTime()->Unit(benchmark::kMillisecond);

// A stricter reference: the same loop inside a proc of its own.
void BM_Tcl86InProc(benchmark::State &state) { External(state, "tclsh8.6", ".tcl", TclInProc()); }
BENCHMARK(BM_Tcl86InProc)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Lua54(benchmark::State &state) {
    External(state, "lua5.4", ".lua",
             "local function add(a, b) return a + b end\n"
             "local t = os.clock()\nlocal i = 0\nwhile i < " +
                 std::to_string(kCount) +
                 " do i = add(i, 1) end\n"
                 "print(os.clock() - t)\n");
}
BENCHMARK(BM_Lua54)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
