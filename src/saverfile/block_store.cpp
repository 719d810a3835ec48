// The block store on the hidden list box.
#include "saverfile/block_store.h"

#include "saverfile/applet_objects.h"

namespace {

// The item's block handle, or 0 when the item has none (item data 0 or less, LB_ERR included).
HGLOBAL ItemBlock(HWND list, int index) {
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, (WPARAM)index, 0);
    if (data <= 0) return 0;
    return (HGLOBAL)data;
}

// Frees the data handle of every entry of an object list, then the list itself.
void FreeObjectList(HGLOBAL list, LONG count) {
    if (list == 0) return;
    for (LONG i = 0; i < count; i++) {
        APPLETOBJECT object;
        HGLOBAL data = GetAppletObject(list, i, &object);
        if (data != 0) GlobalFree(data);
    }
    GlobalFree(list);
}

void FreeList(HWND list) {
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The blocks go first: resetting the list box discards the item data, and with it the only
    // handles this function can reach them by.
    for (LRESULT i = 0; i < count; i++) FreeBlock(list, (int)i);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
}

}  // namespace

// Copies the record but not the objects its handles name, so the item takes over the source's
// data. A null source gives a zeroed block. Earlier item data is overwritten without being freed.
HGLOBAL AllocateBlock(HWND list, int index, const BLOCK *source) {
    HGLOBAL handle = GlobalAlloc(GHND, sizeof(BLOCK));
    if (handle == 0) return 0;
    if (source != nullptr) {
        void *p = GlobalLock(handle);
        if (p != nullptr) {
            std::memcpy(p, source, sizeof(BLOCK));
            GlobalUnlock(handle);
        }
    }
    if (SendMessageA(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)handle) == LB_ERR) {
        GlobalFree(handle);
        return 0;
    }
    return handle;
}

// Returns the index plus one, so the first item gives 1 and 0 is left to mean failure. After a
// failure the new item is removed and the handles in the block are still the caller's.
int AppendBlock(HWND list, BLOCKSET *set, const BLOCK *block) {
    if (set == nullptr) return 0;
    LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) " ");
    if (index < 0) return 0;
    if (AllocateBlock(list, (int)index, block) == 0) {
        SendMessageA(list, LB_DELETESTRING, (WPARAM)index, 0);
        return 0;
    }
    return (int)index + 1;
}

// The copy shares its handles with the stored block, so they must not be freed through it while
// the item stays in use.
int GetBlock(HWND list, int index, BLOCK *dest) {
    HGLOBAL handle = ItemBlock(list, index);
    if (handle == 0) return 0;
    void *p = GlobalLock(handle);
    if (p == nullptr) return 0;
    std::memcpy(dest, p, sizeof(BLOCK));
    GlobalUnlock(handle);
    return 1;
}

// The old record is overwritten without freeing its handles; a caller that replaces one must
// release the old object itself.
int PutBlock(HWND list, int index, const BLOCK *source) {
    HGLOBAL handle = ItemBlock(list, index);
    if (handle == 0) return 0;
    void *p = GlobalLock(handle);
    if (p == nullptr) return 0;
    std::memcpy(p, source, sizeof(BLOCK));
    GlobalUnlock(handle);
    return 1;
}

// Releases what the block owns through a copy, then the block object. The item keeps the dead
// handle as its data, so it must be deleted, reset or given a new block before it is used again.
int FreeBlock(HWND list, int index) {
    BLOCK copy;
    if (GetBlock(list, index, &copy)) DestroyBlock(&copy);
    HGLOBAL handle = ItemBlock(list, index);
    if (handle != 0) GlobalFree(handle);
    return 0;
}

int DestroyBlock(BLOCK *block) {
    if (block->hdata != 0) GlobalFree(block->hdata);
    FreeObjectList(block->hpictures, block->picturecount);
    FreeObjectList(block->hsounds, block->soundcount);
    // With every handle zeroed, destroying the same record twice does nothing the second time.
    std::memset(block, 0, sizeof(BLOCK));
    return 0;
}

int FreeBlocks(HWND window, BLOCKSET *set) {
    if (set == nullptr) return 0;
    // This clears hwnd as well, which LockBlockSet fills in again at the next lock.
    std::memset(set, 0, sizeof(BLOCKSET));
    HWND list = GetDlgItem(window, BLOCKLISTID);
    if (list != 0) FreeList(list);
    return 0;
}

// The set is only tested for null and stays unchanged; just the undo list is emptied.
int FreeUndo(HWND window, BLOCKSET *set) {
    if (set == nullptr) return 0;
    HWND list = GetDlgItem(window, UNDOLISTID);
    if (list != 0) FreeList(list);
    return 0;
}

BLOCKSET *LockBlockSet(HWND window) {
    // Going through DWORD keeps a handle with its top bit set from being sign-extended in a 64-bit
    // build.
    HGLOBAL handle = (HGLOBAL)(DWORD)GetWindowLongA(window, GWL_USERDATA);
    BLOCKSET *set = (BLOCKSET *)GlobalLock(handle);
    // No lock is held after a null return. Each successful call needs one UnlockBlockSet, and the
    // pointer must not be used after that.
    if (set == nullptr) return nullptr;
    set->hwnd = window;
    return set;
}

int UnlockBlockSet(HWND window) {
    HGLOBAL handle = (HGLOBAL)(DWORD)GetWindowLongA(window, GWL_USERDATA);
    GlobalUnlock(handle);
    return 0;
}
