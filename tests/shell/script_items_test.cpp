// Script items in the show loop on the headless backend: the start and its failure, one line
// per step, the end of the item by the script, by input and from outside.
#include "applet/applet.h"
#include "shell/show_fixture.h"
#include "shell/show_items.h"

namespace showtest {
namespace {

using saverfixture::SaverFile;

// Also counts the script steps and keeps the caption of each message box; can post NEXTITEM
// messages to the saver window once the virtual clock has reached a time.
class ScriptRecorder : public ShowRecorder {
public:
    std::vector<DWORD> steps;  // virtual time of each SCRIPTSTEP dispatched
    std::vector<std::string> captions;
    DWORD post_at = 0;
    int post_count = 0;
    void BeforeDispatch(const MSG &msg) override {
        ShowRecorder::BeforeDispatch(msg);
        if (msg.hwnd == hMainWindow && msg.message == SCRIPTSTEP) steps.push_back(GetTickCount());
        if (post_count && post_at && GetTickCount() >= post_at && hMainWindow) {
            for (int i = 0; i < post_count; ++i) PostMessageA(hMainWindow, WM_TIMER, static_cast<WPARAM>(NEXTITEM), 0);
            post_count = 0;
        }
    }
    void MessageBoxShown(const char *text, const char *caption) override {
        ShowRecorder::MessageBoxShown(text, caption);
        captions.push_back(caption);
    }
    std::vector<DWORD> Tags() const {
        std::vector<DWORD> out;
        for (const ItemStart &i : items) out.push_back(i.tag);
        return out;
    }
    std::size_t StepsBetween(DWORD from, DWORD to) const {
        std::size_t n = 0;
        for (DWORD t : steps) n += t >= from && t < to;
        return n;
    }
};

SaverFile Header() {
    SaverFile file;
    file.header.backcolour = RGB(10, 20, 30);
    file.header.screenwide = 320;
    file.header.screendeep = 240;
    return file;
}

// A picture that stays for good once it is on the screen (displayseconds 0).
void AddLastingPicture(SaverFile &file) {
    SCRIMAGE record{};
    record.tag = TAG_IMAG;
    record.flags = SCRFLAG_VALID;
    record.speed = 80;
    const SAVERBYTES dib = saverfixture::MakeDib(40, 30, 8);
    record.datasize = (DWORD)dib.size();
    file.AddRecord(&record, sizeof record, dib);
}

void ExpectReleased() {
    const APPLET *applet = ShowApplet();
    EXPECT_EQ(applet->hstack, 0u) << "the script's record is released";
    EXPECT_EQ(applet->lineoffsets, nullptr);
    EXPECT_EQ(applet->hfont, 0u);
}

TEST(ScriptItem, AFailedStartShowsTheErrorAndStopsTheShow) {
    SaverFile file = Header();
    file.AddApplet({}, {}, ":loop\nbeep()\n:loop2\nend()\n", false);
    AddLastingPicture(file);
    // Return closes the box; the show stays where it stopped.
    vexa::platform::Options options = ShowOptions(3000);
    options.input.push_back({500, vexa::platform::InputEvent::Kind::KeyDown, 0, 0, 0, VK_RETURN});
    options.input.push_back({520, vexa::platform::InputEvent::Kind::KeyUp, 0, 0, 0, VK_RETURN});
    ScriptRecorder recorder;
    ShowResult result = RunShow(file, options, &recorder);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0], "Label previously declared");
    EXPECT_EQ(recorder.captions[0], "Message");
    EXPECT_GE(result.ended_ms, 3000u) << "closing the box does not end the saver";
    EXPECT_EQ(recorder.Tags(), (std::vector<DWORD>{TAG_HEAD, TAG_APPL})) << "no item starts after the failed script";
    EXPECT_TRUE(recorder.steps.empty()) << "a script that cannot start runs no line";
    ExpectReleased();
}

// A script that ends (by "end", after its last line, or by a runtime error) ends its item,
// quietly, after exactly its lines, one per step; the show goes on with the next item.
struct EndingCase {
    const char *program;
    std::size_t steps;
};

class ScriptItemEnds : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ScriptItemEnds, AfterItsLinesTheShowGoesOn) {
    const EndingCase &c = GetParam();
    SaverFile file = Header();
    file.AddApplet({}, {}, c.program, false);
    AddLastingPicture(file);
    ScriptRecorder recorder;
    RunShow(file, ShowOptions(2000), &recorder);
    EXPECT_TRUE(recorder.boxes.empty()) << "runtime errors are not shown";
    EXPECT_EQ(recorder.Tags(), (std::vector<DWORD>{TAG_HEAD, TAG_APPL, TAG_IMAG}));
    EXPECT_EQ(recorder.steps.size(), c.steps);
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptItemEnds,
                         ::testing::Values(
                             // 1 + 10 iterations of three lines (the label line runs as an empty step) + "end".
                             EndingCase{"declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i,10),:top)\nend()\n", 32},
                             // Two lines, then the step that finds no line left.
                             EndingCase{"declareint(@i)\n@i=5\n", 3},
                             // The unknown command ends the item on its line.
                             EndingCase{"declareint(@i)\nnosuchcommand(1)\nend()\n", 2}, EndingCase{"", 1}));

TEST(ScriptItem, InputEndsARunawayScript) {
    SaverFile file = Header();
    file.AddApplet({}, {}, ":top\ngoto(:top)\n", false);
    AddLastingPicture(file);
    vexa::platform::Options options = ShowOptions(5000);
    options.input.push_back({100, vexa::platform::InputEvent::Kind::KeyDown, 0, 0, 0, 'A'});
    ScriptRecorder recorder;
    ShowResult result = RunShow(file, options, &recorder);
    EXPECT_GE(result.ended_ms, 100u);
    EXPECT_LT(result.ended_ms, 200u) << "the key is seen between two lines";
    EXPECT_GT(recorder.StepsBetween(0, 100), 1000u) << "the script ran line after line until the key";
    EXPECT_LE(recorder.StepsBetween(101, 0xFFFFFFFF), 1u);
    ExpectReleased();
}

// A saver whose only item is a script that fails on its first line: each pass of the show ends
// at once, so the next one waits a timer tick instead of restarting the script at once.
TEST(ScriptItem, AScriptThatFailsAtOnceRestartsAtThePaceOfTheTick) {
    SaverFile file = Header();
    file.AddApplet({}, {}, "declareint(@x)\n@x=div(1,0)\n", false);
    ScriptRecorder recorder;
    RunShow(file, ShowOptions(2000), &recorder);
    const std::size_t starts = recorder.StartsOf(TAG_APPL).size();
    EXPECT_GE(starts, 2000u / 110u) << "the show goes on passing the script";
    EXPECT_LE(starts, 2000u / 55u + 1u) << "at most one start a tick";
    EXPECT_TRUE(recorder.boxes.empty()) << "a runtime error is not shown";
    ExpectReleased();
}

TEST(ScriptItem, TwoNextItemsInARowEachFinishAnItem) {
    SaverFile file = Header();
    file.AddApplet({}, {}, ":top\ngoto(:top)\n", false);
    // The first NEXTITEM ends the script and starts this script; the second ends that one too.
    file.AddApplet({}, {}, "declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i,100),:top)\nend()\n", false);
    AddLastingPicture(file);
    ScriptRecorder recorder;
    recorder.post_at = 50;
    recorder.post_count = 2;
    RunShow(file, ShowOptions(2000), &recorder);
    EXPECT_EQ(recorder.Tags(), (std::vector<DWORD>{TAG_HEAD, TAG_APPL, TAG_APPL, TAG_IMAG}));
    ASSERT_EQ(recorder.items.size(), 4u);
    EXPECT_GE(recorder.items[2].ms, 50u);
    EXPECT_LT(recorder.items[3].ms - recorder.items[2].ms, 2u) << "the second finishes the item the first started";
    // The steps left in the queue for the scripts that were ended run no line: nothing but
    // those two may come after the second NEXTITEM.
    EXPECT_LE(recorder.StepsBetween(recorder.items[3].ms + 1, 0xFFFFFFFF), 2u);
    EXPECT_TRUE(recorder.boxes.empty());
    ExpectReleased();
}

}  // namespace
}  // namespace showtest
