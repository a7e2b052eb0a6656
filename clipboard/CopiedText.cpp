/*
 * Holds the bytes of a copy either in memory or in a scratch file, and a non-null file_ tells
 * every read which of the two to use. A writer picks the store when it is made, takes the pieces
 * in order, then gives the store up to a shared, read-only CopiedBytes. CopiedText drives that
 * writer and answers from the shared bytes until they are released.
 */
#include "clipboard/CopiedText.h"

#include "clipboard/ClipboardLog.h"
#include "rtl/ScratchFile.h"

#include <cstring>
#include <system_error>

namespace clipboard {

CopiedBytes::CopiedBytes(QByteArray text) : text_(std::move(text)) {}

CopiedBytes::CopiedBytes(std::unique_ptr<rtl::ScratchFile> file) : file_(std::move(file)) {}

// Defined here because the header only declares rtl::ScratchFile, and unique_ptr needs the
// complete type to delete it.
CopiedBytes::~CopiedBytes() = default;

std::size_t CopiedBytes::Size() const {
    return file_ ? file_->Size() : static_cast<std::size_t>(text_.size());
}

void CopiedBytes::Read(std::size_t offset, char* out, std::size_t n) const {
    if (file_) {
        file_->Read(offset, out, n);
        return;
    }
    // Testing offset first keeps the unsigned subtraction from wrapping. With 10 bytes held,
    // offset 8 and n 3 throw, since only 2 remain.
    if (offset > Size() || n > Size() - offset) {
        throw std::system_error(EINVAL, std::generic_category(), "reading past a copy");
    }
    std::memcpy(out, text_.constData() + offset, n);
}

QByteArray CopiedBytes::Whole() const {
    if (!file_) {
        // QByteArray shares its data implicitly, so this copies no text.
        return text_;
    }
    QByteArray text(static_cast<qsizetype>(file_->Size()), Qt::Uninitialized);
    try {
        file_->Read(0, text.data(), file_->Size());
    } catch (const std::system_error&) {
        return {}; // the file was taken from under the program: nothing to give
    }
    return text;
}

CopiedText::CopiedText(QByteArray text, bool rectangular)
    : rectangular_(rectangular), bytes_(std::make_shared<CopiedBytes>(std::move(text))) {}

CopiedBytesWriter::CopiedBytesWriter(std::size_t size, Keep keep) : size_(size) {
    // A size of 1048576 goes to a file and 1048575 stays in memory; Keep::InMemory rules the file
    // out at any size.
    if (keep == Keep::AsLarge && size >= CopiedText::FileFrom) {
        try {
            file_ = std::make_unique<rtl::ScratchFile>();
            return;
        } catch (const std::system_error& error) {
            // No temporary folder, or a full one: the copy stays in memory.
            qCDebug(lcClipboard) << "a copy of" << size
                                 << "bytes is kept in memory: no temporary file:" << error.what();
        }
    }
    text_ = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
}

CopiedBytesWriter::~CopiedBytesWriter() = default;

void CopiedBytesWriter::Append(const char* piece, std::size_t n) {
    Q_ASSERT_X(n <= size_ - at_, "CopiedBytesWriter", "given more than the size it was made with");
    // Tested before file_: once the file is dropped, the memory branch would write into text_,
    // which was never allocated.
    if (failed_) {
        return;
    }
    if (file_) {
        try {
            file_->Append(piece, n);
        } catch (const std::system_error& error) {
            // Finish() says so, and the caller takes the copy again in memory.
            qCDebug(lcClipboard) << "the file of a copy of" << size_ << "bytes failed after" << at_
                                 << "of them; it is taken again in memory:" << error.what();
            failed_ = true;
            file_.reset();
        }
    } else {
        std::memcpy(text_.data() + at_, piece, n);
    }
    at_ += n;
}

// Moves the store out of the writer, so call it once.
std::shared_ptr<const CopiedBytes> CopiedBytesWriter::Finish() {
    Q_ASSERT_X(at_ == size_, "CopiedBytesWriter", "given less than the size it was made with");
    if (failed_) {
        return nullptr;
    }
    if (file_) {
        return std::make_shared<CopiedBytes>(std::move(file_));
    }
    return std::make_shared<CopiedBytes>(std::move(text_));
}

CopiedText::CopiedText(std::size_t size, bool rectangular,
                       const std::function<void(const PieceTaker&)>& write)
    : rectangular_(rectangular) {
    // write may run twice, the second time from the beginning, so it must be able to give the same
    // bytes again.
    for (const auto keep : {CopiedBytesWriter::Keep::AsLarge, CopiedBytesWriter::Keep::InMemory}) {
        CopiedBytesWriter writer(size, keep);
        write([&writer](const char* piece, std::size_t n) { writer.Append(piece, n); });
        if ((bytes_ = writer.Finish())) {
            return;
        }
    }
}

CopiedText::~CopiedText() = default;

bool CopiedText::HasText() const {
    return bytes_ && bytes_->Size() > 0;
}

QByteArray CopiedText::Text() const {
    return bytes_ ? bytes_->Whole() : QByteArray();
}

// Drops this object's share only; a reader still holding Bytes() keeps the text alive.
void CopiedText::Release() {
    bytes_.reset();
}

} // namespace clipboard
