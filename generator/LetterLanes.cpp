/*
 * Picks the fastest way the processor offers to draw the letters and hands the draw to it. Chosen
 * tries the paths from AVX2 down to the portable one by asking Available, and DrawLetterCodes
 * keeps the function found at its first call for all later ones. DrawOn takes the path from its
 * caller instead. The generator state is only passed through, never stored here.
 */
#include "generator/LetterLanes.h"

#include "generator/LanePaths.h"

namespace gen {
namespace lanes {

bool Available(Path path) {
    switch (path) {
    case Path::Portable:
        return true;
#if defined(__x86_64__)
    case Path::Sse2:
        return true;
    case Path::Avx2:
        // The library checks that the operating system saves the wide
        // registers too, not only that the processor has them.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    case Path::Sse2:
    case Path::Avx2:
        return false;
#endif
    }
    return false;
}

const char* Name(Path path) {
    switch (path) {
    case Path::Portable:
        return "portable";
    case Path::Sse2:
        return "sse2";
    case Path::Avx2:
        return "avx2";
    }
    return "?";
}

Path Chosen() {
    if (Available(Path::Avx2)) {
        return Path::Avx2;
    }
    if (Available(Path::Sse2)) {
        return Path::Sse2;
    }
    return Path::Portable;
}

// Does not ask Available itself: on x86-64 the caller does so first, or Avx2 may run instructions
// the processor lacks. On other processors both vector paths end in the default case and draw
// portably.
std::uint32_t DrawOn(Path path, char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    switch (path) {
#if defined(__x86_64__)
    case Path::Avx2:
        return DrawAvx2(out, count, seed, BS);
    case Path::Sse2:
        return DrawSse2(out, count, seed, BS);
#endif
    default:
        return DrawPortable(out, count, seed, BS);
    }
}

} // namespace lanes

std::uint32_t DrawLetterCodes(char* out, std::size_t count, std::uint32_t seed, TByteSet BS) {
    using Draw = std::uint32_t (*)(char*, std::size_t, std::uint32_t, TByteSet);
    // Decided once; the processor does not change while the program runs.
    static const Draw draw = [] {
        switch (lanes::Chosen()) {
#if defined(__x86_64__)
        case lanes::Path::Avx2:
            return &lanes::DrawAvx2;
        case lanes::Path::Sse2:
            return &lanes::DrawSse2;
#endif
        default:
            return &lanes::DrawPortable;
        }
    }();
    return draw(out, count, seed, BS);
}

} // namespace gen
