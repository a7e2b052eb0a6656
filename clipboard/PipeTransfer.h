#pragma once
// One copy written to one reader's pipe without ever waiting for it: each
// call writes what the pipe takes at that moment, from a piece of at most
// 64 KiB read from the copy, so a reader that stops reading costs nothing
// but its own transfer, and one that goes away ends only that transfer
// (without the signal a write to a closed pipe raises).

#include <cstddef>
#include <memory>

namespace clipboard {

class CopiedBytes;

class PipeTransfer {
public:
    // The most bytes held in memory for one transfer.
    static constexpr std::size_t Piece = std::size_t{64} << 10;

    enum class State { Writing, Done, Failed };

    // Takes fd (the reader's end to write to) and makes it non-blocking;
    // closes it when done or destroyed.
    PipeTransfer(int fd, std::shared_ptr<const CopiedBytes> bytes);
    ~PipeTransfer();
    PipeTransfer(const PipeTransfer&) = delete;
    PipeTransfer& operator=(const PipeTransfer&) = delete;

    int Fd() const { return fd_; }
    std::size_t Sent() const { return sent_; }
    // The bytes to send.
    std::size_t Size() const { return size_; }
    // Once Failed: the errno of the failed write (EPIPE: the reader went
    // away) or of the failed read of the copy.
    int Error() const { return error_; }

    // Writes until the pipe is full or the copy is sent; Writing means that
    // the pipe is full and the rest waits for it to take more (poll for
    // POLLOUT). Done and Failed (the reader went away, or the copy could
    // not be read) close the pipe.
    State Pump();

private:
    State finish(State state, int error = 0);

    int fd_;
    State state_ = State::Writing;
    std::shared_ptr<const CopiedBytes> bytes_;
    std::size_t size_;
    int error_ = 0;
    std::unique_ptr<char[]> piece_;
    std::size_t sent_ = 0;      // bytes the reader has
    std::size_t pieceAt_ = 0;   // of the piece in memory, the next byte to write
    std::size_t pieceSize_ = 0; // bytes in the piece
};

} // namespace clipboard
