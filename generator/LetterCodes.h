#pragma once
// The codes of the letter draw: the range one generator call is scaled to,
// and the sets that say which codes become letters.

#include <cstdint>

namespace generator {

// Every generator call of the draw gives a code from 0 to CodeRange - 1.
inline constexpr std::uint32_t CodeRange = 91;

// A set of the codes 64..95: bit k stands for code 64 + k.
using TByteSet = std::uint32_t;

// A to Z without I (73) and O (79).
inline constexpr TByteSet LetterSet = 0x07FF7DFE;

// Whether code B is in set BS; codes below 64 wrap to k >= 192 and are out.
inline constexpr bool InSet(std::uint8_t B, TByteSet BS) {
    const auto k = static_cast<std::uint8_t>(B - 64u);
    return k <= 31 && ((BS >> k) & 1u) != 0;
}

} // namespace generator
