#pragma once
// The letter draw: codes 0 to 90 from the generator, kept when they are in
// the accepted-letter set.

#include <cstdint>

#include "generator/ByteSet.h"
#include "generator/CharList.h"

namespace gen {

// Appends accepted letters to items, counting them in nCC, until nCC reaches
// requested; every generator call advances RandSeed, accepted or not. Makes no
// call when nCC >= requested already.
void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC, TByteSet BS);

// The same draw into out, which has room for requested - nCC letters (none
// when that is not positive).
void DrawLetters(char* out, std::int32_t requested, std::int32_t& nCC, TByteSet BS);

} // namespace gen
