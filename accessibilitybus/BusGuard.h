#pragma once
// The start-up guard: a silent accessibility bus would keep the window from
// appearing, so the toolkit is kept off it.

#include "accessibilitybus/BusProbe.h"

#include <chrono>

namespace accessibilitybus {

// Probes, and when the bus stays silent keeps the toolkit off both buses
// (it then has no accessibility bridge) and writes one line on standard
// error saying why. A bus that is not there, or that refuses at once, is
// left to the toolkit, which gives up at once as well. The environment is
// changed only while the program has no other thread, since no other
// thread may read it meanwhile: call before the application object is
// made. With another thread about, the line says the window may not appear.
BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit);

} // namespace accessibilitybus
