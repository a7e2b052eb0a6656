#include "generator/DrawPath.h"

namespace generator {

bool Available(DrawPath path) {
    switch (path) {
    case DrawPath::Portable:
        return true;
    case DrawPath::Avx2:
#if defined(__x86_64__)
        // The library checks that the operating system saves the wide
        // registers too, not only that the processor has them.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
        return false;
#endif
    }
    return false;
}

DrawPath ChosenPath() {
    // AVX2 runs about three times as fast as the portable path (10^7 letters,
    // bench_generator). There is no 128-bit path: an SSE2 one ran no faster
    // than the portable path, since without a byte shuffle, moving the
    // accepted codes together cost what the wider registers saved.
    return Available(DrawPath::Avx2) ? DrawPath::Avx2 : DrawPath::Portable;
}

std::uint32_t DrawLetterCodes(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    using Draw = std::uint32_t (*)(char*, std::size_t, std::uint32_t, TByteSet);
    // Decided once; the processor does not change while the program runs.
    static const Draw draw = [] {
#if defined(__x86_64__)
        if (ChosenPath() == DrawPath::Avx2) {
            return &DrawAvx2;
        }
#endif
        return &DrawPortable;
    }();
    return draw(out, count, seed, BS);
}

} // namespace generator
