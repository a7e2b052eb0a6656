// Page blocks on Windows: committed with VirtualAlloc, whose pages the system
// makes only when first touched.
#include "rtl/PageBlocks.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <new>

namespace rtl {

char* MapPageBlock(std::size_t bytes, std::size_t /*used*/) {
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) {
        throw std::bad_alloc();
    }
    return static_cast<char*>(block);
}

void UnmapPageBlock(char* block, std::size_t /*bytes*/) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace rtl
