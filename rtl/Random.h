#pragma once
// The process-wide pseudo-random generator: a 32-bit linear congruential
// generator whose exact sequence is part of the program's behaviour.

#include <cstdint>

namespace rtl {

// Generator state: 0 at process start, changed only by Random and Randomize.
extern std::uint32_t RandSeed;

inline constexpr std::uint32_t RandMultiplier = 134775813; // 0x08088405
inline constexpr std::uint32_t RandIncrement = 1;

// One generator step on a given state, for code that keeps the state in a
// register of its own.
inline constexpr std::uint32_t NextSeed(std::uint32_t seed) {
    return seed * RandMultiplier + RandIncrement;
}

// Scales a state into 0 .. range-1: the upper half of the 64-bit product.
inline constexpr std::uint32_t ScaleSeed(std::uint32_t range, std::uint32_t seed) {
    return static_cast<std::uint32_t>((std::uint64_t{range} * seed) >> 32);
}

// Advances RandSeed once and returns a value from 0 to range-1 (range >= 1).
std::int32_t Random(std::int32_t range);

// Replaces RandSeed with the low 32 bits of the high-resolution counter, or
// with the millisecond tick count when the counter cannot be read.
void Randomize();

} // namespace rtl
