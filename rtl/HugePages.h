#pragma once
// Transparent huge pages for large blocks. Filling a fresh block through
// 4 KiB pages costs a page fault per page; through huge pages, 512 times
// fewer (a fresh 165 MB text: some 40,000 faults against under a hundred).

#include <cstddef>

namespace rtl {

// The size of a huge page on x86-64, and the least block worth asking for one.
inline constexpr std::size_t HugePageSize = std::size_t{2} << 20;

// Asks the kernel to back the whole huge pages in block[0 .. bytes) with huge
// pages; block starts a huge page (it is aligned to HugePageSize). A hint:
// refused, the block is as good as ever.
void AskForHugePages(void* block, std::size_t bytes) noexcept;

} // namespace rtl
