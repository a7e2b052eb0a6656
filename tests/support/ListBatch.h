#pragma once
// The run's letter draw and password lines on a plain character list, for
// tests and benchmarks that need no window.

#include <cstdint>
#include <string>

#include "generator/LetterCodes.h"
#include "support/CharList.h"

namespace support {

// Appends accepted letters to items, counting them in nCC, until nCC reaches
// requested, as generator::DrawLetters does into a buffer.
void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC,
                 generator::TByteSet BS);

// The whole text generator::PasswordLineWriter writes for items, in one string.
std::string BuildPasswordLines(const CharList& items, std::int32_t nPSWD, std::int32_t nChr);

} // namespace support
