/*
 * Names the draw paths and sends a draw to the one asked for, passing its arguments on unchanged.
 */
#include "support/DrawOnPath.h"

namespace support {

using generator::DrawPath;

const char* PathName(DrawPath path) {
    switch (path) {
    case DrawPath::Portable:
        return "portable";
    case DrawPath::Avx2:
        return "avx2";
    }
    return "?";
}

std::uint32_t DrawOn(DrawPath path, char* out, std::size_t count, std::uint32_t seed,
                     generator::TByteSet BS) {
#if defined(__x86_64__)
    // Compiled only for x86-64; in other builds Avx2 too ends in the portable draw.
    if (path == DrawPath::Avx2) {
        return generator::DrawAvx2(out, count, seed, BS);
    }
#endif
    return generator::DrawPortable(out, count, seed, BS);
}

} // namespace support
