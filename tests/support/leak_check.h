// Telling the leak checker (in sanitizer builds) to look away from what third-party display and
// audio libraries allocate and keep until the process ends (D-Bus, X11, GL and audio drivers
// loaded by SDL).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VEXA_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_HAVE_LSAN 1
#endif
#endif

#ifdef VEXA_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace vexa::testing {

inline void IgnoreLeaksFromHere() {
#ifdef VEXA_HAVE_LSAN
    __lsan_disable();
#endif
}

inline void CheckLeaksAgain() {
#ifdef VEXA_HAVE_LSAN
    __lsan_enable();
#endif
}

// Ignores what is allocated while it lives.
struct ThirdPartyAllocations {
    ThirdPartyAllocations() { IgnoreLeaksFromHere(); }
    ~ThirdPartyAllocations() { CheckLeaksAgain(); }
};

}  // namespace vexa::testing
