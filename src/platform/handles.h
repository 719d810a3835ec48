// Typed handle tables. A handle is a 32-bit value made of a kind (4 bits), a generation
// (8 bits) and a slot index plus one (20 bits), so it is never 0. A handle whose kind, slot or
// generation does not match a live entry is stale or foreign: lookups return null and the
// calling API function fails instead of touching freed memory.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vexa::platform {

enum class HandleKind : std::uint32_t {
    Memory = 1,
    Window = 2,
    GdiObject = 3,
    DeviceContext = 4,
    Module = 5,
    File = 6,
    Cursor = 7,
    Registry = 10,  // not 8: handles of kind 8 would look like the predefined root keys
    WaveOut = 9,
};

inline HandleKind KindOfHandle(std::uint32_t handle) { return static_cast<HandleKind>(handle >> 28); }

template <typename T>
class HandleTable {
public:
    explicit HandleTable(HandleKind kind) : kind_(static_cast<std::uint32_t>(kind)) {}

    // Takes ownership; returns the new handle, or 0 when the table is full (or for no object:
    // a live entry always holds one).
    std::uint32_t Insert(std::unique_ptr<T> object) {
        if (!object) return 0;
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else {
            if (slots_.size() >= kMaxSlots) return 0;
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({});
            size_ = slots_.size();
        }
        Slot &slot = slots_[index];
        slot.object = std::move(object);
        slot.handle = Make(index, slot.generation);
        return slot.handle;
    }

    T *Get(std::uint32_t handle) const {
        const Slot *slot = Find(handle);
        if (!slot) return nullptr;
        T *object = slot->object.get();
        // Told to the compiler, so that a caller's null test is the handle compare alone.
        if (!object) __builtin_unreachable();
        return object;
    }

    // Removes the entry and returns it, so the caller decides when it is destroyed.
    std::unique_ptr<T> Remove(std::uint32_t handle) {
        Slot *slot = const_cast<Slot *>(Find(handle));
        if (!slot) return nullptr;
        std::unique_ptr<T> object = std::move(slot->object);
        slot->handle = 0;
        slot->generation = (slot->generation + 1) & kGenerationMask;
        std::uint32_t index = static_cast<std::uint32_t>(slot - slots_.data());
        // Reuse the oldest free slot last, so a stale handle stays stale as long as possible.
        free_.push_back(index);
        return object;
    }

    // Every live handle, in slot order.
    std::vector<std::uint32_t> Handles() const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object) out.push_back(Make(i, slots_[i].generation));
        return out;
    }

    std::size_t Count() const { return slots_.size() - free_.size(); }

private:
    static constexpr std::uint32_t kIndexBits = 20;
    static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr std::uint32_t kGenerationMask = 0xFF;
    static constexpr std::size_t kMaxSlots = kIndexMask - 1;

    // `handle` is the live entry's own handle (0 while the slot is free), so that one compare
    // checks kind, generation and liveness together.
    struct Slot {
        std::unique_ptr<T> object;
        std::uint32_t generation = 0;
        std::uint32_t handle = 0;
    };

    std::uint32_t Make(std::uint32_t index, std::uint32_t generation) const {
        return (kind_ << 28) | (generation << kIndexBits) | (index + 1);
    }

    // Every drawing call makes one or two of these: an index (0 wraps to past the end) and one
    // compare with the slot's live handle.
    const Slot *Find(std::uint32_t handle) const {
        const std::size_t index = static_cast<std::uint32_t>((handle & kIndexMask) - 1);
        if (index >= size_) [[unlikely]]
            return nullptr;
        const Slot &slot = slots_[index];
        return slot.handle == handle ? &slot : nullptr;
    }

    std::uint32_t kind_;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;  // slots_.size(), one load instead of two and a subtraction
    std::deque<std::uint32_t> free_;
};

}  // namespace vexa::platform
