// The system clocks and waits on Windows: the routines themselves.
#include "rtl/Clocks.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace rtl {

// On failure count keeps its old value, so the result must be tested first.
bool ClockSource::ReadCounter(std::uint64_t& count) {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) {
        return false;
    }
    count = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

std::uint32_t ClockSource::TickCount() {
    // Wraps to 0 after about 49.7 days; unsigned 32-bit differences stay right across one wrap.
    return GetTickCount();
}

TDateTime ClockSource::Now() {
    SYSTEMTIME local;
    // One call fills every field, so date and time agree even around midnight.
    GetLocalTime(&local);
    TDateTime t;
    t.Year = local.wYear;
    t.Month = local.wMonth;
    t.Day = local.wDay;
    t.Hour = local.wHour;
    t.Minute = local.wMinute;
    t.Second = local.wSecond;
    t.Millisecond = local.wMilliseconds;
    return t;
}

void ClockSource::Sleep(std::uint32_t ms) {
    ::Sleep(ms);
}

} // namespace rtl
