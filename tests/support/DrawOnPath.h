#pragma once
// Every instruction-set path of the code draw by name, so that tests and
// benchmarks can run each one, not only the one the processor gets.

#include <array>
#include <cstddef>
#include <cstdint>

#include "generator/DrawPath.h"

namespace support {

inline constexpr std::array AllPaths = {generator::DrawPath::Portable, generator::DrawPath::Avx2};

// The path's name, for reports and test rows.
const char* PathName(generator::DrawPath path);

// generator::DrawLetterCodes on the given path, which must be available.
std::uint32_t DrawOn(generator::DrawPath path, char* out, std::size_t count, std::uint32_t seed,
                     generator::TByteSet BS);

} // namespace support
