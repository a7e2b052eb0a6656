// The code draw in plain C++: sixteen independent generator states in an
// array, for processors without AVX2. The compiler keeps them in registers
// and overlaps their steps, which no 128-bit vector form of this draw beat.
#include <array>

#include "generator/DrawInBlocks.h"
#include "generator/DrawPath.h"
#include "rtl/Random.h"

namespace generator {
namespace {

class PortableKernel {
public:
    static constexpr unsigned Count = 16;

    PortableKernel(const std::array<std::uint32_t, Count>& first, TByteSet BS) : seeds_(first) {
        for (unsigned code = 0; code < accept_.size(); ++code) {
            accept_[code] = InSet(static_cast<std::uint8_t>(code), BS) ? 1 : 0;
        }
    }

    unsigned Block(char* dst) {
        // Every code is written at the next free place and only an accepted
        // one moves the place on, so the loop decides without a branch.
        unsigned got = 0;
        for (unsigned q = 0; q < Count; ++q) {
            const std::uint32_t B = rtl::ScaleSeed(CodeRange, seeds_[q]);
            dst[got] = static_cast<char>(B);
            got += accept_[B];
            seeds_[q] = jump_.Apply(seeds_[q]);
        }
        return got;
    }

private:
    static constexpr SeedJump jump_ = SeedJumps<Count>()[Count];
    std::array<std::uint32_t, Count> seeds_;
    std::array<std::uint8_t, CodeRange> accept_{};
};

} // namespace

std::uint32_t DrawPortable(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    return DrawInBlocks<PortableKernel>(out, count, seed, BS);
}

} // namespace generator
