// Modal dialogs from templates: dialog 2003's table, the modal loop and its owner, dialog units,
// the dialog keys, the controls and the look (a PNG of dialog 2003 goes to the build folder).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/user/dialog_controls.h"
#include "platform/user/dialog_resources.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

using platform::DialogTemplate;
using platform::InputEvent;

// Dialog units to pixels, rounded as the platform's MulDiv rounds.
int MulDiv(int value, int base, int divisor) { return (value * base + divisor / 2) / divisor; }

// Turns texts such as "100:key:escape" into events. The parser appends to the list it is given, so
// one text after another fills the same vector in order. A text that does not parse is reported
// with the parser's error and the loop goes on.
std::vector<InputEvent> Events(const std::vector<std::string> &texts) {
    std::vector<InputEvent> out;
    for (const std::string &t : texts) {
        std::string error;
        EXPECT_TRUE(platform::ParseInputEvent(t, &out, &error)) << error;
    }
    return out;
}

// What RecordingDialog saw, and the orders it follows. A test sets owner, end_on and end_with
// before it opens the dialog; the procedure fills in the rest while the modal loop runs.
struct Seen {
    LPARAM init_param = 0;
    std::vector<std::pair<int, int>> commands;  // (control, notification)
    std::vector<bool> owner_enabled;            // at each command
    HWND owner = 0;
    HWND dialog = 0;
    // The control whose click ends the dialog, and below it the value the dialog call then
    // returns. The default 1 is IDOK, the "Done" button of dialog 2003.
    int end_on = 1;
    INT_PTR end_with = 0;
};
// A dialog procedure is a plain function with no place for a test's own data, so the record is
// shared here. SetUp clears it for each test; Restart leaves it alone.
Seen seen;

// Notes every WM_COMMAND, focus notices of edits included, and ends the dialog only on a click of
// seen.end_on.
INT_PTR CALLBACK RecordingDialog(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            seen.dialog = dlg;
            seen.init_param = lParam;
            return TRUE;
        case WM_COMMAND:
            seen.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
            // Must be asked while the command is handled, because the owner is enabled again by
            // the time the dialog call returns. With no owner set it records false.
            seen.owner_enabled.push_back(seen.owner && IsWindowEnabled(seen.owner));
            // The notification is compared too, so another notice from the same control would not
            // end the dialog. EndDialog only marks the end: the modal loop returns once this
            // procedure has.
            if (LOWORD(wParam) == seen.end_on && HIWORD(wParam) == BN_CLICKED) EndDialog(dlg, seen.end_with);
            return TRUE;
        default:
            return FALSE;
    }
}

class DialogTest : public PlatformTest {
protected:
    // The base units are measured here, ahead of any Restart, because tests call At while they
    // build the input that Restart takes.
    void SetUp() override {
        PlatformTest::SetUp();
        seen = Seen{};
        platform::DialogFontBaseUnits(platform::DefaultDialogFont(), &bx_, &by_);
    }
    // Input and captures are options of the platform's start, so a test that needs them ends the
    // session begun by SetUp and starts another. Windows have to be made after this call, as they
    // belong to the session.
    void Restart(const std::vector<std::string> &input, std::vector<std::uint64_t> capture = {}, std::string dir = {}) {
        platform::Shutdown();
        platform::Options options;
        options.input = Events(input);
        options.capture_ms = std::move(capture);
        options.capture_dir = std::move(dir);
        Start(options);
    }
    // Screen position of a point given in dialog units of dialog 2003 at 0, 0.
    std::string At(int x, int y) const {
        // Adds the 3 pixel frame on the left, and the frame plus the 18 pixel caption at the top,
        // to the scaled point. With base units 6 by 13, the point 149, 203 gives 3 + 224 = 227 and
        // 21 + 330 = 351.
        return std::to_string(3 + MulDiv(x, bx_, 4)) + "," + std::to_string(3 + 18 + MulDiv(y, by_, 8));
    }
    // Pixels for 4 horizontal units and for 8 vertical units of the default dialog font.
    int bx_ = 0, by_ = 0;
};

TEST_F(DialogTest, ConfigurationDialogTemplateIsTheTableOfItsResource) {
    const DialogTemplate *t = platform::FindDialogTemplate(MAKEINTRESOURCEA(2003));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->style, static_cast<DWORD>(DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | DS_SETFONT | WS_POPUP |
                                           WS_VISIBLE | WS_CAPTION));
    EXPECT_FALSE(t->style & WS_SYSMENU);
    EXPECT_EQ(t->exstyle, static_cast<DWORD>(WS_EX_CONTEXTHELP | WS_EX_DLGMODALFRAME));
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{0, 0, 296, 214}));
    EXPECT_EQ(t->font_face, "MS Sans Serif");
    EXPECT_EQ(t->font_points, 8);
    EXPECT_EQ(t->caption, "");
    struct Row {
        int id;
        const char *cls;
        int x, y, cx, cy;
        DWORD style;
    };
    // The order is checked along with the values, since it is also the order Tab follows: the
    // button comes before the edit.
    const Row rows[] = {
        {1, "BUTTON", 124, 196, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER},
        {102, "STATIC", 8, 140, 280, 52, WS_VISIBLE | SS_LEFT},
        {101, "EDIT", 8, 8, 280, 124, WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL},
        {-1, "STATIC", 4, 4, 288, 132, WS_VISIBLE | SS_ETCHEDFRAME},
    };
    // Stops the test on another count, so the loop below cannot index past the end of either
    // table.
    ASSERT_EQ(t->items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto &item = t->items[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(item.id, rows[i].id);
        EXPECT_EQ(item.class_name, rows[i].cls);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
                  (std::vector<int>{rows[i].x, rows[i].y, rows[i].cx, rows[i].cy}));
        // WS_CHILD is masked out because the rows list only the other styles; the check holds
        // whether or not the template carries it.
        EXPECT_EQ(item.style & ~static_cast<DWORD>(WS_CHILD), rows[i].style);
    }
    EXPECT_EQ(t->items[0].text, "Done");
    EXPECT_EQ(t->items[2].text, "");
    EXPECT_EQ(t->items[3].text, "");
    // The notice is about 580 characters long, as many as its box shows in the notice font.
    EXPECT_GE(t->items[1].text.size(), 480u);
    EXPECT_LE(t->items[1].text.size(), 620u);
    EXPECT_EQ(platform::FindDialogTemplate(MAKEINTRESOURCEA(2004)), nullptr);
    EXPECT_EQ(platform::FindDialogTemplate("NAMED"), nullptr);
}

TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndEnterAndEscapeSendTheirCommands) {
    // Escape comes first: were it to end the dialog, the Enter command would be absent from the
    // record and the result would still need to be 77.
    Restart({"100:key:escape", "200:key:enter"});
    seen.owner = MakeWindow();
    seen.end_with = 77;
    // Does not return until the procedure has called EndDialog, so everything below looks at the
    // state after the modal loop.
    INT_PTR result = DialogBoxParamA(0, MAKEINTRESOURCEA(2003), seen.owner, RecordingDialog, 1234);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(seen.init_param, 1234);
    // Escape is IDCANCEL and ends nothing by itself; Enter is IDOK, the "Done" button.
    EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}, {IDOK, BN_CLICKED}}));
    EXPECT_EQ(seen.owner_enabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(seen.owner));
    EXPECT_FALSE(IsWindow(seen.dialog));
    EXPECT_EQ(GetActiveWindow(), seen.owner);
}

TEST_F(DialogTest, DialogUnitsComeFromTheDialogFont) {
    // MS Sans Serif 8 at 96 dots per inch: base units near the classic 6 by 13.
    EXPECT_GE(bx_, 5);
    EXPECT_LE(bx_, 8);
    EXPECT_GE(by_, 12);
    EXPECT_LE(by_, 16);
    Restart({"100:key:enter"});
    // Static, because the lambda has to convert to a plain procedure pointer and so cannot capture
    // bx_ and by_ from the fixture.
    static int base[2];
    base[0] = bx_, base[1] = by_;
    // The measurements run inside WM_INITDIALOG, when the controls exist and the window still has
    // the template's size. Enter then ends the dialog with 5, which shows the loop ran to its
    // normal end.
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            RECT client, window, button;
            GetClientRect(dlg, &client);
            GetWindowRect(dlg, &window);
            GetWindowRect(GetDlgItem(dlg, 1), &button);
            // GetWindowRect answers in screen coordinates, so the client corner is taken in the
            // same coordinates and subtracted to get places within the dialog.
            POINT origin{0, 0};
            ClientToScreen(dlg, &origin);
            EXPECT_EQ(client.right, MulDiv(296, base[0], 4));
            EXPECT_EQ(client.bottom, MulDiv(214, base[1], 8));
            // A 3 pixel frame on both sides makes 6, and the caption adds 18 to the height. These
            // are the same offsets that At relies on.
            EXPECT_EQ(window.right - window.left, client.right + 6);
            EXPECT_EQ(window.bottom - window.top, client.bottom + 6 + 18);
            EXPECT_EQ(button.left - origin.x, MulDiv(124, base[0], 4));
            EXPECT_EQ(button.top - origin.y, MulDiv(196, base[1], 8));
            EXPECT_EQ(button.right - button.left, MulDiv(50, base[0], 4));
            // The etched frame, item -1, as corners instead of a size: 4 + 288 = 292 and 4 + 132 =
            // 136. MapDialogRect converts it in place.
            RECT units{4, 4, 292, 136};
            MapDialogRect(dlg, &units);
            RECT frame;
            GetWindowRect(GetDlgItem(dlg, -1), &frame);
            EXPECT_EQ(frame.left - origin.x, units.left);
            // A control's place and size are each turned to pixels, so its bottom may round
            // apart from the mapped rectangle's.
            EXPECT_EQ(frame.bottom - origin.y, MulDiv(4, base[1], 8) + MulDiv(132, base[1], 8));
            // Every control has the dialog's font until told otherwise.
            HFONT font = static_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
            EXPECT_NE(font, 0u);
            EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessageA(dlg, 101, WM_GETFONT, 0, 0)), font);
            HFONT arial = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
            // Only control 101 gets the new font; the check on 102 below shows that the change
            // stays with one control.
            SendDlgItemMessageA(dlg, 101, WM_SETFONT, arial, 0);
            EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessageA(dlg, 101, WM_GETFONT, 0, 0)), arial);
            EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessageA(dlg, 102, WM_GETFONT, 0, 0)), font);
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dlg, 5);
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(2003), 0, proc, 0), 5);
}

TEST_F(DialogTest, TabMovesBetweenTabStopsAndSpaceOrAClickPressesTheButton) {
    // Tab stops of dialog 2003: the button, then the description.
    Restart({"100:key:tab", "200:key:tab", "300:key:space", "400:mousemove:" + At(124 + 25, 196 + 7), "500:click"});
    seen.end_on = 0;  // nothing ends the dialog; the session end does
    INT_PTR result = DialogBoxParamA(0, MAKEINTRESOURCEA(2003), 0, RecordingDialog, 0);
    EXPECT_EQ(result, 0);
    // The first Tab moves from the button to the edit (EN_SETFOCUS), the second wraps round to the
    // button (EN_KILLFOCUS). Space and the mouse click then give one BN_CLICKED each.
    EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{
                                 {101, EN_SETFOCUS}, {101, EN_KILLFOCUS}, {1, BN_CLICKED}, {1, BN_CLICKED}}));
}

TEST_F(DialogTest, APressReleasedOutsideTheButtonIsNoClick) {
    platform::Shutdown();
    platform::Options options;
    // The point 130, 200 is inside the button, which spans 124 to 174 and 196 to 210 in dialog
    // units.
    options.input = Events({"100:mousemove:" + At(130, 200)});
    // Press and release are separate events here, so that the pointer can move between them. The
    // target 5, 5 is in screen pixels and falls on the caption, well away from the button.
    options.input.push_back({200, InputEvent::Kind::ButtonDown});
    options.input.push_back({300, InputEvent::Kind::MouseMove, 5, 5});
    options.input.push_back({400, InputEvent::Kind::ButtonUp});
    Start(options);
    seen.end_on = 0;
    DialogBoxParamA(0, MAKEINTRESOURCEA(2003), 0, RecordingDialog, 0);
    // No focus notice is expected either, since the press is on the button and the edit is never
    // entered.
    EXPECT_TRUE(seen.commands.empty());
}

// A dialog of two edits: a password field and a plain one showing three stars, then a button.
DialogTemplate EditDialog() {
    DialogTemplate t;
    t.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION;
    t.cx = 120, t.cy = 60;
    t.caption = "Edits";
    t.font_face = "MS Sans Serif";
    t.font_points = 8;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // The two edits share size, border and left edge, so their pixels can be compared one to one.
    // Field 10 comes first and takes the typing; field 11 is no tab stop, so one Tab leads from
    // field 10 to OK.
    t.items = {
        {10, "EDIT", "", kChild | WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 0, 5, 5, 60, 12},
        {11, "EDIT", "***", kChild | WS_BORDER | ES_AUTOHSCROLL, 0, 5, 25, 60, 12},
        {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 70, 40, 40, 14},
    };
    return t;
}

// Copies a window's pixels from the screen row by row, border included. It reads what is
// displayed, so the window must be visible, uncovered and wholly on the screen.
std::vector<std::uint32_t> ClientPixels(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    std::vector<std::uint32_t> out;
    platform::Screen &screen = platform::TheScreen();
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) out.push_back(screen.Pixels()[y * screen.Width() + x]);
    return out;
}

TEST_F(DialogTest, PasswordEditShowsStarsAndTakesTypingAndBackspace) {
    // Typing abc, deleting the c and adding d leaves abd, three characters to match the three
    // stars of field 11. Tab then takes the focus to OK, so neither edit shows a caret when the
    // pixels are compared.
    Restart({"100:type:abc", "200:key:backspace", "300:type:d", "400:key:tab", "500:key:enter"});
    static std::string typed;
    static bool same_pixels = false;
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            char text[32];
            // The text read back is the real one, not the stars; only the drawing hides it.
            GetDlgItemTextA(dlg, 10, text, sizeof text);
            typed = text;
            // Both fields are read before EndDialog, while the dialog is still on the screen.
            std::vector<std::uint32_t> stars = ClientPixels(GetDlgItem(dlg, 10));
            std::vector<std::uint32_t> plain = ClientPixels(GetDlgItem(dlg, 11));
            same_pixels = stars == plain;
            EndDialog(dlg, IDOK);
        }
        return msg == WM_INITDIALOG;
    };
    EXPECT_EQ(platform::RunDialog(EditDialog(), false, 0, proc, 0), IDOK);
    EXPECT_EQ(typed, "abd");
    EXPECT_TRUE(same_pixels) << "a password field shows one star a character";
}

TEST_F(DialogTest, ReadOnlyDescriptionWrapsScrollsAndIgnoresTyping) {
    // Tab moves the focus from the button to the edit, so the x and the Down key both reach it.
    // Enter still sends IDOK although a multiline edit has the focus.
    Restart({"100:key:tab", "150:type:x", "200:key:down", "300:key:enter"});
    // The starting values would fail the checks below, so a procedure that never saw IDOK cannot
    // pass unnoticed.
    static int lines = 0, first_line = -1;
    static std::string after;
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            std::string text;
            // 200 times 16 characters is 3200: more than the box shows, so there is something to
            // scroll, and well within the 8000 byte buffer used to read it back. The phrase has no
            // x, so finding one would mean the typing got in.
            for (int i = 0; i < 200; ++i) text += "words that wrap ";
            SetDlgItemTextA(dlg, 101, text.c_str());
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            lines = static_cast<int>(SendDlgItemMessageA(dlg, 101, EM_GETLINECOUNT, 0, 0));
            first_line = static_cast<int>(SendDlgItemMessageA(dlg, 101, EM_GETFIRSTVISIBLELINE, 0, 0));
            char text[8000];
            GetDlgItemTextA(dlg, 101, text, sizeof text);
            after = text;
            EndDialog(dlg, IDOK);
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(2003), 0, proc, 0), IDOK);
    EXPECT_GT(lines, 10);
    EXPECT_EQ(first_line, 1);
    EXPECT_EQ(after.find('x'), std::string::npos);
}

// The configuration dialog as the runtime shows it, written to the build folder.
TEST_F(DialogTest, ConfigurationDialogLook) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexa-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The capture at 500 falls before the Enter at 1000, while the dialog is still up.
    Restart({"1000:key:enter"}, {500}, dir.string());
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        // Static, so that the fonts made in WM_INITDIALOG are still known when a later call
        // handles the button.
        static HFONT big, small;
        if (msg == WM_INITDIALOG) {
            big = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
            small = CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
            SendDlgItemMessageA(dlg, 101, WM_SETFONT, big, 0);
            SendDlgItemMessageA(dlg, 102, WM_SETFONT, small, 0);
            SetDlgItemTextA(dlg, 101,
                            "Pictures of the sea at dawn, a page of verse that scrolls up the screen, and a "
                            "little script that draws stars.\r\n\r\nMade for the Vexa demo.");
            SetWindowTextA(dlg, "Sea and Stars");
            RECT r;
            GetWindowRect(dlg, &r);
            // Half of the space left over on each axis centres the dialog: a 450 pixel wide window
            // on an 800 pixel screen starts at 175. The flags make the call ignore the zero size
            // and the zero window to insert after.
            SetWindowPos(dlg, 0, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        } else if (msg == WM_COMMAND && LOWORD(wParam) == 1) {
            // WM_SETFONT does not hand over the fonts, so the procedure that made them deletes
            // them.
            DeleteObject(big);
            DeleteObject(small);
            // A click has notification 0 in the high word, so wParam is just the control number
            // and the dialog call returns 1.
            EndDialog(dlg, wParam);
        }
        return 0;
    };
    EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(2003), 0, proc, 0), 1);
    std::filesystem::path frame = dir / "frame-000000500.png";
    // Checked first, because copy_file throws when its source is absent. The copy goes to the
    // working directory and outlives the temporary folder.
    ASSERT_TRUE(std::filesystem::exists(frame));
    std::filesystem::copy_file(frame, "dialog-2003.png", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexa::testing
