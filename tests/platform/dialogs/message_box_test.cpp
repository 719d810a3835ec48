// MessageBoxA: its answer by key, its owner, the observer the tools trace, and its look.
#include <filesystem>

#include "platform/user/dialog_services.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

class MessageBoxTest : public PlatformTest {
protected:
    // Starts a new session whose input is the given texts, parsed straight into the options.
    // ASSERT_TRUE leaves the function with a bare return, so it has to be void.
    void Restart(const std::vector<std::string> &input, std::vector<std::uint64_t> capture = {}, std::string dir = {}) {
        platform::Shutdown();
        platform::Options options;
        for (const std::string &t : input) {
            std::string error;
            ASSERT_TRUE(platform::ParseInputEvent(t, &options.input, &error)) << error;
        }
        options.capture_ms = std::move(capture);
        options.capture_dir = std::move(dir);
        Start(options);
    }
};

TEST_F(MessageBoxTest, AnswersByKey) {
    struct Case {
        UINT type;
        // Key names parted by commas, pressed in that order.
        const char *key;
        int expected;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, "enter", IDOK},
        {MB_OK, "escape", IDOK},  // a box with only OK answers OK to Escape
        {MB_OKCANCEL, "enter", IDOK},
        {MB_OKCANCEL, "escape", IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, "enter", IDCANCEL},
        {MB_OKCANCEL, "tab,enter", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "enter", IDYES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " type " + std::to_string(c.type));
        std::string keys = c.key;
        std::vector<std::string> input;
        int at = 100;
        // Splits the names at the commas and sets the keys 100 milliseconds apart: "tab,enter"
        // becomes "100:key:tab" and "200:key:enter". The last name has no comma after it and
        // leaves by the break.
        for (std::size_t start = 0; start <= keys.size();) {
            std::size_t comma = keys.find(',', start);
            std::string key = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            input.push_back(std::to_string(at) + ":key:" + key);
            at += 100;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // Each case needs its own session, as the input times count from the start.
        Restart(input);
        EXPECT_EQ(MessageBoxA(0, "Text", "Caption", c.type), c.expected);
    }
}

TEST_F(MessageBoxTest, OwnerIsDisabledWhileItIsUpAndTheObserverHearsOfIt) {
    Restart({"100:key:enter"});
    HWND owner = MakeWindow();
    // Keeps its own copies of the texts of each box. The check inside shows that the observer is
    // called before the owner is disabled; an owner of 0 skips it.
    struct Heard : platform::Observer {
        HWND owner = 0;
        std::vector<std::pair<std::string, std::string>> boxes;
        void MessageBoxShown(const char *text, const char *caption) override {
            boxes.emplace_back(text, caption);
            if (owner) {
                EXPECT_TRUE(IsWindowEnabled(owner));
            }
        }
    } observer;
    observer.owner = owner;
    auto &heard = observer.boxes;
    platform::SetObserver(&observer);
    // A box owned by a topmost window (the saver) stands above it.
    SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Static, because the timer callback is a plain function pointer and cannot capture locals.
    static HWND watched = 0;
    static bool disabled_meanwhile = false, above = false;
    watched = owner;
    // MessageBoxA blocks, so the state while the box is up has to be sampled from within. The
    // box's own message loop runs this callback at 50, before Enter closes the box at 100.
    SetTimer(0, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        disabled_meanwhile = !IsWindowEnabled(watched);
        // The box is the active window while it is up, which gives the test its handle.
        HWND box = GetActiveWindow();
        above = box != watched && (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    });
    EXPECT_EQ(MessageBoxA(owner, "Error loading library", "Message", MB_ICONINFORMATION), IDOK);
    // The observer is a local, so the platform must let go of it before the function ends. It is
    // done ahead of the ASSERT below, which may return early.
    platform::SetObserver(nullptr);
    EXPECT_TRUE(disabled_meanwhile);
    EXPECT_TRUE(above);
    EXPECT_TRUE(IsWindowEnabled(owner));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::pair<std::string, std::string>{"Error loading library", "Message"}));
    // A null caption is "Error", as on the platform.
    Restart({"100:key:enter"});
    // The owner window went with the session that Restart ended, so the observer must not ask
    // about it again.
    observer.owner = 0;
    platform::SetObserver(&observer);
    MessageBoxA(0, "x", nullptr, MB_OK);
    platform::SetObserver(nullptr);
    // The list still holds the first box, so the newest entry is the last one.
    EXPECT_EQ(heard.back().second, "Error");
}

TEST_F(MessageBoxTest, Look) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexa-mb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The frame is taken at 300, before Enter closes the box at 500; its file name carries the
    // time padded to nine digits.
    Restart({"500:key:enter"}, {300}, dir.string());
    MessageBoxA(0, "Damaged library", "Message", MB_ICONINFORMATION);
    ASSERT_TRUE(std::filesystem::exists(dir / "frame-000000300.png"));
    std::filesystem::copy_file(dir / "frame-000000300.png", "message-box.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexa::testing
