#pragma once
// Many generator steps in one: k steps of the affine step x -> a*x + c are
// again affine, x -> A_k*x + C_k (mod 2^32), so a lane can skip ahead without
// waiting for the states in between.

#include <array>
#include <cstddef>
#include <cstdint>

#include "rtl/Random.h"

namespace generator {

struct SeedJump {
    std::uint32_t mul = 1;
    std::uint32_t add = 0;

    constexpr std::uint32_t Apply(std::uint32_t seed) const { return seed * mul + add; }
    // This jump followed by one more generator step.
    constexpr SeedJump ThenStep() const {
        return {mul * rtl::RandMultiplier, add * rtl::RandMultiplier + rtl::RandIncrement};
    }
};

// Jumps of 0 .. N steps; entry k is k steps.
template <std::size_t N> constexpr std::array<SeedJump, N + 1> SeedJumps() {
    std::array<SeedJump, N + 1> jumps{};
    for (std::size_t k = 1; k <= N; ++k) {
        jumps[k] = jumps[k - 1].ThenStep();
    }
    return jumps;
}

} // namespace generator
