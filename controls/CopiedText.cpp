#include "controls/CopiedText.h"

#include "rtl/ScratchFile.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstring>
#include <system_error>

namespace controls {

namespace {

// Whether the window system's plugin writes a transfer whole, in one call,
// before the window goes on: the reader is then done with what it was
// handed by the time the window's loop runs again.
bool transfersAreWhole() {
    static const bool whole = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return whole;
}

} // namespace

CopiedText::CopiedText(QByteArray text, bool rectangular)
    : rectangular_(rectangular), text_(std::move(text)) {}

CopiedText::CopiedText(std::size_t size, bool rectangular,
                       const std::function<void(const PieceTaker&)>& write)
    : rectangular_(rectangular) {
    if (size >= FileFrom) {
        try {
            auto file = std::make_unique<rtl::ScratchFile>();
            write([&file](const char* piece, std::size_t n) { file->Append(piece, n); });
            file_ = std::move(file);
            return;
        } catch (const std::system_error&) {
            // No temporary folder, or a full one: the copy stays in memory.
        }
    }
    text_ = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    qsizetype at = 0;
    write([this, &at](const char* piece, std::size_t n) {
        std::memcpy(text_.data() + at, piece, n);
        at += static_cast<qsizetype>(n);
    });
}

CopiedText::~CopiedText() = default;

bool CopiedText::HasText() const {
    return file_ ? file_->Size() > 0 : !text_.isEmpty();
}

QByteArray CopiedText::Text() const {
    if (!file_) {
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

QByteArray CopiedText::ForReader() const {
    if (file_ && file_->Size() > 0 && transfersAreWhole()) {
        try {
            const char* bytes = file_->Map();
            QTimer::singleShot(0, this, [this] {
                if (file_) {
                    file_->ReleasePages();
                }
            });
            // Valid as long as this object: the transfer is over first.
            return QByteArray::fromRawData(bytes, static_cast<qsizetype>(file_->Size()));
        } catch (const std::system_error&) {
            // No mapping: a copy in memory, as elsewhere.
        }
    }
    return TextMimeData::ForReader();
}

void CopiedText::Release() {
    text_ = QByteArray();
    file_.reset();
}

} // namespace controls
