#pragma once
// Text copied at one moment and offered unchanged for as long as the
// clipboard (or a drag) holds it. A large copy is kept in a temporary file
// with no name, out of the program's memory, and read back when a reader
// asks; a small one, or one no file can take, stays in memory. Where the
// window system sends a transfer whole before the window goes on (Wayland),
// a reader is handed the file's pages themselves, and they leave the
// program's memory again once it has them.

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>

#include "controls/TextMimeData.h"

namespace rtl {
class ScratchFile;
}

namespace controls {

class CopiedText : public TextMimeData {
    Q_OBJECT
public:
    // Copies from this size on go to a file.
    static constexpr std::size_t FileFrom = std::size_t{1} << 20;

    // Text already in memory, kept there.
    CopiedText(QByteArray text, bool rectangular);
    // size bytes of text that write hands to its argument in pieces.
    using PieceTaker = std::function<void(const char* piece, std::size_t size)>;
    CopiedText(std::size_t size, bool rectangular,
               const std::function<void(const PieceTaker&)>& write);
    ~CopiedText() override;

    // Whether the text lives in a file.
    bool InFile() const { return file_ != nullptr; }

    bool HasText() const override;
    bool Rectangular() const override { return rectangular_; }
    QByteArray Text() const override;

protected:
    QByteArray ForReader() const override;
    void Release() override;

private:
    bool rectangular_;
    QByteArray text_;
    std::unique_ptr<rtl::ScratchFile> file_;
};

} // namespace controls
