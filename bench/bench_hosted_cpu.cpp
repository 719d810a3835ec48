// CPU use and memory of a hosted saver on an Xvfb display, as a screen saver host runs it
// (-root), over 10 seconds: the demo without its music, a picture in its wait phase and
// Sandstorm at speed 80 at 640x480 and 1920x1080, and each transition effect running without
// pause at 1920x1080; beside them XScreenSaver's own 2-D hack deco on the same kind of display,
// measured the same way (the reference). The share of one core counts the client's process and
// the X server's (user + system time), since what the saver sends, the server must copy. Each
// saver case runs on the framebuffer path and on the OpenGL one in the same run (the
// `gl_over_framebuffer` ratio); `rss_mb` is the client's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/bmp_file.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 10;

const char *const kEffects[12] = {"none",           "chaos-and-order", "horizontal-split",  "no-clear",
                                  "plummet",        "quadrants",       "random-effect",     "sandstorm",
                                  "tile",           "vertical-split",  "wipe-in-from-left", "wipe-in-from-right"};

long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces) in parentheses.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long sum = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) sum += std::atoll(field.c_str());
    return sum;
}

double PeakRssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Share {
    double saver = -1, server = -1, rss_mb = 0;
};

// Runs `program` hosted on the root window of a fresh display of `screen` ("1920x1080x24") with
// VEXA_PRESENT=`path`, measuring kSeconds after a second to start.
Share Hosted(const fs::path &program, const fs::path &config, const char *path, const char *screen) {
    Share share;
    vexa::testing::XvfbDisplay display;
    if (!display.Start(screen)) return share;
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("VEXA_PRESENT", path, 1);
        ::execl(program.c_str(), program.c_str(), "-root", nullptr);
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long long s0 = CpuTicks(child), x0 = CpuTicks(display.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    long long s1 = CpuTicks(child), x1 = CpuTicks(display.Pid());
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        share.saver = static_cast<double>(s1 - s0) / hz / kSeconds;
        share.server = static_cast<double>(x1 - x0) / hz / kSeconds;
        share.rss_mb = PeakRssMb(child);
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return share;
}

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("vexa-bench-hosted-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
};

bool Build(const fs::path &manifest, const fs::path &out) {
    std::string build = std::string(VEXA_TOOL_PATH) + " build " + manifest.string() + " -o " + out.string() + " >/dev/null 2>&1";
    return std::system(build.c_str()) == 0;
}

// A saver of one picture item (colour stripes, so that every effect has pixels to move).
bool PictureSaver(const fs::path &dir, const std::string &items, const fs::path &out) {
    vexa::testing::WriteBmp24(dir / "stripes.bmp", 640, 480, [](int x, int y) {
        return static_cast<std::uint32_t>(((x ^ y) & 0xFF) << 16 | (y * 255 / 480) << 8 | (x * 255 / 640));
    });
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Bench\"\nscreen = [640, 480]\n" << items;
    return Build(dir / "m.toml", out);
}

// The demo saver as `make demo` builds it, less its first item (the MIDI tune).
bool DemoSaver(const fs::path &dir, const fs::path &out) {
    fs::path content = dir / "demo";
    fs::create_directories(content);
    fs::path demo = fs::path(VEXA_SOURCE_DIR) / "demo";
    std::string make = "python3 " + (demo / "make-pictures.py").string() + " " + content.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    fs::copy_file(demo / "showcase.txt", content / "showcase.txt", fs::copy_options::overwrite_existing);
    std::ifstream in(demo / "demo-saver.toml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t tune = text.find("file = \"tune.mid\"");
    if (tune == std::string::npos) return false;
    std::size_t start = text.rfind("[[item]]", tune), next = text.find("[[item]]", tune);
    text.erase(start, next - start);
    std::ofstream(content / "demo-saver.toml") << text;
    return Build(content / "demo-saver.toml", out);
}

const char *Screen(const benchmark::State &state) { return state.range(0) == 640 ? "640x480x24" : "1920x1080x24"; }

void Measure(benchmark::State &state, bool (*make)(const fs::path &, const fs::path &)) {
    Folder folder;
    fs::path saver = folder.dir / "bench.scr";
    if (!make(folder.dir, saver)) {
        state.SkipWithError("cannot build the saver (needs the built tools and python3)");
        return;
    }
    for (auto _ : state) {
        Share fb = Hosted(saver, folder.dir, "framebuffer", Screen(state));
        Share gl = Hosted(saver, folder.dir, "gl", Screen(state));
        if (fb.saver < 0 || gl.saver < 0) {
            state.SkipWithError("needs Xvfb");
            return;
        }
        state.SetIterationTime(2.0 * (kSeconds + 1));
        const double fb_total = (fb.saver + fb.server) * 100, gl_total = (gl.saver + gl.server) * 100;
        state.counters["cpu_percent"] = fb_total;
        state.counters["saver_percent"] = fb.saver * 100;
        state.counters["x_percent"] = fb.server * 100;
        state.counters["rss_mb"] = fb.rss_mb;
        state.counters["gl_cpu_percent"] = gl_total;
        state.counters["gl_rss_mb"] = gl.rss_mb;
        state.counters["gl_over_framebuffer"] = fb_total > 0 ? gl_total / fb_total : 0;
    }
}

void BM_HostedDemo(benchmark::State &state) { Measure(state, DemoSaver); }
BENCHMARK(BM_HostedDemo)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HostedPictureWaiting(benchmark::State &state) {
    Measure(state, [](const fs::path &dir, const fs::path &out) {
        return PictureSaver(dir, "[[item]]\ntype = \"picture\"\nfile = \"stripes.bmp\"\nappear = \"none\"\nwait = 600\n", out);
    });
}
BENCHMARK(BM_HostedPictureWaiting)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Each effect appearing and disappearing without pause at speed 80, at 1920x1080 (the first
// argument) or at 640x480 too for Sandstorm (7).
int effect_index = 0;
void BM_HostedEffect80(benchmark::State &state) {
    effect_index = static_cast<int>(state.range(1));
    state.SetLabel(kEffects[effect_index]);
    Measure(state, [](const fs::path &dir, const fs::path &out) {
        std::string e = kEffects[effect_index];
        return PictureSaver(dir,
                            "[[item]]\ntype = \"picture\"\nfile = \"stripes.bmp\"\nappear = \"" + e + "\"\ndisappear = \"" + e +
                                "\"\nspeed = 80\nwait = 0\ndisplay = 0\n",
                            out);
    });
}
BENCHMARK(BM_HostedEffect80)
    ->ArgsProduct({{1920}, benchmark::CreateDenseRange(0, 11, 1)})
    ->Args({640, 7})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The reference: a 2-D hack of XScreenSaver's own, as its daemon runs it, with the X server's share.
void BM_XScreenSaverHackDeco(benchmark::State &state) {
    const fs::path hack = "/usr/libexec/xscreensaver/deco";
    for (auto _ : state) {
        Share share = ::access(hack.c_str(), X_OK) == 0 ? Hosted(hack, fs::temp_directory_path(), "auto", Screen(state))
                                                        : Share{};
        if (share.saver < 0) {
            state.SkipWithError("needs Xvfb and xscreensaver-data");
            return;
        }
        state.SetIterationTime(kSeconds + 1);
        state.counters["cpu_percent"] = (share.saver + share.server) * 100;
        state.counters["hack_percent"] = share.saver * 100;
        state.counters["x_percent"] = share.server * 100;
        state.counters["rss_mb"] = share.rss_mb;
    }
}
BENCHMARK(BM_XScreenSaverHackDeco)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
