#pragma once
// The letter draw on a plain buffer: several generator states side by side in
// vector registers, each skipping ahead, instead of one step waiting for the
// next.

#include <cstddef>
#include <cstdint>

#include "generator/ByteSet.h"

namespace gen {

// Draws codes 0 to 90 from the generator starting at seed, one generator step
// per code, and writes the codes that are in BS, in order, to out[0 .. count).
// Writes nothing outside out[0 .. count): the buffer needs no slack. Returns
// the state after the step that produced the last code written, the same as
// taking the steps one at a time; with count 0 it makes no step and returns
// seed. BS must hold a code from 64 to 90 when count > 0, or no code is ever
// accepted and the draw does not end. Runs on the calling thread only.
std::uint32_t DrawLetterCodes(char* out, std::size_t count, std::uint32_t seed, TByteSet BS);

} // namespace gen
