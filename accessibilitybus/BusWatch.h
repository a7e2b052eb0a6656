#pragma once
// The run-time watch for a bus that answered at start and stops later.
//
// QSpiAccessibleBridge asks the accessibility bus some questions (which
// listeners there are, when one comes or goes: GetRegisteredEvents) and
// waits for the answer with the main thread, for up to 25 s. When the main
// thread has been away from its event loop a moment, waits (in poll or on a
// futex) and stays there without running while the bus leaves a question
// of the watch's own unanswered too, the bridge's connection is cut: its
// wait ends at once, the window goes on without the bridge, and one line on
// standard error says so. While the main thread waits in its loop, the
// watch sleeps (LoopAbsence).

#include "accessibilitybus/BusProbe.h"

namespace accessibilitybus {

// Call from the main thread once the application object is made; does
// nothing unless the probe found the bus answering.
void WatchAccessibilityBus(const BusProbe& probe);

} // namespace accessibilitybus
