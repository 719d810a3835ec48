// Windows: creation, user data, children, destruction and the list box.
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Checks the window tree, the data kept with windows, list box replies and the routing of input.
// The fixture supplies windows through MakeWindow and records the messages they receive in log(),
// from which the tests read back order and arguments. Most checks compare handles or return values
// directly; the input test instead starts the platform with scripted events and pumps messages
// until the run ends.
class WindowsTest : public PlatformTest {};

// Every window EnumChildWindows reports under `parent`, in its order.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> seen;
    // The lambda captures nothing so that it can serve as a plain callback; the vector's address
    // travels in the LPARAM instead. Returning TRUE keeps the enumeration going.
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen;
}

TEST_F(WindowsTest, UserDataAndWindowWords) {
    HWND w = MakeWindow();
    EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 0);
    // SetWindowLongA returns the previous value, so this 0 is the initial user data.
    EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, 0x1234), 0);
    EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 0x1234);
    EXPECT_EQ(GetWindowLongA(0xDEAD, GWL_USERDATA), 0);
}

TEST_F(WindowsTest, ChildEnumerationAndLookup) {
    HWND parent = MakeWindow();
    HWND a = MakeWindow(parent, 10);
    HWND b = MakeWindow(parent, 11);
    HWND grandchild = MakeWindow(a, 12);
    EXPECT_EQ(GetDlgItem(parent, 11), b);
    EXPECT_EQ(GetDlgItem(parent, 12), 0u);  // only direct children
    // The order is depth first: a's own child comes before a's sibling b.
    EXPECT_EQ(Descendants(parent), (std::vector<HWND>{a, grandchild, b}));
}

TEST_F(WindowsTest, ChildEnumerationBeyondSixteenDescendants) {
    // Five children with three children each: twenty descendants, parents before their own.
    HWND parent = MakeWindow();
    std::vector<HWND> expected;
    for (int c = 0; c < 5; ++c) {
        HWND child = MakeWindow(parent, 10 + c);
        expected.push_back(child);
        // Identifiers stay distinct: children take 10 to 14 and grandchildren 100 to 142, the last
        // from 100 + 10 * 4 + 2. Pushing each child before its own three children builds the
        // expected depth-first order.
        for (int g = 0; g < 3; ++g) expected.push_back(MakeWindow(child, 100 + 10 * c + g));
    }
    ASSERT_EQ(expected.size(), 20u);
    EXPECT_EQ(Descendants(parent), expected);
}

TEST_F(WindowsTest, DestroyTellsTheParentFirstThenTheChildren) {
    HWND parent = MakeWindow();
    HWND child = MakeWindow(parent, 10);
    // Drops the messages from creation, leaving those that destruction sends.
    log().clear();
    // While the parent hears WM_DESTROY its children still exist (the block list is one).
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<HWND> order;
    for (const Received &r : log())
        if (r.message == WM_DESTROY) order.push_back(r.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{parent, child}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    // The handle is dead by now, so a second destroy must report failure.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowsTest, CreateFailsForUnknownClassOrParent) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(CreateWindowExA(0, "VexaTestWindow", "", WS_CHILD, 0, 0, 1, 1, 0xBAD, 0, 0, nullptr), 0u);
}

TEST_F(WindowsTest, ListBoxItemsAndErrors) {
    HWND parent = MakeWindow();
    // For a WS_CHILD window the menu argument carries the control identifier, which is how
    // GetDlgItem finds the list by 10.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY, 0, 0,
                                1, 1, parent, static_cast<HMENU>(10), 0, nullptr);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(GetDlgItem(parent, 10), list);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" ")), 0);
    // Adding returns the new item's index, and an equal string becomes a second item instead of
    // merging with the first.
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" ")), 1);
    EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 1, 0x5678), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x5678);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 9, 1), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    // Deleting returns the number of items left. Item 1 then moves down to index 0 and must bring
    // its data 0x5678 along.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 0x5678);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 5, 0), LB_ERR);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(WindowsTest, InputReachesTheWindowUnderTheCursorAndTheFocus) {
    platform::Options options;
    options.input.push_back({10, platform::InputEvent::Kind::MouseMove, 30, 20});
    options.input.push_back({20, platform::InputEvent::Kind::ButtonDown, 0, 0, 0});
    options.input.push_back({30, platform::InputEvent::Kind::KeyDown, 0, 0, 0, VK_ESCAPE});
    // No scripted event closes the window, so the loop below depends on this end time to make
    // GetMessageA return 0.
    options.end_ms = 100;
    Start(options);
    HWND w = MakeWindow();
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::vector<Received> input;
    // The loop also delivers other messages, so just the three kinds under test are kept, in order
    // of arrival.
    for (const Received &r : log())
        if (r.message == WM_MOUSEMOVE || r.message == WM_LBUTTONDOWN || r.message == WM_KEYDOWN) input.push_back(r);
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(input[0].hwnd, w);
    // The low word holds x and the high word y; the recorded tick must equal the event's scripted
    // time.
    EXPECT_EQ(input[0].lParam, MAKELPARAM(30, 20));
    EXPECT_EQ(input[0].tick, 10u);
    EXPECT_EQ(input[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(input[2].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(input[2].tick, 30u);
}

}  // namespace
}  // namespace vexa::testing
