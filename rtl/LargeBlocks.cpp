// The program's operator new: plain malloc, except that a large block asks
// the kernel for transparent huge pages. The memo's storage comes from here;
// filling a fresh 165 MB text through 4 KiB pages costs some 40,000 page
// faults, through 2 MiB pages under a hundred. Linked only into programs,
// never into a library, so that it replaces the standard one once. Under the
// sanitizers it is left out: their own new checks that every delete matches
// its new.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "rtl/HugePages.h"

#if !PWBATCH_SANITIZED

namespace {

using rtl::HugePageSize;

// Every large block mapped from the kernel and given back when freed. By
// default the C library raises this bound after each such block is freed, up
// to 32 MB, and from then on keeps freed blocks below it in its own heap: a
// structure that grows by copying into ever larger blocks (the memo's index
// of line starts, for one) then leaves each old block behind, resident.
[[maybe_unused]] const int fixedMapThreshold =
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(HugePageSize));

void* allocate(std::size_t size) {
    if (size == 0) {
        size = 1;
    }
    for (;;) {
        void* block = nullptr;
        if (size >= HugePageSize) {
            // Aligned, so that the block's first bytes already lie in a huge page.
            if (posix_memalign(&block, HugePageSize, size) != 0) {
                block = nullptr;
            }
        } else {
            block = std::malloc(size);
        }
        if (block) {
            if (size >= HugePageSize) {
                rtl::AskForHugePages(block, size);
            }
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}

} // namespace

// The standard library's nothrow and array forms call these; the aligned
// forms keep their own allocation and release.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

#endif
