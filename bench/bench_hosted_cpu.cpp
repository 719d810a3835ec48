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

namespace {

namespace fs = std::filesystem;

// A 640 x 480 BMP of colour stripes, so every effect has pixels to move.
void WriteStripes(const fs::path &path) {
    const int w = 640, h = 480, stride = w * 3;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("BM", 2);
    u32(54 + stride * h), u32(0), u32(54);
    u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(stride * h), u32(2835), u32(2835), u32(0), u32(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char bgr[3] = {static_cast<char>(x * 255 / w), static_cast<char>(y * 255 / h), static_cast<char>((x ^ y) & 0xFF)};
            out.write(bgr, 3);
        }
}

class Xvfb {
public:
    bool Start() {
        for (int n = 300 + ::getpid() % 50; n < 400; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (::stat(socket.c_str(), &st) == 0) continue;
            name_ = ":" + std::to_string(n);
            pid_ = ::fork();
            if (pid_ == 0) {
                ::execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr);
                ::_exit(127);
            }
            for (int i = 0; i < 100; ++i, ::usleep(50000))
                if (::stat(socket.c_str(), &st) == 0) return true;
            return false;
        }
        return false;
    }
    ~Xvfb() {
        if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
    }
    const std::string &Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Runs the saver of `items` hosted on the root window for `seconds` after a second to start;
// returns the share of a core it used, or a negative value when it could not run.
double HostedCpuShare(const std::string &items, int seconds) {
    fs::path dir = fs::temp_directory_path() / ("vexa-bench-hosted-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteStripes(dir / "stripes.bmp");
    std::ofstream(dir / "m.toml") << "[saver]\ntitle = \"Bench\"\nscreen = [640, 480]\n" << items;
    std::string build = std::string(VEXA_TOOL_PATH) + " build " + (dir / "m.toml").string() + " -o " +
                        (dir / "bench.scr").string() + " >/dev/null 2>&1";
    double share = -1;
    Xvfb display;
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
