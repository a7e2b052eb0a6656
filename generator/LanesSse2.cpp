// The letter draw's lanes on SSE2, which every x86-64 processor has: sixteen
// states per block in eight registers.
#if defined(__x86_64__)

#include <array>
#include <emmintrin.h>

#include "generator/LaneLoop.h"
#include "generator/LanePaths.h"

namespace gen::lanes {
namespace {

class Sse2Lanes {
public:
    static constexpr unsigned Count = 16;

    // SSE2 multiplies 32 x 32 -> 64 bits only on the low half of each 64-bit
    // lane, so the seeds stay in that form: low_[k] holds seeds 4k and 4k+1,
    // high_[k] seeds 4k+2 and 4k+3.
    Sse2Lanes(const std::array<std::uint32_t, Count>& first, TByteSet BS)
        : bs_(_mm_set1_epi32(static_cast<int>(BS))) {
        for (unsigned k = 0; k < 4; ++k) {
            low_[k] = _mm_set_epi64x(first[4 * k + 1], first[4 * k]);
            high_[k] = _mm_set_epi64x(first[4 * k + 3], first[4 * k + 2]);
        }
    }

    BlockResult Block(char* dst) {
        const __m128i range = _mm_set1_epi32(91);
        const __m128i mul = _mm_set1_epi32(static_cast<int>(jump_.mul));
        const __m128i add = _mm_set1_epi32(static_cast<int>(jump_.add));
        const __m128i exponent = _mm_set1_epi32(127 - 64);
        __m128i codes[4];
        __m128i rejected[4];
        for (unsigned k = 0; k < 4; ++k) {
            // The codes are the upper halves of 91 x seed, gathered by one
            // shuffle in the order of seeds 4k..4k+3.
            const __m128 low = _mm_castsi128_ps(_mm_mul_epu32(low_[k], range));
            const __m128 high = _mm_castsi128_ps(_mm_mul_epu32(high_[k], range));
            codes[k] = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
            // SSE2 has no per-lane shift, so 1 << (B - 64) is built as the
            // float 2^(B - 64) and truncated: codes below 64 come out as 0
            // and are out of every set, as the membership rule wants.
            const __m128i power = _mm_slli_epi32(_mm_add_epi32(codes[k], exponent), 23);
            const __m128i bit = _mm_cvttps_epi32(_mm_castsi128_ps(power));
            rejected[k] = _mm_cmpeq_epi32(_mm_and_si128(bit, bs_), _mm_setzero_si128());
            low_[k] = _mm_add_epi32(_mm_mul_epu32(low_[k], mul), add);
            high_[k] = _mm_add_epi32(_mm_mul_epu32(high_[k], mul), add);
        }
        // Codes fit a byte, so narrowing keeps them; the flags keep their sign.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(codes[0], codes[1]),
                                               _mm_packs_epi32(codes[2], codes[3]));
        const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(rejected[0], rejected[1]),
                                              _mm_packs_epi32(rejected[2], rejected[3]));
        const auto mask = static_cast<std::uint32_t>(~_mm_movemask_epi8(flags) & 0xFFFF);

        // SSE2 cannot shuffle bytes by a table. Instead each accepted code
        // moves down by the number of rejected codes before it in its half
        // of eight, one bit of that number at a time; codes keep their order,
        // so none lands on another. The halves are stored one after the other.
        __m128i behind = _mm_and_si128(flags, _mm_set1_epi8(1));
        behind = _mm_add_epi8(behind, _mm_slli_epi64(behind, 8));
        behind = _mm_add_epi8(behind, _mm_slli_epi64(behind, 16));
        behind = _mm_add_epi8(behind, _mm_slli_epi64(behind, 32));
        const unsigned gotLow = 8u - (static_cast<unsigned>(_mm_extract_epi16(behind, 3)) >> 8);
        const unsigned gotHigh = 8u - (static_cast<unsigned>(_mm_extract_epi16(behind, 7)) >> 8);
        __m128i packed = _mm_andnot_si128(flags, bytes);
        behind = _mm_andnot_si128(flags, behind);
        MoveDown<1>(packed, behind);
        MoveDown<2>(packed, behind);
        MoveDown<4>(packed, behind);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + gotLow),
                         _mm_unpackhi_epi64(packed, packed));
        const unsigned got = gotLow + gotHigh;
        return {mask, got};
    }

private:
    // Moves the codes whose count has bit Step set down by Step places
    // within their half, together with their counts.
    template <int Step> static void MoveDown(__m128i& codes, __m128i& behind) {
        const __m128i bit = _mm_set1_epi8(Step);
        const __m128i moving = _mm_cmpeq_epi8(_mm_and_si128(behind, bit), bit);
        codes = _mm_or_si128(_mm_andnot_si128(moving, codes),
                             _mm_srli_epi64(_mm_and_si128(codes, moving), 8 * Step));
        behind = _mm_or_si128(_mm_andnot_si128(moving, behind),
                              _mm_srli_epi64(_mm_and_si128(behind, moving), 8 * Step));
    }

    static constexpr SeedJump jump_ = SeedJumps<Count>()[Count];
    __m128i low_[4];
    __m128i high_[4];
    __m128i bs_;
};

} // namespace

std::uint32_t DrawSse2(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    return DrawInBlocks<Sse2Lanes>(out, count, seed, BS);
}

} // namespace gen::lanes

#endif
