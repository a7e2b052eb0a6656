#include "rtl/HugePages.h"

#include <sys/mman.h>

namespace rtl {

void AskForHugePages(void* block, std::size_t bytes) noexcept {
    // Only whole huge pages: one around the end of the block would hold
    // memory that is never used.
    if (const std::size_t whole = bytes / HugePageSize * HugePageSize; whole > 0) {
        madvise(block, whole, MADV_HUGEPAGE);
    }
}

} // namespace rtl
