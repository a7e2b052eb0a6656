#pragma once
// The accessibility bus, asked before the toolkit connects to it.
//
// The toolkit connects to the bus assistive technologies listen on without
// a time limit: a bus whose daemon has stopped answering keeps the window
// from ever appearing. So the program asks first, on a socket of its own and
// within a limit: the session bus for the accessibility bus's address, then
// that bus for a greeting. When either stays silent past the limit, the
// toolkit is kept from both buses (it then has no accessibility bridge) and
// one line on standard error says why. A bus that is not there, or that
// refuses at once, is left to the toolkit, which gives up at once as well.

#include <chrono>
#include <string>

namespace app {

enum class BusState {
    Answered, // in time: the toolkit connects as usual
    Absent,   // no bus, or one that refuses at once: nothing to guard against
    Silent,   // no answer within the limit
};

struct BusProbe {
    BusState state = BusState::Absent;
    // The bus that stayed silent, or the one that answered, and what it is.
    std::string address;
    const char* bus = "accessibility bus";
};

// Asks the buses named by the environment, as the toolkit would find them,
// taking at most limit in all.
BusProbe ProbeAccessibilityBus(std::chrono::milliseconds limit);

// Probes, and when the bus stays silent keeps the toolkit off it and writes
// the one line. Call before the application object is made.
BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit);

// Watches, while the window runs, for a bus that answered at start and
// stops later. The toolkit's bridge asks it some questions (which listeners
// there are, when one comes or goes) and waits for the answer with the main
// thread, for up to 25 s. When the main thread has waited a moment in such a
// wait, and stays in it without running while the bus leaves a question of
// the watch's own unanswered too, the bridge's connection is cut: its wait
// ends at once, the window goes on without the bridge, and one line on
// standard error says so. Call from the main thread once the application
// object is made.
void WatchAccessibilityBus(const BusProbe& probe);

} // namespace app
