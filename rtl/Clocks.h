#pragma once
// The operating-system clocks and waits the program uses, behind one seam so
// that a stand-in can make the counter fail, fix the wall clock or skip the waits.

#include <cstdint>

namespace rtl {

// Local wall-clock date and time to the millisecond.
struct TDateTime {
    int Year = 1899;
    int Month = 12; // 1..12
    int Day = 30;   // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // High-resolution monotonic counter; false when it cannot be read.
    virtual bool ReadCounter(std::uint64_t& count);
    // Milliseconds since system start, wrapping at 32 bits.
    virtual std::uint32_t TickCount();
    virtual TDateTime Now();
    // Blocks the calling thread for at least ms milliseconds.
    virtual void Sleep(std::uint32_t ms);

protected:
    // For a stand-in, such as a test's: installs source (not owned) and
    // returns the one it replaces; nullptr goes back to the system clocks.
    static ClockSource* Install(ClockSource* source);
};

// The clocks in force; the system clocks unless a stand-in is installed.
ClockSource& Clocks();

inline TDateTime Now() {
    return Clocks().Now();
}
inline void Sleep(std::uint32_t ms) {
    Clocks().Sleep(ms);
}

} // namespace rtl
