// The platform's clock: the backend's (virtual when headless) time since start.
#include <ctime>

#include "platform/backend/backend.h"
#include "platform/win32/kernel.h"

namespace {

// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year 2024,
// month 1.
void FromCalendar(std::int64_t seconds, std::uint32_t millis, bool local, LPSYSTEMTIME out) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (local) localtime_r(&t, &parts);
    else gmtime_r(&t, &parts);
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(millis);
}

}  // namespace

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned
// subtraction still gives correct intervals across the wrap.
DWORD GetTickCount(void) { return static_cast<DWORD>(vexa::platform::TheBackend().NowUs() / 1000); }

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    auto &backend = vexa::platform::TheBackend();
    // A virtual clock is shown in UTC, so its results do not depend on the machine's time zone.
    // The milliseconds are the remainder of the running time: 1234567 µs gives 1234 ms, hence 234.
    FromCalendar(backend.CalendarSeconds(), static_cast<std::uint32_t>(backend.NowUs() / 1000 % 1000), !backend.VirtualClock(),
                 lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    auto &backend = vexa::platform::TheBackend();
    FromCalendar(backend.CalendarSeconds(), static_cast<std::uint32_t>(backend.NowUs() / 1000 % 1000), false, lpSystemTime);
}

void Sleep(DWORD dwMilliseconds) { vexa::platform::TheBackend().SleepMs(dwMilliseconds); }
