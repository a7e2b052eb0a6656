#pragma once
// Bytes kept in a temporary file that has no name: written once, read back
// whenever they are wanted, and gone with the object (or the process). The
// kernel keeps them in its page cache and may write them out and drop them,
// so they take no room in the process's own memory.

#include <cstddef>

namespace rtl {

class ScratchFile {
public:
    // Creates the file in $TMPDIR, or /tmp (on Windows, in the user's
    // temporary folder); throws std::system_error when none can hold one.
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Adds n bytes at the end; throws std::system_error (the disk is full,
    // say), and then the file holds an unknown part of them.
    void Append(const char* data, std::size_t n);
    std::size_t Size() const noexcept { return size_; }
    // Copies n bytes from offset on into out; throws std::system_error.
    void Read(std::size_t offset, char* out, std::size_t n) const;

private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

} // namespace rtl
