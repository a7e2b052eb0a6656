#pragma once
// The draw of letter codes into a plain buffer, and the instruction-set paths
// that make it: several generator states side by side, each skipping ahead,
// instead of one step waiting for the next. The program calls
// DrawLetterCodes, which takes the fastest path the processor has.

#include <cstddef>
#include <cstdint>

#include "generator/LetterCodes.h"

namespace generator {

// Draws codes 0 to CodeRange - 1 from the generator starting at seed, one
// generator step per code, and writes the codes that are in BS, in order, to
// out[0 .. count). Writes nothing outside out[0 .. count): the buffer needs
// no slack. Returns the state after the step that produced the last code
// written, the same as taking the steps one at a time; with count 0 it makes
// no step and returns seed. BS must hold a code from 64 to 90 when count > 0,
// or no code is ever accepted and the draw does not end. Runs on the calling
// thread only.
std::uint32_t DrawLetterCodes(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);

enum class DrawPath {
    Portable, // plain C++, any processor
    Avx2,     // x86-64 with AVX2 and POPCNT, checked at run time
};

// Whether this build and this processor can run path.
bool Available(DrawPath path);

// The path DrawLetterCodes takes: the fastest one available.
DrawPath ChosenPath();

// DrawLetterCodes on one path, each in a source file named after it. A path
// must be available to be called.
std::uint32_t DrawPortable(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);
#if defined(__x86_64__)
std::uint32_t DrawAvx2(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);
#endif

} // namespace generator
