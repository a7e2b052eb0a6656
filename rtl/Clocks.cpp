#include "rtl/Clocks.h"

namespace rtl {

// The system clocks themselves, ClockSource's own members, live in
// Clocks_linux.cpp and Clocks_windows.cpp.

namespace {
ClockSource systemClocks;
ClockSource* current = &systemClocks;
} // namespace

ClockSource& Clocks() {
    return *current;
}

ClockSource* ClockSource::Install(ClockSource* source) {
    ClockSource* previous = current == &systemClocks ? nullptr : current;
    current = source ? source : &systemClocks;
    return previous;
}

} // namespace rtl
