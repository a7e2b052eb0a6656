#pragma once
// The letter draw of a run: codes from the process-wide generator, kept when
// they are in the accepted-letter set.

#include <cstdint>

#include "generator/LetterCodes.h"

namespace generator {

// Writes accepted letters to out, counting them in nCC, until nCC reaches
// requested; every generator call advances RandSeed, accepted or not. out has
// room for requested - nCC letters; makes no call and writes nothing when
// that is not positive.
void DrawLetters(char* out, std::int32_t requested, std::int32_t& nCC, TByteSet BS);

} // namespace generator
