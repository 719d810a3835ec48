// The show loop: how fast `vexa render` makes 1920 x 1080 frames of a full-screen picture item,
// and the CPU time the real show loop takes per second of show (SDL backend on an Xvfb display,
// real clock), for a picture at speed 80 and at speed 40.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "shell/saver_shell.h"
#include "support/xvfb.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::string SaverWithPicture(LONG speed, const std::string &name) {
    DWORD stride = (24u * kWidth + 31) / 32 * 4;
    SAVERBYTES dib(40 + stride * kHeight);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib.data(), &header, 40);
    for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 31 / 7);
    SCRHEADER head{};
    head.tag = MAKETAG('H', 'E', 'A', 'D');
    head.version = SCRHEADER_VERSION;
    head.screenwide = kWidth;
    head.screendeep = kHeight;
    SAVERBYTES out;
    std::size_t at = BeginSaverFile(out, head, nullptr, 0);
    SCRIMAGE image{};
    image.tag = MAKETAG('I', 'M', 'A', 'G');
    image.flags = SCRFLAG_VALID;
    image.appeareffect = 10;  // Wipe in from Left
    image.disappeareffect = 11;
    image.speed = speed;
    image.waitseconds = 1;
    image.datasize = static_cast<DWORD>(dib.size());
    AppendSaverBlock(out, &image, sizeof image, dib.data(), dib.size());
    EndSaverFile(out, at);
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// Frames of 1920 x 1080 written per second of real time by the headless show, 10 a virtual second.
void BM_RenderFrames1080p(benchmark::State &state) {
    std::string saver = SaverWithPicture(80, "vexa-bench-show.scr");
    std::string frames = (std::filesystem::temp_directory_path() / "vexa-bench-frames").string();
    std::filesystem::create_directories(frames);
    long produced = 0;
    for (auto _ : state) {
        vexa::platform::Options options;
        options.screen_width = kWidth;
        options.screen_height = kHeight;
        options.module_path = saver;
        options.end_ms = 2000;
        options.capture_dir = frames;
        for (std::uint64_t t = 0; t <= options.end_ms; t += 100) options.capture_ms.push_back(t);
        std::string error;
        vexa::platform::Initialize(options, &error);
        char command[] = "s";
        WinMain(0, 0, command, SW_SHOWNORMAL);
        vexa::platform::Shutdown();
        produced += static_cast<long>(options.capture_ms.size());
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(frames);
}
BENCHMARK(BM_RenderFrames1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

// The show loop on the real clock: CPU seconds per second of show, for the picture at `speed`.
void ShowLoopCpu(benchmark::State &state, LONG speed) {
    vexa::testing::XvfbDisplay display;
    if (!vexa::testing::OnPath("Xvfb") || !display.Start("1920x1080x24")) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    std::string saver = SaverWithPicture(speed, "vexa-bench-show-" + std::to_string(speed) + ".scr");
    double cpu_per_second = 0;
    for (auto _ : state) {
        vexa::platform::Options options;
        options.backend = vexa::platform::BackendKind::Sdl;
        options.window_mode = vexa::platform::WindowMode::Windowed;
        options.screen_width = kWidth;
        options.screen_height = kHeight;
        options.module_path = saver;
        std::string error;
        if (!vexa::platform::Initialize(options, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Three seconds of show, then the saver is closed as input would close it.
        SetTimer(0, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD) { PostMessageA(hMainWindow, WM_CLOSE, 0, 0); });
        struct rusage before, after;
        ::getrusage(RUSAGE_SELF, &before);
        auto start = std::chrono::steady_clock::now();
        char command[] = "s";
        WinMain(0, 0, command, SW_SHOWNORMAL);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::getrusage(RUSAGE_SELF, &after);
        auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
        double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        cpu_per_second = cpu / wall;
        vexa::platform::Shutdown();
    }
    state.counters["cpu_seconds_per_second"] = cpu_per_second;
}

void BM_ShowLoopCpuSpeed80(benchmark::State &state) { ShowLoopCpu(state, 80); }
void BM_ShowLoopCpuSpeed40(benchmark::State &state) { ShowLoopCpu(state, 40); }
BENCHMARK(BM_ShowLoopCpuSpeed80)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShowLoopCpuSpeed40)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
