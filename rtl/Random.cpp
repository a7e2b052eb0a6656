/*
 * Keeps one process-wide generator state, stepped by each draw and replaced from a clock on
 * request.
 */
#include "rtl/Random.h"

#include "rtl/Clocks.h"

namespace rtl {

std::uint32_t RandSeed = 0;

std::int32_t Random(std::int32_t range) {
    RandSeed = NextSeed(RandSeed);
    // From state 0 the first draw steps to 1, which scales to 0.
    return static_cast<std::int32_t>(ScaleSeed(static_cast<std::uint32_t>(range), RandSeed));
}

void Randomize() {
    std::uint64_t count = 0;
    if (Clocks().ReadCounter(count)) {
        RandSeed = static_cast<std::uint32_t>(count);
    } else {
        RandSeed = Clocks().TickCount();
    }
}

} // namespace rtl
