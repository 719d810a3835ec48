// Loading a saver of 32 photo-like pictures of 1920 x 1080 (24 bits, about 190 MiB inflated),
// against inflating the same streams with zlib alone (each read from the file, inflated into a
// buffer of its recorded size, all kept until the last is done, as loaded blocks are) and with
// zlib driven as the loader drove it before (8 KiB steps), in one run. Also: the loader's peak
// memory, measured in a process of its own for each load, against the inflated size; and the
// time from the start of the saver to its first picture's first effect step, each start in a
// process of its own, on the headless backend (whose clock skips the waits of the timers, so
// what is timed is the work) and on the SDL backend on an X display: full screen on a display
// without a window manager, full screen on a desktop (openbox and a user bus), and in a host's
// window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_process.h"
#include "platform/kernel/inflate_module.h"
#include "platform/kernel/library_table.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/block_store.h"
#include "saverfile/limits.h"
#include "saverfile/loader.h"
#include "saverfile/writer.h"
#include "shell/saver_shell.h"
#include "shell/show_timers.h"
#include "support/window_manager.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace {

constexpr int kPictures = 32;
constexpr int kWidth = 1920, kHeight = 1080;  // 24 bits: 5.9 MiB a picture

struct Stream {
    long offset;
    std::uint32_t length;
    std::uint32_t datasize;
};

std::string Path() { return "/tmp/vexa-bench-loader-1080.scr"; }

// Pictures of smooth gradients with noise, which deflate to a little over half their size.
void MakeFile() {
    SAVERBYTES out;
    SCRHEADER head{};
    std::snprintf(head.title, sizeof(head.title), "bench");
    head.screenwide = kWidth;
    head.screendeep = kHeight;
    std::size_t header = BeginSaverFile(out, head, nullptr, 0);
    std::mt19937 random(1);
    std::uint32_t stride = (24 * kWidth + 31) / 32 * 4;
    std::vector<BYTE> dib(40 + (std::size_t)stride * kHeight);
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = kWidth;
    bih.biHeight = kHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biSizeImage = stride * kHeight;
    std::memcpy(dib.data(), &bih, 40);
    for (int p = 0; p < kPictures; p++) {
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth * 3; x++)
                dib[40 + (std::size_t)y * stride + x] = (BYTE)((x / 3 + y + p * 17) / 4 + (random() & 3));
        SAVERBYTES stream;
        DeflateBytes(dib.data(), dib.size(), 6, &stream);
        SCRIMAGE record{};
        record.tag = TAG_IMAG;
        record.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
        record.datasize = (DWORD)dib.size();
        record.speed = 80;
        record.waitseconds = 1;
        AppendSaverBlock(out, &record, sizeof(record), stream.data(), stream.size());
    }
    EndSaverFile(out, header);
    std::FILE *f = std::fopen(Path().c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// The file, made once in a child process; then the streams' places in it.
const std::vector<Stream> &Streams() {
    static std::vector<Stream> streams = [] {
        if (access(Path().c_str(), R_OK) != 0) {
            pid_t child = fork();
            if (child == 0) {
                MakeFile();
                _exit(0);
            }
            int status;
            waitpid(child, &status, 0);
        }
        std::vector<Stream> found;
        std::FILE *f = std::fopen(Path().c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        long at = SCRHEADERSIZE;
        while (at + 8 <= size - SCRENDSIZE) {
            SCRIMAGE r;
            std::fseek(f, at, SEEK_SET);
            if (std::fread(&r, 1, sizeof(r), f) != sizeof(r) || r.tag != TAG_IMAG) break;
            found.push_back({at + SCRIMAGESIZE, r.size - SCRIMAGESIZE, r.datasize});
            at += (long)r.size;
        }
        std::fclose(f);
        return found;
    }();
    return streams;
}

double PeakMiB() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Milliseconds a load took with zlib driven in 8 KiB steps, as the loader drove it before: the
// reference of BM_LoadScrFile, which runs after it.
double zlib_in_steps_ms = 0;

void SetCounters(benchmark::State &state, std::uint64_t compressed, std::uint64_t inflated) {
    state.counters["compressed_MiB"] = compressed / 1048576.0;
    state.counters["inflated_MiB"] = inflated / 1048576.0;
    state.counters["peak_rss_MiB"] = PeakMiB();
    state.counters["peak_over_inflated"] = PeakMiB() / (inflated / 1048576.0);
    state.SetBytesProcessed((int64_t)(state.iterations() * inflated));
}

// A saver window and its hidden block list.
HWND MakeBlockList(HWND *window) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BenchSaver";
    RegisterClassA(&wc);
    *window = CreateWindowExA(0, "BenchSaver", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
    return CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, *window, (HMENU)BLOCKLISTID, 0, nullptr);
}

void BM_LoadScrFile(benchmark::State &state) {
    const std::vector<Stream> &streams = Streams();
    vexa::platform::Initialize(vexa::platform::Options{}, nullptr);
    HWND window = 0;
    HWND list = MakeBlockList(&window);
    auto set = std::make_unique<BLOCKSET>();
    std::uint64_t compressed = 0, inflated = 0;
    for (const Stream &s : streams) compressed += s.length, inflated += s.datasize;
    double ms = 0;
    for (auto _ : state) {
        std::memset(set.get(), 0, sizeof(BLOCKSET));
        const auto start = std::chrono::steady_clock::now();
        if (!LoadScrFile(list, set.get(), Path().c_str())) state.SkipWithError("the saver did not load");
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        FreeBlocks(window, set.get());
        state.ResumeTiming();
    }
    SetCounters(state, compressed, inflated);
    if (zlib_in_steps_ms > 0 && ms > 0) state.counters["speedup_vs_zlib_in_steps"] = zlib_in_steps_ms / (ms / state.iterations());
    vexa::platform::Shutdown();
}

void BM_ZlibAlone(benchmark::State &state) {
    const std::vector<Stream> &streams = Streams();
    std::uint64_t compressed = 0, inflated = 0;
    for (const Stream &s : streams) compressed += s.length, inflated += s.datasize;
    for (auto _ : state) {
        // Every picture stays in memory until all are inflated, as the loaded blocks do.
        std::vector<std::vector<Bytef>> outputs;
        std::FILE *f = std::fopen(Path().c_str(), "rb");
        for (const Stream &s : streams) {
            std::vector<Bytef> in(s.length);
            outputs.emplace_back(s.datasize);
            std::vector<Bytef> &out = outputs.back();
            std::fseek(f, s.offset, SEEK_SET);
            if (std::fread(in.data(), 1, in.size(), f) != in.size()) state.SkipWithError("short read");
            uLongf outlen = out.size();
            if (uncompress(out.data(), &outlen, in.data(), in.size()) != Z_OK) state.SkipWithError("inflate");
            benchmark::DoNotOptimize(out.data());
        }
        std::fclose(f);
        state.PauseTiming();
        outputs.clear();
        state.ResumeTiming();
    }
    SetCounters(state, compressed, inflated);
}

// zlib alone, driven as the loader drives it: 8192-byte reads and 8192-byte output steps
// with Z_PARTIAL_FLUSH. The difference to BM_ZlibAlone is the cost of the fixed buffers.
void BM_ZlibInSteps(benchmark::State &state) {
    const std::vector<Stream> &streams = Streams();
    std::uint64_t compressed = 0, inflated = 0;
    for (const Stream &s : streams) compressed += s.length, inflated += s.datasize;
    std::vector<Bytef> in(8192);
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<Bytef>> outputs;
        std::FILE *f = std::fopen(Path().c_str(), "rb");
        for (const Stream &s : streams) {
            outputs.emplace_back(s.datasize);
            std::vector<Bytef> &out = outputs.back();
            std::fseek(f, s.offset, SEEK_SET);
            setvbuf(f, nullptr, _IONBF, 0);
            z_stream z{};
            inflateInit(&z);
            std::uint32_t consumed = 0;
            int r = Z_OK;
            while (r == Z_OK && z.total_in != s.length) {
                if (z.avail_in == 0) {
                    std::uint32_t want = std::min<std::uint32_t>(8192, s.length - consumed);
                    if (std::fread(in.data(), 1, want, f) != want) break;
                    consumed += want;
                    z.next_in = in.data();
                    z.avail_in = want;
                }
                z.next_out = out.data() + z.total_out;
                z.avail_out = (uInt)std::min<std::size_t>(8192, out.size() - z.total_out);
                r = inflate(&z, Z_PARTIAL_FLUSH);
            }
            inflateEnd(&z);
            benchmark::DoNotOptimize(out.data());
        }
        std::fclose(f);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        outputs.clear();
        state.ResumeTiming();
    }
    SetCounters(state, compressed, inflated);
    zlib_in_steps_ms = ms / state.iterations();
}

// Loads the file in a process of its own: the high-water mark of the process less what it held
// just before the load, in MiB; -1 when the load did not succeed, or fail for `reason`. With
// `ahead`, the pictures are set inflating before the platform starts, as the runtime does.
double LoadPeakInChild(const std::string &path, const char *reason, bool ahead = false) {
    return vexa::bench::InChild<double>([&] {
        vexa::bench::ResetPeak();
        const double before = vexa::bench::StatusKiB("VmRSS");
        if (ahead) {
            vexa::platform::RegisterInflateModule();
            InflateScrFileAhead(path.c_str());
        }
        vexa::platform::Initialize(vexa::platform::Options{}, nullptr);
        HWND window = 0;
        HWND list = MakeBlockList(&window);
        static BLOCKSET set;
        LOADERROR error{};
        const int ok = LoadScrFileEx(list, &set, path.c_str(), &error);
        if (reason ? ok || !error.reason || std::strcmp(error.reason, reason) != 0 : !ok) return -1.0;
        return (vexa::bench::StatusKiB("VmHWM") - before) / 1024.0;
    }, -1.0);
}

// Each load in a process of its own: the high-water mark of the process less what it held
// just before the load (and the platform's start), against the inflated size (the goal: at
// most 40 MiB over it); with the argument 1 inflated ahead, as the runtime starts.
void BM_LoadPeakMemory(benchmark::State &state) {
    const std::vector<Stream> &streams = Streams();
    std::uint64_t inflated = 0;
    for (const Stream &s : streams) inflated += s.datasize;
    double load = 0;
    for (auto _ : state) {
        load = LoadPeakInChild(Path(), nullptr, state.range(0) != 0);
        if (load < 0) {
            state.SkipWithError("the saver did not load in the child");
            break;
        }
    }
    state.counters["inflated_MiB"] = inflated / 1048576.0;
    state.counters["load_peak_MiB"] = load;
    state.counters["over_inflated_MiB"] = load - inflated / 1048576.0;
    state.counters["goal_over_MiB"] = 40;
}

// Closes the saver when the first picture has had its first effect step.
class FirstPicture : public vexa::platform::Observer {
public:
    std::chrono::steady_clock::time_point shown;
    bool seen = false;
    void AfterDispatch(const MSG &msg) override {
        if (seen || msg.hwnd != hMainWindow || msg.message != WM_TIMER || (DWORD)msg.wParam != EFFECTTIMER) return;
        shown = std::chrono::steady_clock::now();
        seen = true;
        PostMessageA(hMainWindow, WM_CLOSE, 0, 0);
    }
};

// How the saver is started: headless, or on the SDL backend on an Xvfb display of 1920 x 1080
// full screen with no window manager, full screen under a window manager, or hosted in a
// host's screen-sized window (the window id as XScreenSaver and xsecurelock pass it).
enum StartKind { kHeadless, kBareDisplay, kDesktop, kHosted };

// From the start of the saver to its first picture's first effect step, each run in a process
// of its own (fresh memory, as a started saver has), as the runtime starts: the pictures set
// inflating ahead, the platform started, then the show. module=0 is the reference: no inflate
// module, every stream inflated by zlib on the one thread. What a process takes to be started
// at all (exec and the libraries linked) is process_start_ms, measured on the runtime itself;
// first_picture_ms is the two together.
double StartInChild(bool module, StartKind kind, unsigned long host_window) {
    return vexa::bench::InChild<double>([&] {
        alarm(60);  // a start that hangs ends the child, and the benchmark reports no picture
        vexa::platform::Options options;
        options.module_path = Path();
        options.screen_width = kWidth;
        options.screen_height = kHeight;
        if (kind != kHeadless) options.backend = vexa::platform::BackendKind::Sdl;
        if (kind == kHosted) {
            options.window_mode = vexa::platform::WindowMode::Foreign;
            options.foreign_window = host_window;
            options.hosted = true;
        }
        // As the runtime does: without a user bus, SDL's request for one fails rather than
        // autolaunching a bus daemon that outlives the run.
        const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-no-session-bus", 1);
        const auto start = std::chrono::steady_clock::now();
        if (module) {
            vexa::platform::RegisterInflateModule();
            InflateScrFileAhead(Path().c_str());
        }
        std::string error;
        if (!vexa::platform::Initialize(options, &error)) return -1.0;
        if (!module) vexa::platform::UnregisterBuiltinModule(INFLATEMODULE);
        FirstPicture observer;
        vexa::platform::SetObserver(&observer);
        char command[] = "s";
        WinMain(GetModuleHandleA(nullptr), 0, command, SW_SHOWNORMAL);
        vexa::platform::SetObserver(nullptr);
        vexa::platform::Shutdown();
        return observer.seen ? std::chrono::duration<double, std::milli>(observer.shown - start).count() : -1.0;
    }, -1.0);
}

// What a desktop session runs beside its programs: a user bus (its address in the
// environment the saver inherits) and a window manager.
class Desktop {
public:
    bool Start(const std::string &display) { return StartBus() && manager_.Start(display); }
    ~Desktop() {
        if (bus_ <= 0) return;
        kill(bus_, SIGTERM);
        waitpid(bus_, nullptr, 0);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    bool StartBus() {
        int address[2];
        if (pipe(address) != 0) return false;
        bus_ = fork();
        if (bus_ == 0) {
            dup2(address[1], 3);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(address[1]);
        std::string line;
        char c;
        while (read(address[0], &c, 1) == 1 && c != '\n') line += c;
        close(address[0]);
        if (bus_ < 0 || line.empty()) return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        return true;
    }

    pid_t bus_ = -1;
    vexa::testing::WindowManager manager_;
};

// Milliseconds from the exec of the runtime to its exit with --version, the best of five.
double ProcessStartMs() {
    double best = -1;
    for (int i = 0; i < 5; i++) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(VEXA_SAVER_PATH, "vexa-saver", "--version", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && (best < 0 || ms < best)) best = ms;
    }
    return best;
}

void BM_StartToFirstPicture(benchmark::State &state) {
    const bool module = state.range(0) != 0;
    const auto kind = static_cast<StartKind>(state.range(1));
    vexa::testing::XvfbDisplay display;
    Desktop desktop;
    vexa::testing::X11Probe host;
    unsigned long host_window = 0;
    if (kind != kHeadless) {
        if (!display.Start("1920x1080x24")) {
            state.SkipWithError("Xvfb is not installed; skipped");
            return;
        }
        setenv("DISPLAY", display.Name().c_str(), 1);
    }
    if (kind == kDesktop && !desktop.Start(display.Name())) {
        state.SkipWithError("dbus-daemon or openbox is missing (scripts/install-deps.sh --bench); skipped");
        return;
    }
    if (kind == kHosted) {
        if (!host.Open(display.Name())) {
            state.SkipWithError("cannot open the display");
            return;
        }
        host_window = host.MakeWindow(kWidth, kHeight);
    }
    Streams();
    // The file is settled, as an installed saver is: its streams are inflated ahead.
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    utimensat(AT_FDCWD, Path().c_str(), times, 0);
    double total_ms = 0;
    for (auto _ : state) {
        const double ms = StartInChild(module, kind, host_window);
        if (ms < 0) {
            state.SkipWithError("no picture was shown");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total_ms += ms;
    }
    // The reference (module=0) of each kind of start runs first.
    static double serial_ms[4] = {0, 0, 0, 0};
    const double ms = state.iterations() > 0 ? total_ms / state.iterations() : 0;
    if (!module) serial_ms[kind] = ms;
    else if (serial_ms[kind] > 0 && ms > 0) state.counters["speedup_vs_serial"] = serial_ms[kind] / ms;
    static const double process_ms = ProcessStartMs();
    state.counters["process_start_ms"] = process_ms;
    state.counters["first_picture_ms"] = ms + process_ms;
    state.counters["goal_ms"] = 300;
}

// A hostile file: 8 pictures that each declare just under 256 MiB in streams of a quarter of
// a megabyte (a 2 MB file). The load fails at the fifth, past the total of 1 GiB; the peak of
// the load, in a process of its own, stays within that total.
void BM_LoadHostilePeakMemory(benchmark::State &state) {
    const std::string path = "/tmp/vexa-bench-hostile.scr";
    if (access(path.c_str(), R_OK) != 0) {
        vexa::bench::InChild<int>([&] {
            const LONG side = 8192, rows = 8191;
            const DWORD size = 40 + (DWORD)side * rows * 4;
            std::vector<BYTE> plain(size, 0);
            BITMAPINFOHEADER bih{};
            bih.biSize = 40;
            bih.biWidth = side;
            bih.biHeight = rows;
            bih.biPlanes = 1;
            bih.biBitCount = 32;
            std::memcpy(plain.data(), &bih, 40);
            SAVERBYTES stream;
            DeflateBytes(plain.data(), plain.size(), 9, &stream);
            SAVERBYTES out;
            SCRHEADER head{};
            std::size_t header = BeginSaverFile(out, head, nullptr, 0);
            for (int i = 0; i < 8; i++) {
                SCRIMAGE record{};
                record.tag = TAG_IMAG;
                record.flags = SCRFLAG_VALID | SCRFLAG_COMPRESSED;
                record.datasize = size;
                AppendSaverBlock(out, &record, sizeof(record), stream.data(), stream.size());
            }
            EndSaverFile(out, header);
            std::FILE *f = std::fopen(path.c_str(), "wb");
            std::fwrite(out.data(), 1, out.size(), f);
            std::fclose(f);
            return 0;
        }, 1);
    }
    double load = 0;
    for (auto _ : state) {
        load = LoadPeakInChild(path, "data-budget");
        if (load < 0) {
            state.SkipWithError("the hostile file did not fail on the total");
            break;
        }
    }
    state.counters["load_peak_MiB"] = load;
    state.counters["budget_MiB"] = MAXLOADDATA / 1048576.0;
}

}  // namespace

BENCHMARK(BM_ZlibInSteps)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LoadScrFile)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LoadPeakMemory)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadHostilePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartToFirstPicture)
    ->ArgNames({"module", "start"})  // start: 0 headless, 1 no window manager, 2 desktop, 3 hosted
    ->ArgsProduct({{0, 1}, {kHeadless, kBareDisplay, kDesktop, kHosted}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

