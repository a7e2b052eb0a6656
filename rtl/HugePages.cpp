/*
 * Shrinks a block inward to its whole 2 MiB pages and advises the kernel on those.
 */
#include "rtl/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace rtl {

void AdviseHugePages(void* data, std::size_t size) noexcept {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + size) & ~(HugePage - 1);
    // A block holding no whole huge page gets no call.
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

} // namespace rtl
