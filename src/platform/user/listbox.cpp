// The LISTBOX control: a list of texts with a 32-bit item word each. It draws nothing; the
// system uses it hidden, as a store.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/user_state.h"
#include "platform/win32.h"

namespace vexa::platform {
namespace {

// Keeps an ordered list of texts, each with a word that belongs to the caller, and serves it
// through window messages. WM_NCCREATE makes the list and hangs it on the window; the messages
// after that find it there again and read or edit it by index. Inserting or deleting shifts the
// items behind, so an index a caller holds may then name another item.
struct ListItem {
    std::string text;
    LPARAM data = 0;
};

struct ListBox {
    std::vector<ListItem> items;
};

// The cast is unchecked: it holds only for windows whose control was stored by ListBoxProc.
ListBox *ListOf(HWND hwnd) {
    Window *w = FindWindow(hwnd);
    return w ? static_cast<ListBox *>(w->control.get()) : nullptr;
}

// WPARAM is unsigned, so an index of -1 arrives as a huge value and fails this one comparison.
bool Valid(const ListBox &list, WPARAM index) { return index < list.items.size(); }

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        FindWindow(hwnd)->control = std::make_shared<ListBox>();
        return TRUE;
    }
    ListBox *list = ListOf(hwnd);
    if (!list) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const char *text = reinterpret_cast<const char *>(lParam);
    switch (msg) {
    case LB_ADDSTRING: {
        ListItem item{text ? text : "", 0};
        std::size_t at = list->items.size();
        if (GetWindowLongA(hwnd, GWL_STYLE) & LBS_SORT) {
            // The binary search relies on the items being in order already. Equal texts keep their
            // order of arrival: adding "b" to "a", "b", "c" gives index 2. Bytes are compared, so
            // "Z" sorts before "a".
            auto pos = std::upper_bound(list->items.begin(), list->items.end(), item,
                                        [](const ListItem &a, const ListItem &b) { return a.text < b.text; });
            at = static_cast<std::size_t>(pos - list->items.begin());
        }
        list->items.insert(list->items.begin() + static_cast<std::ptrdiff_t>(at), item);
        return static_cast<LRESULT>(at);
    }
    case LB_INSERTSTRING: {
        // A negative index appends. With 3 items, -1 and 3 both insert at 3, and 4 is an error.
        std::size_t at = static_cast<int>(wParam) < 0 ? list->items.size() : wParam;
        if (at > list->items.size()) return LB_ERR;
        list->items.insert(list->items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{text ? text : "", 0});
        return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING:
        if (!Valid(*list, wParam)) return LB_ERR;
        list->items.erase(list->items.begin() + static_cast<std::ptrdiff_t>(wParam));
        return static_cast<LRESULT>(list->items.size());
    case LB_RESETCONTENT: list->items.clear(); return 0;
    case LB_GETCOUNT: return static_cast<LRESULT>(list->items.size());
    case LB_GETITEMDATA: return Valid(*list, wParam) ? list->items[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(*list, wParam)) return LB_ERR;
        list->items[wParam].data = lParam;
        return 0;
    case LB_GETTEXTLEN: return Valid(*list, wParam) ? static_cast<LRESULT>(list->items[wParam].text.size()) : LB_ERR;
    case LB_GETTEXT: {
        if (!Valid(*list, wParam) || !lParam) return LB_ERR;
        const std::string &item = list->items[wParam].text;
        // The terminator is copied too, so the caller's buffer needs one byte more than
        // LB_GETTEXTLEN reports: "abc" writes 4 bytes and returns 3.
        std::memcpy(reinterpret_cast<char *>(lParam), item.c_str(), item.size() + 1);
        return static_cast<LRESULT>(item.size());
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterListBoxClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListBoxProc;
    wc.lpszClassName = "LISTBOX";
    wc.hbrBackground = static_cast<HBRUSH>(5 + 1);  // COLOR_WINDOW + 1
    RegisterClassA(&wc);
}

}  // namespace vexa::platform
