// CPU use of a hosted saver on an Xvfb display over 10 seconds, as a screen saver host runs it
// (-root): a picture in its wait phase, the demo, and Sandstorm at speed 80 running without
// pause, at 640x480 and 1920x1080; beside them XScreenSaver's own 2-D hack deco on the same
// display as the reference. Reported as the share of one core the process used (user + system).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_file.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The share of a core that `argv` used over `seconds` after a second to start, on an Xvfb display
// of `screen` ("640x480x24"); negative when it could not run.
double CpuShareOn(const std::string &screen, const std::vector<std::string> &argv, const fs::path &dir, int seconds) {
    double share = -1;
    vexa::testing::XvfbDisplay display;
    if (!display.Start(screen.c_str())) return share;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    auto ticks = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        long long sum = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i == 14 || i == 15) sum += std::atoll(field.c_str());
        return sum;
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long long before = ticks();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = ticks();
    if (::waitpid(pid, nullptr, WNOHANG) == 0)
        share = static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return share;
}

// Runs the saver of `items` (or the demo, when `items` is empty) hosted on the root window.
double HostedCpuShare(const std::string &items, const std::string &screen, int seconds) {
    fs::path dir = fs::temp_directory_path() / ("vexa-bench-hosted-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string manifest = (dir / "m.toml").string();
    if (items.empty()) {
        // The demo, made from the project's own content as `make demo` makes it.
        std::string make = "python3 " + std::string(VEXA_SOURCE_DIR) + "/demo/make-pictures.py " + dir.string() +
                           " >/dev/null 2>&1 && cp " + VEXA_SOURCE_DIR + "/demo/demo-saver.toml " + VEXA_SOURCE_DIR +
                           "/demo/showcase.txt " + dir.string();
        if (std::system(make.c_str()) != 0) return -1;
        manifest = (dir / "demo-saver.toml").string();
    } else {
        // Colour stripes, so that every effect has pixels to move.
        vexa::testing::WriteBmp24(dir / "stripes.bmp", 640, 480, [](int x, int y) {
            return static_cast<std::uint32_t>(((x ^ y) & 0xFF) << 16 | (y * 255 / 480) << 8 | (x * 255 / 640));
        });
        std::ofstream(manifest) << "[saver]\ntitle = \"Bench\"\nscreen = [640, 480]\n" << items;
    }
    std::string build = std::string(VEXA_TOOL_PATH) + " build " + manifest + " -o " + (dir / "bench.scr").string() +
                        " >/dev/null 2>&1";
    double share = -1;
    if (std::system(build.c_str()) == 0) share = CpuShareOn(screen, {(dir / "bench.scr").string(), "-root"}, dir, seconds);
    fs::remove_all(dir);
    return share;
}

const char *Screen(const benchmark::State &state) { return state.range(0) == 1920 ? "1920x1080x24" : "640x480x24"; }

void Report(benchmark::State &state, const std::string &items) {
    for (auto _ : state) {
        double share = HostedCpuShare(items, Screen(state), 10);
        if (share < 0) {
            state.SkipWithError("needs Xvfb and the built tools");
            return;
        }
        state.SetIterationTime(11);
        state.counters["cpu_percent"] = share * 100;
    }
}

void BM_HostedPictureWaiting(benchmark::State &state) {
    Report(state, "[[item]]\ntype = \"picture\"\nfile = \"stripes.bmp\"\nappear = \"none\"\nwait = 600\n");
}
BENCHMARK(BM_HostedPictureWaiting)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HostedDemo(benchmark::State &state) { Report(state, ""); }
BENCHMARK(BM_HostedDemo)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HostedSandstorm80(benchmark::State &state) {
    Report(state, "[[item]]\ntype = \"picture\"\nfile = \"stripes.bmp\"\nappear = \"sandstorm\"\n"
                  "disappear = \"sandstorm\"\nspeed = 80\nwait = 0\ndisplay = 0\n");
}
BENCHMARK(BM_HostedSandstorm80)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The reference: a 2-D hack of XScreenSaver's own, as its daemon runs it.
void BM_XScreenSaverHackDeco(benchmark::State &state) {
    const char *hack = "/usr/libexec/xscreensaver/deco";
    for (auto _ : state) {
        double share = ::access(hack, X_OK) == 0 ? CpuShareOn(Screen(state), {hack, "-root"}, fs::temp_directory_path(), 10) : -1;
        if (share < 0) {
            state.SkipWithError("needs Xvfb and xscreensaver-data");
            return;
        }
        state.SetIterationTime(11);
        state.counters["cpu_percent"] = share * 100;
    }
}
BENCHMARK(BM_XScreenSaverHackDeco)->Arg(640)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
