// The letter draw's lanes in plain C++: sixteen independent states in an
// array, for processors without a vector path of their own and as the
// reference the vector paths are held to.
#include <array>

#include "generator/LaneLoop.h"
#include "generator/LanePaths.h"
#include "rtl/Random.h"

namespace gen::lanes {
namespace {

class PortableLanes {
public:
    static constexpr unsigned Count = 16;

    PortableLanes(const std::array<std::uint32_t, Count>& first, TByteSet BS) : seeds_(first) {
        for (unsigned code = 0; code < accept_.size(); ++code) {
            accept_[code] = InSet(static_cast<std::uint8_t>(code), BS) ? 1 : 0;
        }
    }

    BlockResult Block(char* dst) {
        // Every code is written at the next free place and only an accepted
        // one moves the place on, so the loop decides without a branch.
        std::uint32_t mask = 0;
        unsigned got = 0;
        for (unsigned q = 0; q < Count; ++q) {
            const std::uint32_t B = rtl::ScaleSeed(91, seeds_[q]);
            dst[got] = static_cast<char>(B);
            got += accept_[B];
            mask |= std::uint32_t{accept_[B]} << q;
            seeds_[q] = jump_.Apply(seeds_[q]);
        }
        return {mask, got};
    }

private:
    static constexpr SeedJump jump_ = SeedJumps<Count>()[Count];
    std::array<std::uint32_t, Count> seeds_;
    std::array<std::uint8_t, 91> accept_{};
};

} // namespace

std::uint32_t DrawPortable(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    return DrawInBlocks<PortableLanes>(out, count, seed, BS);
}

} // namespace gen::lanes
