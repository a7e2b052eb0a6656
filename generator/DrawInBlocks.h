#pragma once
// The block loop shared by the draw paths: runs a kernel block after block
// until the requested number of codes is written, and leaves the seed exactly
// where the one-step-at-a-time draw would: at the step that produced the last
// code taken.
//
// A kernel type K provides:
//   static constexpr unsigned Count;  // seeds per block, at most 32
//   K(const std::array<std::uint32_t, Count>& first, TByteSet BS);
//       // first[q]: the state after q + 1 steps from the starting seed
//   unsigned Block(char* dst);
//       // draws from its Count seeds, writes the accepted codes in order to
//       // dst[0 .. got), may scribble on dst[got .. Count), moves every seed
//       // Count steps on, and returns got.
//
// Include this only in a kernel's own source file, whose entry function is
// flattened so that the block inlines into the loop with the kernel's
// instruction set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "generator/LetterCodes.h"
#include "generator/SeedJump.h"
#include "rtl/Random.h"

namespace generator {

// The state after the step that gives the r-th accepted code (r >= 1) from
// state base on, found one step at a time: done once per draw, it spares the
// kernels keeping track of which of their seeds were accepted.
inline std::uint32_t SeedOfAccepted(std::uint32_t base, std::size_t r, TByteSet BS) {
    for (std::uint32_t seed = base;;) {
        seed = rtl::NextSeed(seed);
        if (InSet(static_cast<std::uint8_t>(rtl::ScaleSeed(CodeRange, seed)), BS) && --r == 0) {
            return seed;
        }
    }
}

template <class K>
std::uint32_t DrawInBlocks(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    if (count == 0) {
        return seed;
    }
    constexpr unsigned L = K::Count;
    static_assert(L >= 1 && L <= 32);
    static constexpr std::array<SeedJump, L + 1> jumps = SeedJumps<L>();

    std::array<std::uint32_t, L> first{};
    for (unsigned q = 0; q < L; ++q) {
        first[q] = jumps[q + 1].Apply(seed);
    }
    K kernel(first, BS);

    // Near the end a block could write past count, so it goes to a spare
    // buffer and only the codes still wanted are copied out.
    char spare[L];
    std::size_t done = 0;
    std::uint32_t base = seed; // the state before the current block
    for (;;) {
        const std::size_t left = count - done;
        char* const dst = left >= L ? out + done : spare;
        const unsigned got = kernel.Block(dst);
        if (got >= left) {
            if (dst == spare) {
                std::memcpy(out + done, spare, left);
            }
            return SeedOfAccepted(base, left, BS);
        }
        if (dst == spare) {
            std::memcpy(out + done, spare, got);
        }
        done += got;
        base = jumps[L].Apply(base);
    }
}

} // namespace generator
