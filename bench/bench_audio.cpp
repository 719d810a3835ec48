// CPU share of the audio thread while a MIDI sequence and a wave play together: the mixer is
// pulled in the device's block size, as SDL's audio thread pulls it, and the time it takes is
// set against the time the block lasts. cpu_share_pct is that share in percent. And the cost of
// starting a MIDI item (BM_MidiStart).
#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_process.h"
#include "platform/audio/mixer.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

// A busy General MIDI piece: a melody, a bass line and three-note chords on three channels,
// sixteenth notes at 120 beats a minute for about four minutes.
std::vector<unsigned char> Piece() {
    std::vector<unsigned char> track;
    auto delta = [&](unsigned v) {
        unsigned char b[4];
        int n = 0;
        do b[n++] = static_cast<unsigned char>(v & 0x7F), v >>= 7;
        while (v);
        while (n--) track.push_back(static_cast<unsigned char>(b[n] | (n ? 0x80 : 0)));
    };
    auto event = [&](unsigned d, std::initializer_list<unsigned char> bytes) {
        delta(d);
        track.insert(track.end(), bytes);
    };
    event(0, {0xC0, 0}), event(0, {0xC1, 33}), event(0, {0xC2, 48});
    for (int step = 0; step < 2000; ++step) {
        unsigned char melody = static_cast<unsigned char>(60 + (step * 7) % 24);
        unsigned char bass = static_cast<unsigned char>(36 + (step / 4) % 12);
        event(0, {0x90, melody, 100});
        if (step % 4 == 0)
            event(0, {0x91, bass, 90}), event(0, {0x92, 60, 70}), event(0, {0x92, 64, 70}), event(0, {0x92, 67, 70});
        event(120, {0x80, melody, 0});
        if (step % 4 == 3)
            event(0, {0x81, bass, 0}), event(0, {0x82, 60, 0}), event(0, {0x82, 64, 0}), event(0, {0x82, 67, 0});
    }
    event(0, {0xFF, 0x2F, 0});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<unsigned char>(size >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The platform started, and a window for the sounds' notifications.
HWND StartWithWindow() {
    std::string error;
    vexa::platform::Initialize({}, &error);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BenchAudio";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "BenchAudio", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

void BM_AudioThreadMidiAndWave(benchmark::State &state) {
    HWND hwnd = StartWithWindow();

    const std::string path = "/tmp/vexa-bench-" + std::to_string(::getpid()) + ".mid";
    {
        std::vector<unsigned char> midi = Piece();
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(midi.data(), 1, midi.size(), f);
        std::fclose(f);
    }
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path.c_str();
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
        state.SkipWithError("the sequencer cannot open (no soundfont?)");
        vexa::platform::Shutdown();
        return;
    }
    MCI_PLAY_PARMS play{};
    play.dwCallback = hwnd;
    mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));

    // A wave of another rate, converted on its way in: a minute of 22050 Hz mono 16 bits.
    std::vector<std::int16_t> wave(22050 * 60);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    PCMWAVEFORMAT format{};
    format.wf = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2};
    format.wBitsPerSample = 16;
    HWAVEOUT device = 0;
    waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&format), hwnd, 0, CALLBACK_WINDOW);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(wave.data());
    header.dwBufferLength = static_cast<DWORD>(wave.size() * 2);
    waveOutPrepareHeader(device, &header, sizeof header);
    waveOutWrite(device, &header, sizeof header);

    constexpr std::size_t kBlock = 1024;  // SDL's device block
    std::vector<std::int16_t> out(kBlock * 2);
    auto &mixer = vexa::platform::audio::TheMixer();
    std::size_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        mixer.Mix(out.data(), kBlock);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames += kBlock;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_share_pct"] = 100.0 * seconds / (static_cast<double>(frames) / 44100.0);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
    vexa::platform::Shutdown();
    std::remove(path.c_str());
}

// What starting a MIDI item costs: the first open and play of the sequencer and its first block
// of sound, in a process of its own (the synthesiser is made once per process), in time and in
// resident memory. The reference, argument 0: fluidsynth loading the whole soundfont, as the
// sequencer did before it read samples on demand. Goals: 100 ms and 20 MiB.
struct StartCost {
    double ms = -1;
    double mib = -1;
};

StartCost MidiStartInChild(bool reference, const std::string &path) {
    return vexa::bench::InChild<StartCost>([&] {
        HWND hwnd = StartWithWindow();
        std::vector<std::int16_t> out(1024 * 2);
        StartCost c;
        const double before = vexa::bench::StatusKiB("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        if (reference) {
            fluid_settings_t *settings = new_fluid_settings();
            fluid_settings_setnum(settings, "synth.sample-rate", 44100);
            fluid_synth_t *synth = new_fluid_synth(settings);
            fluid_player_t *player = new_fluid_player(synth);
            ok = fluid_synth_sfload(synth, "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1) != FLUID_FAILED &&
                 fluid_player_add(player, path.c_str()) == FLUID_OK && fluid_player_play(player) == FLUID_OK &&
                 fluid_synth_write_s16(synth, 1024, out.data(), 0, 2, out.data(), 1, 2) == FLUID_OK;
        } else {
            MCI_OPEN_PARMSA open{};
            open.lpstrDeviceType = "sequencer";
            open.lpstrElementName = path.c_str();
            MCI_PLAY_PARMS play{};
            play.dwCallback = hwnd;
            ok = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) == 0 &&
                 mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) == 0;
            if (ok) vexa::platform::audio::TheMixer().Mix(out.data(), 1024);
        }
        if (ok) {
            c.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            c.mib = (vexa::bench::StatusKiB("VmRSS") - before) / 1024.0;
        }
        return c;
    }, StartCost{});
}

void BM_MidiStart(benchmark::State &state) {
    const std::string path = "/tmp/vexa-bench-start-" + std::to_string(::getpid()) + ".mid";
    {
        std::vector<unsigned char> midi = Piece();
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(midi.data(), 1, midi.size(), f);
        std::fclose(f);
    }
    StartCost cost;
    for (auto _ : state) {
        cost = MidiStartInChild(state.range(0) == 0, path);
        if (cost.ms < 0) {
            state.SkipWithError("the sequence did not start (no soundfont?)");
            break;
        }
        state.SetIterationTime(cost.ms / 1000.0);
    }
    // The reference runs first; the sequencer's figures are also given against it.
    static StartCost whole;
    if (state.range(0) == 0) whole = cost;
    else if (whole.ms > 0 && whole.mib > 0 && cost.ms > 0) {
        state.counters["time_vs_whole_font"] = cost.ms / whole.ms;
        state.counters["memory_vs_whole_font"] = cost.mib / whole.mib;
    }
    state.counters["start_ms"] = cost.ms;
    state.counters["memory_MiB"] = cost.mib;
    state.counters["goal_ms"] = 100;
    state.counters["goal_MiB"] = 20;
    std::remove(path.c_str());
}
// The start is measured first: its children are forked from this process, and would find the
// synthesiser that a sequence played here leaves behind (one a process), ready made.
BENCHMARK(BM_MidiStart)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AudioThreadMidiAndWave)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
