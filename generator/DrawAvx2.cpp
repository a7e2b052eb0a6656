// The code draw on AVX2: thirty-two generator states per block in eight
// registers, and the accepted codes moved together by a byte shuffle. Only
// the functions marked for AVX2 use it; DrawLetterCodes calls them only on a
// processor that has it.
#if defined(__x86_64__)

#include <array>
#include <bit>
#include <immintrin.h>

#include "generator/DrawInBlocks.h"
#include "generator/DrawPath.h"

#define PW_AVX2 gnu::target("avx2,popcnt")

namespace generator {
namespace {

// For each 8-bit acceptance mask, the byte shuffle that brings the accepted
// codes of an 8-code group to its front, in order; the other places take 0x80,
// which the shuffle turns into 0.
constexpr std::array<std::uint64_t, 256> PackOrders() {
    std::array<std::uint64_t, 256> orders{};
    for (unsigned m = 0; m < 256; ++m) {
        std::uint64_t order = 0;
        unsigned place = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((m >> i) & 1u) {
                order |= std::uint64_t{i} << (8 * place++);
            }
        }
        for (; place < 8; ++place) {
            order |= std::uint64_t{0x80} << (8 * place);
        }
        orders[m] = order;
    }
    return orders;
}

alignas(64) constexpr std::array<std::uint64_t, 256> PackOrder = PackOrders();

class Avx2Kernel {
public:
    static constexpr unsigned Count = 32;

    // The packs to bytes work within 128-bit halves, so code vector k ends up
    // as bytes 4k..4k+3 (its low half) and 16+4k..16+4k+3 (its high half).
    // The seeds are placed so that those bytes come from seeds of the same
    // number: lane j of code vector k is seed SeedOf(k, j).
    static constexpr unsigned SeedOf(unsigned k, unsigned lane) {
        return 4 * k + (lane & 3) + 16 * (lane >> 2);
    }

    // The multiply reads the low half of each 64-bit lane only, so a code
    // vector's seeds live in two registers: low_[k] those of lanes 0, 1,
    // 4 and 5, high_[k] those of lanes 2, 3, 6 and 7, the order in which the
    // shuffle in Block takes them back.
    [[PW_AVX2]] Avx2Kernel(const std::array<std::uint32_t, Count>& first, TByteSet BS)
        : bs_(_mm256_set1_epi32(static_cast<int>(BS))) {
        for (unsigned k = 0; k < 4; ++k) {
            low_[k] = _mm256_set_epi64x(first[SeedOf(k, 5)], first[SeedOf(k, 4)],
                                        first[SeedOf(k, 1)], first[SeedOf(k, 0)]);
            high_[k] = _mm256_set_epi64x(first[SeedOf(k, 7)], first[SeedOf(k, 6)],
                                         first[SeedOf(k, 3)], first[SeedOf(k, 2)]);
        }
    }

    [[PW_AVX2]] unsigned Block(char* dst) {
        const __m256i range = _mm256_set1_epi32(static_cast<int>(CodeRange));
        const __m256i mul = _mm256_set1_epi32(static_cast<int>(jump_.mul));
        const __m256i add = _mm256_set1_epi32(static_cast<int>(jump_.add));
        const __m256i top = _mm256_set1_epi32(95);
        __m256i codes[4];
        __m256i flags[4];
        for (unsigned k = 0; k < 4; ++k) {
            // The codes are the upper halves of CodeRange x seed, gathered by one
            // shuffle (within each 128-bit half) in the order of the lanes.
            const __m256 low = _mm256_castsi256_ps(_mm256_mul_epu32(low_[k], range));
            const __m256 high = _mm256_castsi256_ps(_mm256_mul_epu32(high_[k], range));
            codes[k] = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
            // Bit B - 64 of the set moved up to the sign bit. A code below 64
            // asks for a shift of 32 or more, which clears the lane: out of
            // every set, as the membership rule wants.
            flags[k] = _mm256_sllv_epi32(bs_, _mm256_sub_epi32(top, codes[k]));
            low_[k] = _mm256_add_epi32(_mm256_mul_epu32(low_[k], mul), add);
            high_[k] = _mm256_add_epi32(_mm256_mul_epu32(high_[k], mul), add);
        }
        // Codes fit a byte, so narrowing keeps them; the flags keep their sign.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(codes[0], codes[1]),
                                                  _mm256_packs_epi32(codes[2], codes[3]));
        const __m256i signs = _mm256_packs_epi16(_mm256_packs_epi32(flags[0], flags[1]),
                                                 _mm256_packs_epi32(flags[2], flags[3]));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(signs));

        char* const next = Pack(dst, _mm256_castsi256_si128(bytes), mask & 0xFFFFu);
        const char* const end = Pack(next, _mm256_extracti128_si256(bytes, 1), mask >> 16);
        return static_cast<unsigned>(end - dst);
    }

private:
    // Writes the accepted codes of 16 (mask bit i for byte i) from p on, in
    // order, and returns the place after them. Each 8-code group is stored
    // whole, so up to 16 bytes from p are written.
    [[PW_AVX2]] static char* Pack(char* p, __m128i bytes, std::uint32_t mask) {
        const std::uint32_t low = mask & 0xFFu;
        const std::uint32_t high = mask >> 8;
        // The high group's shuffle picks from bytes 8..15.
        const __m128i order =
            _mm_set_epi64x(static_cast<long long>(PackOrder[high] + 0x0808080808080808u),
                           static_cast<long long>(PackOrder[low]));
        const __m128i packed = _mm_shuffle_epi8(bytes, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        p += std::popcount(low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(packed, packed));
        return p + std::popcount(high);
    }

    static constexpr SeedJump jump_ = SeedJumps<Count>()[Count];
    __m256i low_[4];
    __m256i high_[4];
    __m256i bs_;
};

} // namespace

[[PW_AVX2, gnu::flatten]] std::uint32_t DrawAvx2(char* out, std::size_t count, std::uint32_t seed,
                                                 TByteSet BS) {
    return DrawInBlocks<Avx2Kernel>(out, count, seed, BS);
}

} // namespace generator

#endif
