// On Windows assistive technologies reach the window through Qt's UI
// Automation provider, which answers inside the program's own process:
// there is no accessibility bus whose silence could hold the window back,
// so the probe finds none and there is nothing to guard or watch.
#include "accessibilitybus/BusGuard.h"
#include "accessibilitybus/BusProbe.h"
#include "accessibilitybus/BusWatch.h"

namespace accessibilitybus {

BusProbe ProbeAccessibilityBus(std::chrono::milliseconds /*limit*/) {
    return BusProbe{};
}

BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit) {
    return ProbeAccessibilityBus(limit);
}

void WatchAccessibilityBus(const BusProbe& /*probe*/) {}

} // namespace accessibilitybus
