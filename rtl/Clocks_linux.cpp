// The system clocks and waits on Linux.
#include "rtl/Clocks.h"

#include <cerrno>
#include <ctime>

namespace rtl {

bool ClockSource::ReadCounter(std::uint64_t& count) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    count = static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
            static_cast<std::uint64_t>(ts.tv_nsec);
    return true;
}

std::uint32_t ClockSource::TickCount() {
    timespec ts{};
    // Time since boot, counting suspended time, like a system tick count.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &ts);
    }
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

TDateTime ClockSource::Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    TDateTime t;
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    // A leap second shows as the last second of its minute.
    t.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

void ClockSource::Sleep(std::uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // Resume after signals so the wait is never shorter than asked.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace rtl
