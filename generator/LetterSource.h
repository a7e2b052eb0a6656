#pragma once
// The letter draw: codes 0 to 90 from the generator, kept when they are in
// the accepted-letter set.

#include <cstdint>

#include "generator/CharList.h"

namespace gen {

// A set of the codes 64..95: bit k stands for code 64 + k.
using TByteSet = std::uint32_t;

// A to Z without I (73) and O (79).
inline constexpr TByteSet LetterSet = 0x07FF7DFE;

// Whether code B is in set BS; codes below 64 wrap to k >= 192 and are out.
inline constexpr bool InSet(std::uint8_t B, TByteSet BS) {
    const auto k = static_cast<std::uint8_t>(B - 64u);
    return k <= 31 && ((BS >> k) & 1u) != 0;
}

// Appends accepted letters to items, counting them in nCC, until nCC reaches
// requested; every generator call advances RandSeed, accepted or not. Makes no
// call when nCC >= requested already.
void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC, TByteSet BS);

// The same draw into out, which has room for requested - nCC letters (none
// when that is not positive).
void DrawLetters(char* out, std::int32_t requested, std::int32_t& nCC, TByteSet BS);

} // namespace gen
