#pragma once
// The password batch: the counts of a run, their validity and limits, and the
// numbered password lines cut from the character list.

#include <cstdint>
#include <string>

#include "generator/CharList.h"

namespace gen {

// Largest batch the program accepts, so that the character list and the memo
// stay within memory and responsive.
inline constexpr std::int64_t MaxLetters = 100'000'000;
inline constexpr std::int64_t MaxLines = 10'000'000;
inline constexpr std::int64_t MaxLineLetters = 100'000;

// nPSWD x nChr as signed 32-bit; only meaningful for counts CheckCounts passed.
inline constexpr std::int32_t RequestedNumber(std::int32_t nPSWD, std::int32_t nChr) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(nPSWD) * nChr);
}

// Refuses, with an rtl::Exception naming the counts and the reason, counts
// whose product or loop bounds leave the signed 32-bit range, and batches
// beyond the limits above. Changes nothing.
void CheckCounts(std::int32_t nPSWD, std::int32_t nChr);

// The password lines for nPSWD passwords of nChr letters each, cut from items
// in order: "<i>,  <letters>, " per line, lines joined by '\n' with none after
// the last. Empty when nPSWD <= 0. items must hold nPSWD x nChr letters when
// both counts are positive.
std::string BuildPasswordLines(const CharList& items, std::int32_t nPSWD, std::int32_t nChr);

} // namespace gen
