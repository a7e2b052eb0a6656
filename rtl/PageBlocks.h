#pragma once
// Large blocks of memory straight from the operating system, for
// rtl::ByteBuffer: pages that are never touched cost nothing.

#include <cstddef>

namespace rtl {

// Blocks from this size on are page blocks; their sizes are multiples of it.
inline constexpr std::size_t LargeBlock = std::size_t{2} << 20;

// A block of bytes (a multiple of LargeBlock) of which the first used bytes
// are about to be written; throws std::bad_alloc.
char* MapPageBlock(std::size_t bytes, std::size_t used);
void UnmapPageBlock(char* block, std::size_t bytes) noexcept;

} // namespace rtl
