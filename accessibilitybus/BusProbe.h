#pragma once
// The accessibility bus, asked before the toolkit connects to it.
//
// The toolkit's bridge (QSpiAccessibleBridge) connects to the bus assistive
// technologies listen on without a time limit: a bus whose daemon has
// stopped answering keeps the window from ever appearing. So the program
// asks first, within a limit and from a process of its own that can be left
// behind: the session bus for the accessibility bus's address
// (org.a11y.Bus.GetAddress), then that bus for a greeting.

#include <chrono>
#include <string>

namespace accessibilitybus {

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
// taking at most limit in all. Starts no thread: the questions are asked by
// a child process, which is killed when it has no answer in time.
BusProbe ProbeAccessibilityBus(std::chrono::milliseconds limit);

} // namespace accessibilitybus
