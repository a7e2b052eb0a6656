#pragma once
// Text copied at one moment and offered unchanged for as long as the
// clipboard (or a drag) holds it. A large copy is kept in a temporary file
// with no name, out of the program's memory, and read back when a reader
// asks; a small one, or one no file can take, stays in memory.

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>

#include "clipboard/TextMimeData.h"

namespace rtl {
class ScratchFile;
}

namespace clipboard {

// The bytes of one copy, read from any thread, kept for as long as anyone
// holds them: a transfer to another program may outlive the copy's offer.
class CopiedBytes {
public:
    explicit CopiedBytes(QByteArray text);
    explicit CopiedBytes(std::unique_ptr<rtl::ScratchFile> file);
    ~CopiedBytes();
    CopiedBytes(const CopiedBytes&) = delete;
    CopiedBytes& operator=(const CopiedBytes&) = delete;

    bool InFile() const { return file_ != nullptr; }
    std::size_t Size() const;
    // Copies n bytes from offset on into out; throws std::system_error.
    void Read(std::size_t offset, char* out, std::size_t n) const;
    // All of them; empty when the file was taken from under the program.
    QByteArray Whole() const;

private:
    QByteArray text_;
    std::unique_ptr<rtl::ScratchFile> file_;
};

// The bytes of one copy of a known size, given in pieces, perhaps over
// several turns of the event loop: in a file from CopiedText::FileFrom on,
// in memory below that or when no file can take them.
class CopiedBytesWriter {
public:
    enum class Keep { AsLarge, InMemory };
    explicit CopiedBytesWriter(std::size_t size, Keep keep = Keep::AsLarge);
    ~CopiedBytesWriter();
    CopiedBytesWriter(const CopiedBytesWriter&) = delete;
    CopiedBytesWriter& operator=(const CopiedBytesWriter&) = delete;

    // Together the pieces are exactly size bytes, asserted.
    void Append(const char* piece, std::size_t n);
    // The bytes; null when the file failed on the way (a full disk, say),
    // and then they are to be given again to a writer that keeps them in
    // memory.
    std::shared_ptr<const CopiedBytes> Finish();

private:
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::unique_ptr<rtl::ScratchFile> file_;
    QByteArray text_;
};

class CopiedText : public TextMimeData {
    Q_OBJECT
public:
    // Copies from this size on go to a file.
    static constexpr std::size_t FileFrom = std::size_t{1} << 20;

    // Text already in memory, kept there.
    CopiedText(QByteArray text, bool rectangular);
    // size bytes of text that write hands to its argument in pieces: exactly
    // size, asserted.
    using PieceTaker = std::function<void(const char* piece, std::size_t size)>;
    CopiedText(std::size_t size, bool rectangular,
               const std::function<void(const PieceTaker&)>& write);
    ~CopiedText() override;

    // Whether the text lives in a file.
    bool InFile() const { return bytes_ && bytes_->InFile(); }
    // The bytes themselves, for a reader served away from this object;
    // null once released.
    std::shared_ptr<const CopiedBytes> Bytes() const { return bytes_; }

    bool HasText() const override;
    bool Rectangular() const override { return rectangular_; }
    QByteArray Text() const override;

protected:
    void Release() override;

private:
    bool rectangular_;
    std::shared_ptr<const CopiedBytes> bytes_;
};

} // namespace clipboard
