#include "generator/LetterSource.h"

#include "generator/LetterLanes.h"
#include "rtl/Random.h"

namespace gen {

void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC, TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    // Unsigned, so the difference cannot overflow whatever nCC holds.
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);
    char* out = items.Reserve(wanted);
    rtl::RandSeed = DrawLetterCodes(out, wanted, rtl::RandSeed, BS);
    items.Commit(wanted);
    nCC = requested;
}

} // namespace gen
