// Movable global memory: handles to byte buffers with a lock count.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fault_injection.h"
#include "platform/handles.h"
#include "platform/kernel/kernel_state.h"
#include "platform/win32/kernel.h"

namespace vexa::platform {
namespace {

// A 32-bit process of the platform could never hold more than this in one object; larger
// requests (a stranger's file claiming gigabytes) fail as the platform's would.
constexpr SIZE_T kMaxGlobalSize = SIZE_T{1} << 30;

// The bytes come from calloc: a large object is fresh zeroed memory from the system, so making
// one costs no fill, and its pages are first touched by whoever writes them (the loader's
// inflate workers write the pictures of a saver in parallel).
struct GlobalObject {
    unsigned char *bytes = nullptr;
    SIZE_T size = 0;
    SIZE_T capacity = 0;  // bytes allocated at `bytes`; a shrunk object keeps its memory
    UINT flags = 0;
    unsigned locks = 0;
    GlobalObject() = default;
    GlobalObject(const GlobalObject &) = delete;
    GlobalObject &operator=(const GlobalObject &) = delete;
    ~GlobalObject() { std::free(bytes); }
};

// At namespace scope: every lock and unlock reaches it, and a function's own static would be
// checked for its first use each time.
HandleTable<GlobalObject> table(HandleKind::Memory);

HandleTable<GlobalObject> &Table() { return table; }

// The objects of the handles used last, by the low bits of their slot. A running script locks
// and unlocks its value stack for every value it pushes or pops, and a few objects take nearly
// all locks: they are found without the table. A freed handle leaves this cache at once; an
// empty place holds handle 0 and no object, which is the right answer for handle 0.
struct Recent {
    HGLOBAL handle;
    GlobalObject *object;
};
Recent recent[16];

GlobalObject *Find(HGLOBAL h) {
    Recent &r = recent[h & 15];
    if (r.handle == h) [[likely]]
        return r.object;
    GlobalObject *object = table.Get(h);
    if (object) r = Recent{h, object};
    return object;
}

// The failure paths of locking and unlocking, out of the way of the common case.
[[gnu::noinline]] LPVOID FailLock(const GlobalObject *object) {
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    // An object of no bytes has no memory to point at, as a discarded one.
    return nullptr;
}

[[gnu::noinline]] BOOL FailUnlock(DWORD error) {
    SetLastError(error);
    return FALSE;
}

void Forget(HGLOBAL h) {
    Recent &r = recent[h & 15];
    if (r.handle == h) r = Recent{0, nullptr};
}

// New bytes are always zero: a grown object never shows stale memory. A new object gets
// exactly its size; growing at least doubles the room, so an object grown step by step (a
// stream inflated piece by piece, a table one entry at a time) is copied a few times only.
bool Resize(GlobalObject &object, SIZE_T size) {
    if (size > object.capacity) {
        SIZE_T room = size;
        unsigned char *grown;
        if (object.bytes == nullptr) {
            grown = static_cast<unsigned char *>(std::calloc(room, 1));
        } else {
            room = std::min(std::max(size, 2 * object.size), std::max(size, kMaxGlobalSize));
            grown = static_cast<unsigned char *>(std::realloc(object.bytes, room));
            // Short of memory for the doubled room, the size asked for may still be had.
            if (grown == nullptr && room > size) grown = static_cast<unsigned char *>(std::realloc(object.bytes, room = size));
            if (grown != nullptr) std::memset(grown + object.size, 0, size - object.size);
        }
        if (grown == nullptr) return false;
        object.bytes = grown;
        object.capacity = room;
    } else if (size > object.size) {
        std::memset(object.bytes + object.size, 0, size - object.size);
    }
    object.size = size;
    return true;
}

}  // namespace

void ResetGlobalMemory() {
    for (HGLOBAL h : Table().Handles()) Table().Remove(h);
    for (Recent &r : recent) r = Recent{0, nullptr};
}

std::size_t LiveGlobalObjects() { return Table().Count(); }

bool GlobalMemoryExtent(const void *p, std::size_t *available) {
    auto at = reinterpret_cast<std::uintptr_t>(p);
    for (HGLOBAL h : Table().Handles()) {
        const GlobalObject *object = Table().Get(h);
        auto begin = reinterpret_cast<std::uintptr_t>(object->bytes);
        if (object->size && at >= begin && at < begin + object->size) {
            *available = begin + object->size - at;
            return true;
        }
    }
    return false;
}

bool AdoptGlobalMemory(HGLOBAL h, void *bytes, std::size_t size) {
    GlobalObject *object = Find(h);
    if (!object || object->size != size || size == 0) return false;
    std::free(object->bytes);
    object->bytes = static_cast<unsigned char *>(bytes);
    object->capacity = size;
    return true;
}

}  // namespace vexa::platform

using vexa::platform::Find;
using vexa::platform::GlobalObject;
using vexa::platform::kMaxGlobalSize;
using vexa::platform::Table;

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (dwBytes > kMaxGlobalSize || vexa::platform::InjectedFault(vexa::platform::FaultKind::GlobalMemory)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto object = std::make_unique<GlobalObject>();
    object->flags = uFlags;
    if (!vexa::platform::Resize(*object, dwBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    HGLOBAL handle = Table().Insert(std::move(object));
    if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    GlobalObject *object = Find(hMem);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (uFlags & GMEM_MODIFY) {
        object->flags = (object->flags & ~GMEM_DISCARDABLE) | (uFlags & GMEM_DISCARDABLE);
        return hMem;
    }
    if (dwBytes > kMaxGlobalSize || vexa::platform::InjectedFault(vexa::platform::FaultKind::GlobalMemory)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // A locked object may only move when the caller allows it; growing a buffer moves it.
    if (object->locks > 0 && !(uFlags & GMEM_MOVEABLE) && dwBytes > object->capacity) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!vexa::platform::Resize(*object, dwBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return hMem;
}

// Locking and unlocking run for every value a script pushes or pops: the common case (a live
// object with bytes) goes first and touches nothing else.
LPVOID GlobalLock(HGLOBAL hMem) {
    GlobalObject *object = Find(hMem);
    if (!object || object->size == 0) [[unlikely]]
        return vexa::platform::FailLock(object);
    ++object->locks;
    return object->bytes;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    GlobalObject *object = Find(hMem);
    if (!object) [[unlikely]]
        return vexa::platform::FailUnlock(ERROR_INVALID_HANDLE);
    const unsigned locks = object->locks;
    if (locks == 0) [[unlikely]]
        return vexa::platform::FailUnlock(ERROR_NOT_LOCKED);
    object->locks = locks - 1;
    if (locks > 1) return TRUE;
    vexa::platform::last_error = NO_ERROR;
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    vexa::platform::Forget(hMem);
    if (!Table().Remove(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return 0;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    GlobalObject *object = Find(hMem);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->size;
}

UINT GlobalFlags(HGLOBAL hMem) {
    GlobalObject *object = Find(hMem);
    if (!object) return 0x8000;  // GMEM_INVALID_HANDLE
    return (object->locks & 0xFF) | (object->flags & GMEM_DISCARDABLE);
}
