// A test switch of the platform: fails the Nth call of one fallible kind, so that tests can walk
// every failure path of a load, a show or a script in turn; and the count of what is still
// held in the handle tables, so that they can see nothing was left behind. Not part of the
// Win32-shaped API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa::platform {

enum class FaultKind { GlobalMemory, GdiObject, DeviceContext, Window, Timer, File };
constexpr int kFaultKinds = 6;
const char *FaultKindName(FaultKind kind);

// Counts the calls of `kind` from now on and fails the `nth` (1 for the next one); 0 only
// counts. Other kinds are not counted. Cleared by DisarmFault.
void ArmFault(FaultKind kind, std::uint64_t nth);
void DisarmFault();
// Calls of the armed kind counted since ArmFault, and whether the armed failure happened.
std::uint64_t FaultCalls();
bool FaultFired();

extern bool fault_armed;
bool CountFault(FaultKind kind);
// Called by each fallible function of the layer before it takes anything: true when this call
// is to fail.
inline bool InjectedFault(FaultKind kind) {
    if (!fault_armed) [[likely]]
        return false;
    return CountFault(kind);
}

// What the handle tables hold that a program made: global memory objects, GDI objects (stock
// objects left out), device contexts, windows, timers and open files.
struct LiveHandles {
    std::size_t memory = 0, gdi_objects = 0, dcs = 0, windows = 0, timers = 0, files = 0;
    bool Empty() const { return memory + gdi_objects + dcs + windows + timers + files == 0; }
};
LiveHandles CountLiveHandles();

}  // namespace vexa::platform
