#include "accessibilitybus/BusGuard.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>

namespace accessibilitybus {

namespace {

// The threads of this process, from /proc/self/task; 0 when unknown.
int Threads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(tasks);
    return count;
}

} // namespace

BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit) {
    const BusProbe probe = ProbeAccessibilityBus(limit);
    if (probe.state != BusState::Silent) {
        return probe;
    }
    const auto ms = static_cast<long long>(limit.count());
    if (Threads() != 1) {
        std::fprintf(stderr,
                     "pwbatch: the %s (%s) did not answer within %lld ms; the window may not "
                     "appear until it does\n",
                     probe.bus, probe.address.c_str(), ms);
        return probe;
    }
    // QSpiAccessibleBridge finds the accessibility bus through the session
    // bus (and on X11 through the AT_SPI_BUS property of the root window,
    // but only once the session bus answers), or goes straight to the one
    // AT_SPI_BUS_ADDRESS names. An address of no transport fails at once.
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::fprintf(stderr,
                 "pwbatch: assistive technologies such as screen readers will not reach this "
                 "window: the %s (%s) did not answer within %lld ms\n",
                 probe.bus, probe.address.c_str(), ms);
    return probe;
}

} // namespace accessibilitybus
