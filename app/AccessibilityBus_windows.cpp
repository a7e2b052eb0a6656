// On Windows assistive technologies reach the window through the toolkit's
// UI Automation provider, which answers inside the program's own process:
// there is no accessibility bus whose silence could hold the window back, so
// the probe finds none and there is nothing to guard or watch.
#include "app/AccessibilityBus.h"

namespace app {

BusProbe ProbeAccessibilityBus(std::chrono::milliseconds /*limit*/) {
    return BusProbe{BusState::Absent, {}, "accessibility bus"};
}

BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit) {
    return ProbeAccessibilityBus(limit);
}

void WatchAccessibilityBus(const BusProbe& /*probe*/) {}

} // namespace app
