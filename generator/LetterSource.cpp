/*
 * Draws accepted letters into a buffer or onto a CharList, taking the generator state from
 * RandSeed and storing the advanced state back.
 */
#include "generator/LetterSource.h"

#include "generator/LetterLanes.h"
#include "rtl/Random.h"

namespace gen {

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

void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC, TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    // Taken before the draw, which sets nCC to requested: computed afterwards it would be 0 and
    // nothing would be committed.
    const std::size_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);
    DrawLetters(items.Reserve(wanted), requested, nCC, BS);
    items.Commit(wanted);
}

} // namespace gen
