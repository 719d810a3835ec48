// The animation class, starting animation windows for blocks, finding and closing them.
#include <cstdint>
#include <cstring>

#include "anim/animation.h"
#include "saverfile/loader.h"

// Registers the window class that plays animations, and creates, finds and closes its windows.
// AddAnimBlock copies a block's checked data behind a new ANIMOBJECT in one movable global object
// and stores the handle in the window's user-data word, through which the other functions reach
// the record. The child windows themselves serve as the list of running animations: searches
// enumerate them and compare tag, serial or flags. InitializeAnimation must succeed first, since
// window creation names its class.
const char AnimationClassName[] = "VexaAnimation";
const char PreviewClassName[] = "VexaPreview";

int InitializeAnimation(void) {
    WNDCLASSA wc;
    // Zeroing also leaves the background brush null, so default erasing does not paint over the
    // screen beneath.
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AnimProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = AnimationClassName;
    return RegisterClassA(&wc) != 0 ? 1 : 0;
}

void DeinitializeAnimation(void) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    UnregisterClassA(PreviewClassName, instance);
    UnregisterClassA(AnimationClassName, instance);
}

// Each non-null result needs one UnlockAnimObject; after null there is nothing to unlock. Size
// alone does not prove the kind of object, so the enumerating callers also check the tag.
ANIMOBJECT *LockAnimObject(HWND window) {
    HGLOBAL handle = (HGLOBAL)GetWindowLongA(window, GWL_USERDATA);
    if (handle == 0) return nullptr;
    // Any child of the saver window is asked; only an object of the record's size can be one.
    if (GlobalSize(handle) < sizeof(ANIMOBJECT)) return nullptr;
    return (ANIMOBJECT *)GlobalLock(handle);
}

// Reads the handle from the window again, so it must run before the window is destroyed.
void UnlockAnimObject(HWND window) {
    HGLOBAL handle = (HGLOBAL)GetWindowLongA(window, GWL_USERDATA);
    if (handle != 0) GlobalUnlock(handle);
}

// GlobalSize may round up, so this can slightly exceed the number of bytes copied in.
DWORD AnimObjectDataSize(HWND window) {
    HGLOBAL handle = (HGLOBAL)GetWindowLongA(window, GWL_USERDATA);
    SIZE_T size = handle ? GlobalSize(handle) : 0;
    return size > sizeof(ANIMOBJECT) ? (DWORD)(size - sizeof(ANIMOBJECT)) : 0;
}

// Checks no bounds: the caller keeps index below framecount and tests the offset. Entry 2 is read
// at 48 + 2 * 60 = 168.
const BYTE *FindAnimationImage(const BYTE *data, LONG index, OBJECTANIMFRAME *record) {
    std::memcpy(record, data + sizeof(ANIMDATA) + (std::size_t)index * sizeof(OBJECTANIMFRAME), sizeof(*record));
    return data + record->offset;
}

namespace {

BOOL CALLBACK MarkRunning(HWND child, LPARAM value) {
    BLOCK *block = (BLOCK *)value;
    ANIMOBJECT *object = LockAnimObject(child);
    if (object == nullptr) return TRUE;
    bool same = object->tag == TAG_ANIM && object->serial == block->serial;
    UnlockAnimObject(child);
    if (!same) return TRUE;
    block->marked = 1;
    // FALSE ends the enumeration at the first match.
    return FALSE;
}

BOOL CALLBACK CloseMatching(HWND child, LPARAM value) {
    DWORD mask = (DWORD)value;
    ANIMOBJECT *object = LockAnimObject(child);
    if (object == nullptr) return TRUE;
    bool close = object->tag == TAG_ANIM && (object->flags & mask) != 0;
    // Unlocked before closing, because WM_DESTROY frees the object.
    UnlockAnimObject(child);
    if (close) DestroyWindow(child);
    return TRUE;
}

}  // namespace

int IsAnimationRunning(HWND window, BLOCK *block) {
    // MarkRunning only sets the mark, so an old one must be cleared here.
    block->marked = 0;
    EnumChildWindows(window, MarkRunning, (LPARAM)block);
    return block->marked;
}

void DestroyAllAnimations(HWND window, DWORD mask) { EnumChildWindows(window, CloseMatching, (LPARAM)mask); }

BOOL CALLBACK UpdateAllAnimationsProc(HWND child, LPARAM) {
    MSG msg;
    // A dispatched timer message can end the animation and destroy the child, hence the IsWindow
    // test on each round.
    while (IsWindow(child) && PeekMessageA(&msg, child, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Not ours to take: the main loop must still see it.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return TRUE;
}

int AddAnimBlock(HWND window, BLOCKSET *, BLOCK *block) {
    if (IsAnimationRunning(window, block)) return 0;
    if (block->hdata == 0) return 0;
    DWORD size = (DWORD)GlobalSize(block->hdata);
    const BYTE *source = (const BYTE *)GlobalLock(block->hdata);
    if (source == nullptr) return 0;
    // The data comes from a stranger: its table and every frame must lie inside it.
    if (!CheckAnimationData(source, size)) {
        GlobalUnlock(block->hdata);
        return 0;
    }
    // GHND zero-fills, so bitmaps and timer are null even if the window closes before ANIM_SETUP
    // runs.
    HGLOBAL handle = GlobalAlloc(GHND, sizeof(ANIMOBJECT) + (SIZE_T)size);
    ANIMOBJECT *object = handle ? (ANIMOBJECT *)GlobalLock(handle) : nullptr;
    if (object == nullptr) {
        if (handle) GlobalFree(handle);
        GlobalUnlock(block->hdata);
        return 0;
    }
    std::memcpy(AnimObjectData(object), source, size);
    GlobalUnlock(block->hdata);
    object->tag = TAG_ANIM;
    object->flags = block->anim.flags;
    object->parent = window;
    object->serial = block->serial;

    ANIMDATA head;
    std::memcpy(&head, AnimObjectData(object), sizeof(head));
    LONG W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    LONG w = head.width, h = head.height;
    LONG xoffset = block->anim.xoffset, yoffset = block->anim.yoffset;
    // Offsets are any 32-bit values: the place wraps at 32 bits, as on the platform the savers were made for.
    auto wrap = [](std::int64_t v) { return (LONG)(std::uint32_t)v; };
    LONG x, y;
    // Anchors 1 to 4 are the top left, top right, bottom left and bottom right corners; other
    // values centre the window. With W = 1024, w = 200 and xoffset = 10, anchor 2 gives x = 832
    // and the centre gives 422.
    switch (block->anim.anchor) {
        case 1:
            x = xoffset, y = yoffset;
            break;
        case 2:
            x = wrap((std::int64_t)W - w + xoffset - 2), y = yoffset;
            break;
        case 3:
            x = xoffset, y = wrap((std::int64_t)H - h + yoffset - 2);
            break;
        case 4:
            x = wrap((std::int64_t)W - w + xoffset - 2), y = wrap((std::int64_t)H - h + yoffset - 2);
            break;
        default:
            x = wrap((std::int64_t)W / 2 - w / 2 + xoffset), y = wrap((std::int64_t)H / 2 - h / 2 + yoffset);
            break;
    }
    object->x = x;
    object->y = y;
    WORD serial = object->serial;
    GlobalUnlock(handle);

    HWND child = CreateWindowExA(WS_EX_TRANSPARENT, AnimationClassName, "", WS_CHILD | WS_VISIBLE, x, y, w, h, window,
                                 (HMENU)serial, GetModuleHandleA(nullptr), nullptr);
    if (child == 0) {
        // No window owns the object yet; once the handle is attached below, OnDestroy frees it.
        GlobalFree(handle);
        return 0;
    }
    // In time for ANIM_SETUP, which WM_CREATE posts rather than sends.
    SetWindowLongA(child, GWL_USERDATA, (LONG)handle);
    ShowWindow(child, SW_SHOW);
    BringWindowToTop(child);
    SetFocus(window);
    return 1;
}
