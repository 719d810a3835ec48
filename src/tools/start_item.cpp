#include "tools/start_item.h"

#include "saverfile/block_store.h"
#include "shell/saver_shell.h"

namespace vexa::tools {

void StartItemObserver::AfterDispatch(const MSG &msg) {
    if (item_ <= 1 || msg.message != STARTSHOW || msg.hwnd != hMainWindow) return;
    HGLOBAL handle = static_cast<HGLOBAL>(GetWindowLongA(msg.hwnd, GWL_USERDATA));
    BLOCKSET *set = handle ? static_cast<BLOCKSET *>(GlobalLock(handle)) : nullptr;
    if (set == nullptr) return;
    // The header is list item 0 and the next item started is the one after `current`.
    if (item_ < set->count) set->current = item_ - 1;
    GlobalUnlock(handle);
}

}  // namespace vexa::tools
