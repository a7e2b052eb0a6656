/*
 * Sends one shared copy down a pipe in steps that the caller drives. The constructor takes the
 * descriptor, and each Pump call writes from a small buffer, refilled from the copy, until the
 * pipe refuses more, the copy ends or something fails. The counters outlive the call, so the next
 * Pump goes on in the middle of a piece. Both endings and the destructor go through finish, which
 * closes the descriptor once.
 */
#include "clipboard/PipeTransfer.h"

#include "clipboard/CopiedText.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace clipboard {

namespace {

// write() with the pipe signal held back in this thread: a reader that has
// gone gives EPIPE, and the signal it raised is taken back, not delivered.
ssize_t writeWithoutSignal(int fd, const char* data, std::size_t n) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    // A SIGPIPE pending before the write is someone else's and must stay pending; only one raised
    // by this write is taken back.
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written;
    do {
        written = write(fd, data, n);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE && !alreadyPending) {
        const int saved = errno;
        // A zero timeout takes the signal without waiting; errno is put back afterwards because
        // Pump reads it.
        const timespec now{};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

} // namespace

PipeTransfer::PipeTransfer(int fd, std::shared_ptr<const CopiedBytes> bytes)
    : fd_(fd), bytes_(std::move(bytes)), size_(bytes_ ? bytes_->Size() : 0) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

PipeTransfer::~PipeTransfer() {
    finish(State::Failed);
}

// The first call settles the outcome: once fd_ is -1, the destructor's Failed cannot replace an
// earlier Done.
PipeTransfer::State PipeTransfer::finish(State state, int error) {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        state_ = state;
        error_ = error;
    }
    piece_.reset();
    bytes_.reset();
    return state_;
}

PipeTransfer::State PipeTransfer::Pump() {
    if (state_ != State::Writing) {
        return state_;
    }
    const std::size_t size = size_;
    while (sent_ < size) {
        // Refilled only once wholly written: a copy of 100000 bytes is read as 65536 and then
        // 34464, and a short write just moves pieceAt_ on.
        if (pieceAt_ == pieceSize_) {
            if (!piece_) {
                piece_ = std::make_unique<char[]>(Piece);
            }
            pieceSize_ = std::min(Piece, size - sent_);
            pieceAt_ = 0;
            try {
                bytes_->Read(sent_, piece_.get(), pieceSize_);
            } catch (const std::system_error& error) {
                return finish(State::Failed, error.code().value());
            }
        }
        const ssize_t written =
            writeWithoutSignal(fd_, piece_.get() + pieceAt_, pieceSize_ - pieceAt_);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return State::Writing;
            }
            return finish(State::Failed, errno);
        }
        pieceAt_ += static_cast<std::size_t>(written);
        sent_ += static_cast<std::size_t>(written);
    }
    return finish(State::Done);
}

} // namespace clipboard
