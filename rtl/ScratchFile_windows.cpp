// The scratch file on Windows: a file in the user's temporary folder that
// the C run-time opens with _O_TEMPORARY, so that the system deletes it when
// it is closed, by the object or by the end of the process.
#include "rtl/ScratchFile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace rtl {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// At most this many bytes per _write or _read, which take an unsigned int.
constexpr std::size_t Chunk = std::size_t{1} << 30;

void seek(int fd, std::size_t offset) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
        fail("seeking in a temporary file");
    }
}

} // namespace

ScratchFile::ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"pwb", 0, path) == 0) {
        errno = ENOENT;
        fail("no temporary file");
    }
    fd_ = _wopen(path, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED | _O_NOINHERIT);
    if (fd_ < 0) {
        DeleteFileW(path);
        fail("no temporary file");
    }
}

ScratchFile::~ScratchFile() {
    _close(fd_);
}

void ScratchFile::Append(const char* data, std::size_t n) {
    seek(fd_, size_);
    while (n > 0) {
        const int written = _write(fd_, data, static_cast<unsigned>(n < Chunk ? n : Chunk));
        if (written < 0) {
            fail("writing a temporary file");
        }
        data += written;
        n -= static_cast<std::size_t>(written);
        size_ += static_cast<std::size_t>(written);
    }
}

// The file's one position moves: reads and appends come from the window's
// thread only, one after another.
void ScratchFile::Read(std::size_t offset, char* out, std::size_t n) const {
    seek(fd_, offset);
    while (n > 0) {
        const int got = _read(fd_, out, static_cast<unsigned>(n < Chunk ? n : Chunk));
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // shorter than it was written: someone cut it
            }
            fail("reading a temporary file");
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

} // namespace rtl
