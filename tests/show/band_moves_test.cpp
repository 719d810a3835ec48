// The wipes and splits move a band of the picture one line a step, several steps a tick. Their
// frames must be those of the steps made one by one, whatever cuts the band: no clip, a clip
// rectangle, a window above part of it, the picture against the screen's edges (its border off
// the screen). The steps are written out here one by one as the reference.
#include <functional>
#include <string>

#include "show/effect_bench.h"

namespace vexa::showtest {
namespace {

// One step's calls, in picture coordinates, as the effects make them.
struct Draw {
    HDC hdc = 0, picture = 0;
    HBRUSH brush = 0;
    void Move(int x, int y, int w, int h, int sx, int sy) const { BitBlt(hdc, x, y, w, h, hdc, sx, sy, SRCCOPY); }
    void Copy(int x, int y, int w, int h, int sx, int sy) const { BitBlt(hdc, x, y, w, h, picture, sx, sy, SRCCOPY); }
    void Erase(int l, int t, int r, int b) const {
        RECT rc{l, t, r, b};
        if (l < r && t < b) FillRect(hdc, &rc, brush);
    }
};

using Step = std::function<void(const Draw &, LONG W, LONG H, LONG p)>;
using Final = std::function<void(const Draw &, LONG W, LONG H)>;

struct Phase {
    LONG index;
    bool appear;
    const char *name;
    DWORD per_tick;
    bool rows;  // steps up to H - 1 (appear) or H rather than W
    Step step;
    Final final;  // on the tick whose steps reach size - 1
};

void WholePicture(const Draw &d, LONG W, LONG H) { d.Copy(0, 0, W, H, 0, 0); }

const Phase kPhases[] = {
    {11, true, "WipeRightAppear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) { d.Move(W - p - 1, 0, p, H, W - p, 0), d.Copy(W - 1, 0, 1, H, p, 0); },
     WholePicture},
    {11, false, "WipeRightDisappear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) { d.Move(0, 0, W - p, H, 1, 0), d.Erase(W - p, 0, W - p + 1, H); },
     [](const Draw &d, LONG, LONG H) { d.Erase(0, 0, 1, H); }},
    {10, true, "WipeLeftAppear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) { d.Move(1, 0, p + 1, H, 0, 0), d.Copy(1, 0, 1, H, W - 1 - p, 0); },
     WholePicture},
    {10, false, "WipeLeftDisappear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) { d.Move(p + 1, 0, W - p, H, p, 0), d.Erase(p - 1, 0, p + 1, H); },
     [](const Draw &d, LONG W, LONG H) { d.Erase(W, 0, W + 1, H); }},
    {2, true, "HorizontalSplitAppear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) {
         LONG H2 = H / 2;
         d.Move(W - p - 1, 0, p, H2, W - p, 0), d.Copy(W - 1, 0, 1, H2, p, 0);
         d.Move(1, H2, p, H2, 0, H2), d.Copy(0, H2, 1, H2, W - 1 - p, H2);
     },
     WholePicture},
    {2, false, "HorizontalSplitDisappear", 6, false,
     [](const Draw &d, LONG W, LONG H, LONG p) {
         LONG H2 = H / 2;
         d.Move(0, 0, W - p - 1, H2, 1, 0), d.Erase(W - p, 0, W - p + 1, H2);
         d.Move(p + 1, H2, W - 1 - p, H2, p, H2), d.Erase(p - 1, H2, p + 1, H);
     },
     [](const Draw &d, LONG W, LONG H) { d.Erase(0, 0, 1, H / 2), d.Erase(W, H / 2, W + 1, H); }},
    {9, true, "VerticalSplitAppear", 5, true,
     [](const Draw &d, LONG W, LONG H, LONG p) {
         LONG W2 = W / 2;
         d.Copy(0, H - 1, W2, 1, 0, p), d.Move(0, H - p - 1, W2, p, 0, H - p);
         d.Copy(W2, 0, W2, 1, W2, H - 1 - p), d.Move(W2, 1, W2, p, W2, 0);
     },
     WholePicture},
    {9, false, "VerticalSplitDisappear", 5, true,
     [](const Draw &d, LONG W, LONG H, LONG p) {
         LONG W2 = W / 2;
         d.Move(0, p + 1, W2, H - p, 0, p), d.Erase(0, p - 1, W2, p + 2);
         d.Move(W2, 0, W2 + 1, H - p, W2, 1), d.Erase(W2, H - p - 1, W + 1, H - p + 1);
     },
     [](const Draw &, LONG, LONG) {}},
};

enum class Cut { None, ClipRect, WindowAbove, ScreenEdges };

class BandMoves : public EffectBench {
public:
    // The screen before the phase's first tick and after each of its ticks, made by the effect.
    std::vector<Frame> EffectFrames(const Phase &phase, int W, int H, int x, int y) {
        StartPicture(W, H, phase.index, phase.index, 0, x, y);
        Tick();  // setup
        if (!phase.appear) {
            while (status.phase != PHASE_DISAPPEAR && cycles_ended == 0) Tick();
        }
        const WORD running = phase.appear ? PHASE_APPEAR : PHASE_DISAPPEAR;
        std::vector<Frame> frames{Capture()};
        while (status.phase == running && cycles_ended == 0) {
            Tick();
            frames.push_back(Capture());
        }
        return frames;
    }

    // The same ticks made step by step from the effect's first frame, the device bitmap the
    // effect made (still selected in the record) as the picture.
    std::vector<Frame> ReferenceFrames(const Phase &phase, LONG W, LONG H, const std::vector<Frame> &effect) {
        Frame first = effect.front();
        std::copy(first.pixels.begin(), first.pixels.end(), platform::TheScreen().Pixels());
        Draw d{hdc, CreateCompatibleDC(hdc), brush};
        HGDIOBJ old = SelectObject(d.picture, status.hbitmap);
        const LONG size = phase.rows ? H : W;
        const DWORD end = phase.rows && phase.appear ? DWORD(H - 1) : DWORD(size);
        std::vector<Frame> frames{Capture()};
        DWORD step = 0;
        for (std::size_t tick = 1; tick < effect.size(); ++tick) {
            int saved = SaveDC(hdc);
            SetWindowOrgEx(hdc, -origin_x, -origin_y, nullptr);
            for (DWORD n = 0; step < end && n < phase.per_tick; ++n, ++step) phase.step(d, W, H, LONG(step));
            if (step >= DWORD(size - 1)) phase.final(d, W, H);
            RestoreDC(hdc, saved);
            frames.push_back(Capture());
        }
        SelectObject(d.picture, old);
        DeleteDC(d.picture);
        return frames;
    }

    // Sets up what cuts the band; an above window is returned for destroying.
    HWND Prepare(Cut cut, const Phase &phase, int W, int H, int *x, int *y) {
        *x = 5, *y = 4;
        switch (cut) {
        case Cut::None: break;
        case Cut::ClipRect:
            if (phase.rows) IntersectClipRect(hdc, 0, 0, screen_width, *y + H / 2 + 1);
            else IntersectClipRect(hdc, 0, 0, *x + W / 2 + 1, screen_height);
            break;
        case Cut::WindowAbove: {
            int left = phase.rows ? 0 : *x + W / 3, top = phase.rows ? *y + H / 3 : 0;
            int w = phase.rows ? screen_width : 3, h = phase.rows ? 3 : screen_height;
            return CreateWindowExA(0, "VexaShowBench", "above", WS_POPUP | WS_VISIBLE, left, top, w, h, 0, 0, 0, nullptr);
        }
        case Cut::ScreenEdges:
            // The right and bottom borders off the screen, then the left and top ones.
            *x = screen_width - W, *y = screen_height - H;
            break;
        }
        return 0;
    }
};

TEST_F(BandMoves, FramesAreThoseOfTheStepsOneByOne) {
    const struct {
        int width, height;
    } sizes[] = {{23, 13}, {24, 14}};
    for (const Phase &phase : kPhases) {
        for (auto size : sizes) {
            for (Cut cut : {Cut::None, Cut::ClipRect, Cut::WindowAbove, Cut::ScreenEdges}) {
                for (int corner = 0; corner < (cut == Cut::ScreenEdges ? 2 : 1); ++corner) {
                    const std::string what = std::string(phase.name) + " " + std::to_string(size.width) + "x" +
                                             std::to_string(size.height) + " cut " +
                                             std::to_string(static_cast<int>(cut)) + "." + std::to_string(corner);
                    SelectClipRgn(hdc, 0);
                    ClearScreen();
                    int x = 0, y = 0;
                    HWND above = Prepare(cut, phase, size.width, size.height, &x, &y);
                    if (corner == 1) x = 0, y = 0;
                    std::vector<Frame> effect = EffectFrames(phase, size.width, size.height, x, y);
                    ASSERT_GT(effect.size(), 2u) << what;
                    std::vector<Frame> reference = ReferenceFrames(phase, size.width, size.height, effect);
                    ASSERT_EQ(effect.size(), reference.size()) << what;
                    for (std::size_t i = 0; i < effect.size(); ++i)
                        ASSERT_TRUE(effect[i] == reference[i]) << what << ", frame " << i;
                    if (above) DestroyWindow(above);
                }
            }
        }
    }
}

// The cuts above do change what the steps draw: they are not the uncut case again.
TEST_F(BandMoves, TheCutsChangeTheFrames) {
    const Phase &phase = kPhases[0];
    std::vector<std::vector<Frame>> runs;
    for (Cut cut : {Cut::None, Cut::ClipRect, Cut::WindowAbove}) {
        SelectClipRgn(hdc, 0);
        ClearScreen();
        int x = 0, y = 0;
        HWND above = Prepare(cut, phase, 23, 13, &x, &y);
        runs.push_back(EffectFrames(phase, 23, 13, x, y));
        if (above) DestroyWindow(above);
    }
    EXPECT_FALSE(runs[0] == runs[1]);
    EXPECT_FALSE(runs[0] == runs[2]);
}

}  // namespace
}  // namespace vexa::showtest
