// The fault switch and the count of live handles.
#include "platform/fault_injection.h"

#include "platform/gdi/gdi_state.h"
#include "platform/kernel/kernel_state.h"
#include "platform/user/user_state.h"

namespace vexa::platform {

// Makes one chosen call of one chosen kind fail, and counts what the handle tables hold. ArmFault
// resets the shared counter and raises the flag that InjectedFault tests inline before it calls
// CountFault. DisarmFault lowers only the flag, so the count and the fired mark stay readable
// until the next ArmFault.
bool fault_armed = false;

namespace {

FaultKind armed_kind = FaultKind::GlobalMemory;
std::uint64_t fail_at = 0;
std::uint64_t calls = 0;
bool fired = false;

}  // namespace

const char *FaultKindName(FaultKind kind) {
    static const char *const kNames[kFaultKinds] = {"memory", "gdi", "dc", "window", "timer", "file"};
    return kNames[static_cast<int>(kind)];
}

void ArmFault(FaultKind kind, std::uint64_t nth) {
    armed_kind = kind;
    fail_at = nth;
    calls = 0;
    fired = false;
    fault_armed = true;
}

void DisarmFault() { fault_armed = false; }

std::uint64_t FaultCalls() { return calls; }
bool FaultFired() { return fired; }

bool CountFault(FaultKind kind) {
    if (kind != armed_kind) return false;
    // The count rises before the compare, so nth = 1 fails the very next call and nth = 0 matches
    // none. Counting goes on past the match.
    if (++calls != fail_at) return false;
    fired = true;
    return true;
}

LiveHandles CountLiveHandles() {
    LiveHandles live;
    live.memory = LiveGlobalObjects();
    for (std::uint32_t h : Gdi().objects.Handles())
        if (!Gdi().objects.Get(h)->stock) ++live.gdi_objects;
    live.dcs = Gdi().dcs.Count();
    live.windows = User().windows.Count();
    live.timers = User().timers.size();
    live.files = OpenFileCount();
    return live;
}

}  // namespace vexa::platform
