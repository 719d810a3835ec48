// Every effect's appear and disappear, frame by frame, against golden strips; and a review
// strip of each effect in the build folder.
#include <algorithm>
#include <set>
#include <string>

#include "show/effect_bench.h"
#include "support/golden_image.h"

namespace vexa::showtest {
namespace {

struct Size {
    int width, height;
};

class GoldenFrames : public EffectBench, public ::testing::WithParamInterface<std::tuple<int, Size>> {};

// One cycle: the frame after each tick and the phase the tick ran in.
struct CycleRun {
    std::vector<Frame> frames;
    std::vector<int> phases;
};

TEST_P(GoldenFrames, AppearAndDisappear) {
    auto [index, size] = GetParam();
    StartPicture(size.width, size.height, index, index, 0);
    CycleRun run;
    for (int n = 0; n < 20000 && cycles_ended == 0; ++n) {
        int phase = status.phase;
        Tick();
        run.frames.push_back(Capture());
        run.phases.push_back(phase);
    }
    ASSERT_EQ(cycles_ended, 1) << "the cycle did not end";
    ASSERT_TRUE(std::find(run.phases.begin(), run.phases.end(), PHASE_APPEAR) != run.phases.end());

    // Chosen ticks: the first two, the middle and the last of appear and of disappear.
    std::set<std::size_t> chosen;
    for (int phase : {PHASE_APPEAR, PHASE_DISAPPEAR}) {
        std::vector<std::size_t> ticks;
        for (std::size_t i = 0; i < run.phases.size(); ++i)
            if (run.phases[i] == phase) ticks.push_back(i);
        if (ticks.empty()) continue;
        chosen.insert(ticks.front());
        if (ticks.size() > 1) chosen.insert(ticks[1]);
        chosen.insert(ticks[ticks.size() / 2]);
        chosen.insert(ticks.back());
    }
    std::vector<Frame> frames;
    for (std::size_t i : chosen) frames.push_back(run.frames[i]);
    std::string name =
        "effect-" + std::to_string(index) + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
    EXPECT_TRUE(MatchesGolden(name, JoinFrames(frames)));

    // The review strip: about sixteen frames spread over the cycle, the last included.
    std::vector<Frame> strip;
    std::size_t every = std::max<std::size_t>(1, run.frames.size() / 16);
    for (std::size_t i = 0; i < run.frames.size(); i += every) strip.push_back(run.frames[i]);
    if ((run.frames.size() - 1) % every != 0) strip.push_back(run.frames.back());
    std::string title = effect[index].name;
    std::replace(title.begin(), title.end(), ' ', '-');
    EXPECT_TRUE(SaveFrame(vexa::testing::ArtifactPath("show-strip-" + std::to_string(index) + "-" + title + "-" +
                                                      std::to_string(size.width) + "x" +
                                                      std::to_string(size.height) + ".png"),
                          Enlarge(JoinFrames(strip), 3)));
}

INSTANTIATE_TEST_SUITE_P(Effects, GoldenFrames,
                         ::testing::Combine(::testing::Range(0, MAXEFFECT),
                                            ::testing::Values(Size{37, 23}, Size{12, 10})),
                         [](const auto &info) {
                             Size s = std::get<1>(info.param);
                             return "effect" + std::to_string(std::get<0>(info.param)) + "_" + std::to_string(s.width) +
                                    "x" + std::to_string(s.height);
                         });

}  // namespace
}  // namespace vexa::showtest
