#include "generator/LetterSource.h"

#include <array>

#include "rtl/Random.h"

namespace gen {

void DrawLetters(char* out, std::int32_t requested, std::int32_t& nCC, TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    // Unsigned, so the difference cannot overflow whatever nCC holds.
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);

    // Acceptance per code, so the loop decides without a branch.
    std::array<std::uint8_t, 91> accept{};
    for (unsigned code = 0; code < accept.size(); ++code) {
        accept[code] = InSet(static_cast<std::uint8_t>(code), BS) ? 1 : 0;
    }

    // Every draw is written to the next free place; only an accepted one
    // moves the place on, and the loop ends on an accepted one.
    std::uint32_t seed = rtl::RandSeed;
    std::uint32_t got = 0;
    while (got < wanted) {
        seed = rtl::NextSeed(seed);
        const std::uint32_t B = rtl::ScaleSeed(91, seed);
        out[got] = static_cast<char>(B);
        got += accept[B];
    }
    rtl::RandSeed = seed;
    nCC = requested;
}

void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC, TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    const std::size_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);
    DrawLetters(items.Reserve(wanted), requested, nCC, BS);
    items.Commit(wanted);
}

} // namespace gen
