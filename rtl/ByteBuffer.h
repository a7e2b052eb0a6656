#pragma once
// A growable run of bytes for bulk data: it grows without zero-filling what
// is about to be overwritten, asks the kernel for huge pages on large
// blocks, and keeps its storage when emptied, so the next fill of the same
// size costs no page faults.

#include <cstddef>

namespace rtl {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::size_t Size() const noexcept { return size_; }
    const char* Data() const noexcept { return data_; }

    // Empties the buffer and keeps its storage.
    void Clear() noexcept { size_ = 0; }
    // Room for n more bytes after the present ones, not initialised; they
    // count once Commit says how many were written.
    char* Reserve(std::size_t n);
    void Commit(std::size_t n) noexcept { size_ += n; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace rtl
