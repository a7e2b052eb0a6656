/*
 * Keeps bytes in an unnamed temporary file that lives as long as its descriptor. The constructor
 * gets that descriptor or throws, so the other methods count on it being open. Appends and reads
 * pass explicit offsets and share no file position; size_ alone marks where the next append goes.
 */
#include "rtl/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace rtl {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A file without a name in folder: O_TMPFILE where the file system has it,
// otherwise a named one unlinked at once.
int openNameless(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that can mean O_TMPFILE is not supported lead on to the named file; another,
    // such as EACCES, returns -1 with errno intact.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string path = folder + "/pwbatch-XXXXXX";
    const int named = mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) {
        unlink(path.c_str());
    }
    return named;
}

} // namespace

ScratchFile::ScratchFile() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) {
        fd_ = openNameless(tmpdir);
    }
    if (fd_ < 0) {
        fd_ = openNameless("/tmp");
    }
    if (fd_ < 0) {
        fail("no temporary file");
    }
}

ScratchFile::~ScratchFile() {
    close(fd_);
}

void ScratchFile::Append(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = pwrite(fd_, data, n, static_cast<off_t>(size_));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("writing a temporary file");
        }
        // A write may be short: if 3 of 10 bytes went out, the next round writes 7 from the
        // advanced size_.
        data += written;
        n -= static_cast<std::size_t>(written);
        size_ += static_cast<std::size_t>(written);
    }
}

void ScratchFile::Read(std::size_t offset, char* out, std::size_t n) const {
    while (n > 0) {
        const ssize_t got = pread(fd_, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                // pread sets no errno at end of file, so fail would report a stale one.
                errno = EIO; // shorter than it was written: someone cut it
            }
            fail("reading a temporary file");
        }
        out += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::size_t>(got);
    }
}

} // namespace rtl
