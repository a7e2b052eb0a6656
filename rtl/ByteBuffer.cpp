#include "rtl/ByteBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace rtl {

namespace {

// Blocks from this size on come straight from the kernel: untouched pages
// cost nothing, and huge pages cut the faults of a first fill 512-fold.
constexpr std::size_t LargeBlock = std::size_t{2} << 20;

char* mapBlock(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(block, bytes, MADV_HUGEPAGE); // a hint: refused, it changes nothing
    return static_cast<char*>(block);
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
        char* data = capacity >= LargeBlock ? mapBlock(capacity)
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
