#pragma once
// The instruction-set paths behind DrawLetterCodes. The program only calls
// DrawLetterCodes, which takes the widest path the processor has; the tests
// run every path against the same reference.

#include <cstddef>
#include <cstdint>

#include "generator/ByteSet.h"

namespace gen::lanes {

enum class Path {
    Portable, // plain C++, any processor
    Sse2,     // x86-64 baseline
    Avx2,     // x86-64 with AVX2 and POPCNT, checked at run time
};

// The path's name, for reports and test rows.
const char* Name(Path path);

// Whether this build and this processor can run path.
bool Available(Path path);

// The path DrawLetterCodes takes.
Path Chosen();

// DrawLetterCodes on the given path, which must be available.
std::uint32_t DrawOn(Path path, char* out, std::size_t count, std::uint32_t seed, TByteSet BS);

// One entry per path, each in a source file of its own.
std::uint32_t DrawPortable(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);
#if defined(__x86_64__)
std::uint32_t DrawSse2(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);
std::uint32_t DrawAvx2(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);
#endif

} // namespace gen::lanes
