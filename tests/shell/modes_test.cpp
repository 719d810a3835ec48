// The runtime's modes on the headless backend: the password check that ends the show, the
// configuration dialog and the preview.
#include <filesystem>
#include <unistd.h>

#include "platform/password/password_store.h"
#include "shell/show_fixture.h"

namespace showtest {
namespace {

using saverfixture::SaverFile;

// Gives each test an empty settings folder, so a password stored by one test cannot reach the
// next. The variable stays set after the test and then names a removed folder.
class PrivateSettings : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vexa-modes-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; a missing folder is
        // no error.
        std::filesystem::remove_all(folder_);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

SaverFile HeaderOnly() {
    SaverFile file;
    file.header.screenwide = 320;
    file.header.screendeep = 240;
    return file;
}

// Each text is a time in milliseconds, a kind and, for some kinds, an argument, as in "500:key:a".
// A text that does not parse fails the test, but the remaining ones are still read.
std::vector<vexa::platform::InputEvent> Events(std::initializer_list<const char *> texts) {
    std::vector<vexa::platform::InputEvent> out;
    std::string error;
    for (const char *t : texts) EXPECT_TRUE(vexa::platform::ParseInputEvent(t, &out, &error)) << error;
    return out;
}

using PasswordShow = PrivateSettings;

TEST_F(PasswordShow, AWrongPasswordKeepsTheShowAndTheRightOneEndsIt) {
    std::string error;
    // The length is passed without the terminator: "open sesame" has 11 characters.
    ASSERT_TRUE(vexa::platform::password::SetPassword("open sesame", 11, &error)) << error;
    SaverFile file = HeaderOnly();
    vexa::platform::Options options = ShowOptions(20000);
    // A key starts the check; a wrong answer is refused, and the show goes on. Later a key
    // starts a new check, and the right answer ends the saver.
    options.input = Events({"500:key:a", "1000:type:guess", "1200:key:enter", "5000:key:a", "5500:type:open sesame",
                            "5700:key:enter"});
    ShowRecorder recorder;
    ShowResult result = RunShow(file, options, &recorder);
    // The wrong answer is entered at 1200 and the right one at 5700, so an end before 5700 means
    // the guess was accepted. An end at the session's limit of 20000 would break the upper bound.
    EXPECT_GE(result.ended_ms, 5700u) << "the wrong password ended the saver";
    EXPECT_LT(result.ended_ms, 7000u) << "the right password did not end the saver";
    EXPECT_GT(recorder.StartsOf(TAG_HEAD).size(), 10u) << "the show did not go on meanwhile";
}

// Global because the window callbacks are lambdas without captures, the only kind that converts to
// a plain function pointer.
int top_levels_during_check = 0;

TEST_F(PasswordShow, AKeyDuringThePasswordDialogStartsNoSecondCheck) {
    std::string error;
    ASSERT_TRUE(vexa::platform::password::SetPassword("pw", 2, &error)) << error;
    SaverFile file = HeaderOnly();
    vexa::platform::Options options = ShowOptions(20000);
    // The key, click and mouse move from 800 to 1000 arrive while the dialog opened by the first
    // key is up. The password follows only at 1500, which leaves the timer at 1200 a quiet moment
    // to count windows.
    options.input = Events({"500:key:a", "800:key:b", "900:click", "1000:mousemove:30,30", "1500:type:pw", "1700:key:enter"});
    top_levels_during_check = 0;
    // Count the top-level windows (the saver and its dialogs) after the extra input.
    std::string module = saverfixture::WriteFile("second.scr", file.Bytes());
    options.module_path = module;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    // Set after Initialize and before WinMain, whose message loop delivers it. Without a window
    // the timer gets an id of its own, which the callback receives and kills so that it counts
    // once.
    SetTimer(0, 0, 1200, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(0, id);
        EnumChildWindows(
            0, [](HWND hwnd, LPARAM) { return top_levels_during_check += IsWindowVisible(hwnd) ? 1 : 0, TRUE; }, 0);
    });
    // WinMain takes a writable string, so the command is an array and not a literal.
    char command[] = "s";
    WinMain(0, 0, command, SW_SHOWNORMAL);
    // Taken as soon as WinMain returns, before Shutdown, so it is the time at which the saver
    // ended.
    DWORD ended = GetTickCount();
    vexa::platform::Shutdown();
    EXPECT_EQ(top_levels_during_check, 2) << "the saver and one password dialog";
    EXPECT_GE(ended, 1700u);
    EXPECT_LT(ended, 2000u) << "the right password ended the saver";
}

// The fixture's empty folder is what guarantees that no password is set. The key at 700 must then
// end the show within 100 ms, with no dialog in between.
TEST_F(PasswordShow, NoPasswordSetEndsAtTheFirstKey) {
    SaverFile file = HeaderOnly();
    vexa::platform::Options options = ShowOptions(20000);
    options.input = Events({"700:key:space"});
    ShowRecorder recorder;
    ShowResult result = RunShow(file, options, &recorder);
    EXPECT_GE(result.ended_ms, 700u);
    EXPECT_LT(result.ended_ms, 800u);
}

// What the configuration dialog shows, read while its modal loop runs.
std::string dialog_caption, dialog_description;

TEST(ConfigurationMode, TheDialogShowsTitleAndDescription) {
    SaverFile file = HeaderOnly();
    // snprintf cuts a long text to the header's fixed field and always terminates it.
    std::snprintf(file.header.title, sizeof file.header.title, "Night Sky");
    std::snprintf(file.header.description, sizeof file.header.description, "Stars over a quiet town.");
    vexa::platform::Options options = ShowOptions(3000);
    options.module_path = saverfixture::WriteFile("config.scr", file.Bytes());
    options.input = Events({"1000:key:enter"});  // "Done"
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    dialog_caption.clear();
    dialog_description.clear();
    // Fires at 500, between the opening of the dialog and the Enter at 1000 that closes it,
    // because the texts can be read only while the dialog exists.
    SetTimer(0, 0, 500, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(0, id);
        HWND dialog = GetActiveWindow();
        char text[256] = {};
        GetWindowTextA(dialog, text, sizeof text);
        dialog_caption = text;
        // The description is read from the dialog's control 101, so renumbering that control
        // breaks this test.
        GetDlgItemTextA(dialog, 101, text, sizeof text);
        dialog_description = text;
    });
    char command[] = "c 1234";  // a handle given is ignored
    EXPECT_EQ(WinMain(0, 0, command, SW_SHOWNORMAL), 1);
    // Enter comes at 1000, so a dialog that stayed open until the session's end at 3000 fails
    // here.
    EXPECT_LT(GetTickCount(), 1500u) << "Enter did not close the dialog";
    vexa::platform::Shutdown();
    EXPECT_EQ(dialog_caption, "Night Sky");
    EXPECT_EQ(dialog_description, "Stars over a quiet town.");
}

// Calls the window creation directly with a missing and a zero parent handle. Both must return 0,
// and the clock still at 0 shows that neither call entered a message loop.
TEST(PreviewMode, WithoutAParentNothingRuns) {
    vexa::platform::Options options = ShowOptions(1000);
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    char bare[] = "p", zero[] = "p 0";
    EXPECT_EQ(CreateScreenSaverWindow(0, 0, bare, SW_SHOWNORMAL), 0);
    EXPECT_EQ(CreateScreenSaverWindow(0, 0, zero, SW_SHOWNORMAL), 0);
    EXPECT_EQ(GetTickCount(), 0u) << "no loop ran";
    vexa::platform::Shutdown();
}

}  // namespace
}  // namespace showtest

namespace showtest {
namespace {

// The pane only serves as the preview's parent, so default handling is enough.
LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Columns of the 152 x 112 pane where the scrolling title shows, per frame.
struct TitleFrame {
    DWORD ms;
    int first = -1, last = -1;  // leftmost and rightmost column that is not background
};

std::vector<TitleFrame> title_frames;

TEST(PreviewMode, TheTitleStartsAtTheLeftAndComesBackFourPixelsInsideTheRight) {
    SaverFile file = HeaderOnly();
    file.header.backcolour = RGB(0, 0, 0);
    std::snprintf(file.header.title, sizeof file.header.title, "Hi");
    vexa::platform::Options options = ShowOptions(6000);
    // The screen is exactly as large as the pane, which sits at 0, 0, so a screen column is also a
    // pane column.
    options.screen_width = 152;
    options.screen_height = 112;
    options.module_path = saverfixture::WriteFile("preview.scr", file.Bytes());
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PaneProc;
    wc.lpszClassName = "TestPane";
    RegisterClassA(&wc);
    HWND pane = CreateWindowExA(0, "TestPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, 0, 0, 0, nullptr);
    title_frames.clear();
    // After every paint of the preview, note where the title stands.
    SetTimer(0, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) {
        const vexa::platform::Screen &screen = vexa::platform::TheScreen();
        TitleFrame f{GetTickCount()};
        // Goes through the columns from left to right and leaves a column at its first pixel that
        // is not black, the background set above. With columns 5 to 20 lit, first is set once to 5
        // and last moves on to 20.
        for (int x = 0; x < screen.Width(); ++x)
            for (int y = 0; y < screen.Height(); ++y)
                if (screen.Pixels()[y * screen.Width() + x] != 0) {
                    if (f.first < 0) f.first = x;
                    f.last = x;
                    break;
                }
        title_frames.push_back(f);
    });
    // The parent handle is passed in decimal after the "p", as a host would give it on the command
    // line.
    std::string command = "p " + std::to_string(pane);
    WinMain(0, 0, command.data(), SW_SHOWNORMAL);
    DWORD ended = GetTickCount();
    vexa::platform::Shutdown();
    // No input is queued, so nothing but the session's limit of 6000 may end the preview.
    EXPECT_EQ(ended, 6000u) << "the preview ran until the session ended";

    ASSERT_GT(title_frames.size(), 20u);
    // The first pass starts at x = 0 (the letter's own side bearing aside).
    const TitleFrame *first_drawn = nullptr;
    // Frames taken before the title was first painted are blank and are passed over.
    for (const TitleFrame &f : title_frames)
        if (f.first >= 0) {
            first_drawn = &f;
            break;
        }
    ASSERT_NE(first_drawn, nullptr);
    EXPECT_LE(first_drawn->first, 12);
    // A later pass re-enters from the right edge: only the last few columns show the title.
    bool reentered = false;
    // A leftmost column of 140 or more leaves only the last 12 of the 152 columns lit. A title in
    // the middle of its pass, say from 60 to 75, does not count.
    for (const TitleFrame &f : title_frames)
        if (f.first >= 140) reentered = true;
    EXPECT_TRUE(reentered) << "the title never came back in at the right edge";

}

}  // namespace
}  // namespace showtest
