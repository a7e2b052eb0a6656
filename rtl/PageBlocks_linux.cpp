// Page blocks on Linux: mapped from the kernel, aligned to a huge page, with
// huge pages asked for where the block is about to be filled.
#include "rtl/PageBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "rtl/HugePages.h"

namespace rtl {

static_assert(LargeBlock == HugePageSize, "a page block starts a huge page");

// A block of bytes whose first byte starts a huge page, with huge pages
// asked for on the first used bytes only: a huge page around the end of what
// is used would hold up to 2 MiB that is never written.
char* MapPageBlock(std::size_t bytes, std::size_t used) {
    void* area = mmap(nullptr, bytes + LargeBlock, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + LargeBlock - 1) & ~std::uintptr_t{LargeBlock - 1};
    if (aligned > start) {
        munmap(area, aligned - start);
    }
    if (const std::size_t after = start + LargeBlock - aligned; after > 0) {
        munmap(reinterpret_cast<void*>(aligned + bytes), after);
    }
    auto* block = reinterpret_cast<char*>(aligned);
    AskForHugePages(block, used);
    return block;
}

void UnmapPageBlock(char* block, std::size_t bytes) noexcept {
    munmap(block, bytes);
}

} // namespace rtl
