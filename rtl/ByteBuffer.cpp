#include "rtl/ByteBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "rtl/HugePages.h"

namespace rtl {

namespace {

// Blocks from this size on come straight from the kernel: untouched pages
// cost nothing, and huge pages cut the faults of a first fill.
constexpr std::size_t LargeBlock = HugePageSize;

// A block of bytes whose first byte starts a huge page, with huge pages
// asked for on the first used bytes only: a huge page around the end of what
// is used would hold up to 2 MiB that is never written.
char* mapBlock(std::size_t bytes, std::size_t used) {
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

void freeBlock(char* data, std::size_t capacity) {
    if (capacity >= LargeBlock) {
        munmap(data, capacity);
    } else {
        ::operator delete(data);
    }
}

} // namespace

ByteBuffer::~ByteBuffer() {
    if (data_) {
        freeBlock(data_, capacity_);
    }
}

char* ByteBuffer::Reserve(std::size_t n) {
    if (n > capacity_ - size_) {
        if (n > SIZE_MAX / 2 - size_) {
            throw std::bad_alloc();
        }
        std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
        if (capacity < size_ + n) {
            capacity = size_ + n;
        }
        if (capacity >= LargeBlock) {
            capacity = (capacity + LargeBlock - 1) / LargeBlock * LargeBlock;
        }
        char* data = capacity >= LargeBlock ? mapBlock(capacity, size_ + n)
                                            : static_cast<char*>(::operator new(capacity));
        if (size_ > 0) {
            std::memcpy(data, data_, size_);
        }
        if (data_) {
            freeBlock(data_, capacity_);
        }
        data_ = data;
        capacity_ = capacity;
    }
    return data_ + size_;
}

} // namespace rtl
