#pragma once
// Asks the kernel for transparent huge pages on a fresh, large block that
// is about to be filled: a 165 MB text written through 4 KiB pages costs
// some 40,000 page faults, through 2 MiB pages under a hundred. A hint only:
// refused, it changes nothing.

#include <cstddef>

namespace rtl {

// Advises the whole 2 MiB pages that lie inside [data, data + size).
void AdviseHugePages(void* data, std::size_t size) noexcept;

} // namespace rtl
