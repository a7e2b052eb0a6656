#include "rtl/ByteBuffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "rtl/PageBlocks.h"

namespace rtl {

namespace {

void freeBlock(char* data, std::size_t capacity) {
    if (capacity >= LargeBlock) {
        UnmapPageBlock(data, capacity);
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
        char* data = capacity >= LargeBlock ? MapPageBlock(capacity, size_ + n)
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
