// Peak memory and time of `vexa info` and of a 5-second `vexa render` on saver files made to cost
// memory and time: an animation window of 16384 x 16384 pixels in a file of a few KB, text pages
// of 10 and 100 MB in layouts 0 and 3, a million short lines in layout 5, and a saver whose only
// item is a long script that fails on its first line. Each run is a child process; its peak
// resident memory is reported beside the budget the show keeps to (`peak_mb`, `budget_mb`).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bmp_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path &Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("vexa-bench-hostile-" + std::to_string(::getpid()));
    return dir;
}

// Runs the tool; false when it did not exit with 0. `peak_mb` gets the child's peak memory.
bool RunTool(const std::vector<std::string> &args, long *peak_mb) {
    pid_t child = ::fork();
    if (child == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        std::vector<char *> argv{const_cast<char *>(VEXA_TOOL_PATH)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VEXA_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    *peak_mb = usage.ru_maxrss / 1024;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The saver file of `items`, built once; empty when it cannot be built.
std::string Saver(const std::string &name, const std::string &items) {
    const fs::path scr = Folder() / (name + ".scr");
    if (fs::exists(scr)) return scr.string();
    fs::create_directories(Folder());
    vexa::testing::WriteBmp24(Folder() / "pic.bmp", 4, 4, [](int x, int y) { return (std::uint32_t)(x * 60 + y); });
    if (!fs::exists(Folder() / "w10.txt")) {
        std::ofstream(Folder() / "w10.txt") << std::string(10u << 20, 'W');
        std::ofstream(Folder() / "w100.txt") << std::string(100u << 20, 'W');
        std::string lines;
        for (int i = 0; i < 1000000; ++i) lines += "a\n";
        std::ofstream(Folder() / "lines.txt") << lines;
        std::string script = "@x=div(1,0)\n";
        for (int i = 0; i < 300000; ++i) script += "@x=add(@x,1)\n";
        std::ofstream(Folder() / "fails.txt") << script;
    }
    std::ofstream(Folder() / (name + ".toml")) << "[saver]\ntitle = \"Hostile\"\n" << items;
    long peak = 0;
    if (!RunTool({"build", (Folder() / (name + ".toml")).string(), "-o", scr.string(), "--content-only"}, &peak))
        return "";
    return scr.string();
}

struct Hostile {
    const char *name;
    const char *items;
    long budget_mb;  // what the show may take: the file's own data and a screen's worth of work
};

const Hostile kFiles[] = {
    {"window",
     "[[item]]\ntype = \"animation\"\nwidth = 16384\nheight = 16384\nframes = [ { file = \"pic.bmp\", "
     "delay = 10 }, { file = \"pic.bmp\", x = 16000, y = 16000, delay = 10, restore = true } ]\n",
     64},
    {"text-10mb-layout-3", "[[item]]\ntype = \"text\"\nfile = \"w10.txt\"\nlayout = 3\nspeed = 80\n", 96},
    {"text-100mb-layout-0", "[[item]]\ntype = \"text\"\nfile = \"w100.txt\"\nlayout = 0\n", 320},
    {"text-100mb-layout-3", "[[item]]\ntype = \"text\"\nfile = \"w100.txt\"\nlayout = 3\nspeed = 80\n", 320},
    {"lines-1m-layout-5", "[[item]]\ntype = \"text\"\nfile = \"lines.txt\"\nlayout = 5\nbox_width = 300\n", 64},
    {"failing-script", "[[item]]\ntype = \"script\"\nfile = \"fails.txt\"\n", 64},
};

void Measure(benchmark::State &state, bool render) {
    const Hostile &h = kFiles[state.range(0)];
    state.SetLabel(h.name);
    const std::string saver = Saver(h.name, h.items);
    if (saver.empty()) {
        state.SkipWithError("needs the built tools");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = render ? RunTool({"render", saver, "--seconds", "5", "--out", saver + ".png"}, &peak)
                         : RunTool({"info", saver}, &peak);
        if (!ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["peak_mb"] = (double)peak;
    state.counters["budget_mb"] = (double)h.budget_mb;
}

void BM_HostileInfo(benchmark::State &state) { Measure(state, false); }
void BM_HostileRender5s(benchmark::State &state) { Measure(state, true); }

BENCHMARK(BM_HostileInfo)->DenseRange(0, 5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileRender5s)->DenseRange(0, 5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
