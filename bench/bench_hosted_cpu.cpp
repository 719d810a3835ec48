// CPU use of a hosted saver on an Xvfb display over 10 seconds, as a screen saver host runs it
// (-root): a picture in its wait phase, and Sandstorm at speed 80 running without pause.
// Reported as the share of one core the saver's process used (user + system time).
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

#include "support/bmp_file.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// Runs the saver of `items` hosted on the root window for `seconds` after a second to start;
// returns the share of a core it used, or a negative value when it could not run.
double HostedCpuShare(const std::string &items, int seconds) {
    fs::path dir = fs::temp_directory_path() / ("vexa-bench-hosted-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Colour stripes, so that every effect has pixels to move.
    vexa::testing::WriteBmp24(dir / "stripes.bmp", 640, 480, [](int x, int y) {
        return static_cast<std::uint32_t>(((x ^ y) & 0xFF) << 16 | (y * 255 / 480) << 8 | (x * 255 / 640));
    });
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Bench\"\nscreen = [640, 480]\n" << items;
    std::string build = std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " -o " +
                        (dir / "bench.scr").string() + " >/dev/null 2>&1";
    double share = -1;
    vexa::testing::XvfbDisplay display;
    if (std::system(build.c_str()) == 0 && display.Start()) {
        pid_t saver = ::fork();
        if (saver == 0) {
            ::setenv("DISPLAY", display.Name().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            std::string exe = (dir / "bench.scr").string();
            ::execl(exe.c_str(), exe.c_str(), "-root", nullptr);
            ::_exit(127);
        }
        auto ticks = [&] {
            std::ifstream stat("/proc/" + std::to_string(saver) + "/stat");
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
        if (::waitpid(saver, nullptr, WNOHANG) == 0)
            share = static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
        ::kill(saver, SIGTERM);
        ::waitpid(saver, nullptr, 0);
    }
    fs::remove_all(dir);
    return share;
}

void Report(benchmark::State &state, const std::string &items) {
    for (auto _ : state) {
        double share = HostedCpuShare(items, 10);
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
BENCHMARK(BM_HostedPictureWaiting)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HostedSandstorm80(benchmark::State &state) {
    Report(state, "[[item]]\ntype = \"picture\"\nfile = \"stripes.bmp\"\nappear = \"sandstorm\"\n"
                  "disappear = \"sandstorm\"\nspeed = 80\nwait = 0\ndisplay = 0\n");
}
BENCHMARK(BM_HostedSandstorm80)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
