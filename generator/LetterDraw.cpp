#include "generator/LetterDraw.h"

#include "generator/DrawPath.h"
#include "rtl/Random.h"

namespace generator {

void DrawLetters(char* out, std::int32_t requested, std::int32_t& nCC, TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    // Unsigned, so the difference cannot overflow whatever nCC holds.
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);
    rtl::RandSeed = DrawLetterCodes(out, wanted, rtl::RandSeed, BS);
    nCC = requested;
}

} // namespace generator
