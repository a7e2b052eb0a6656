#pragma once
// The selected text of a control of the memo's kind, exactly as the control
// itself copies it: the selected ranges one after another (a rectangular
// block top to bottom, each of its lines ended by '\n'), any NUL byte made
// a space, so that no reader cuts the text short. Read straight from the
// control's document, in pieces, so that no second whole copy is needed on
// the way to a file.

#include <QByteArray>
#include <QMetaObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QsciScintillaBase;

namespace clipboard {

class CopiedBytes;

// [start, end) of the control's text, in bytes.
using ByteRange = std::pair<long, long>;

// The control's text of [from, to), as UTF-8; copied out rather than read in
// place, which would move the control's gap through the text.
QByteArray TextRange(const QsciScintillaBase& control, long from, long to);
// The byte at position of the control's text, read where it lies.
unsigned char ByteAt(const QsciScintillaBase& control, long position);

// Whether a byte of UTF-8 continues a character rather than starts one.
constexpr bool ContinuesCharacter(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}
// at moved back to the start of the UTF-8 character it falls in, but not
// before floor: where a part of a text may end without cutting a character
// in half. byteAt(i) gives the byte at i.
template <typename ByteAt> long CharacterStart(const ByteAt& byteAt, long floor, long at) {
    while (at > floor && ContinuesCharacter(static_cast<unsigned char>(byteAt(at)))) {
        --at;
    }
    return at;
}

// The control's selections in its own order, empty ones included.
std::vector<ByteRange> Selections(const QsciScintillaBase& control);

// Whether anything is selected (a rectangle of empty lines is nothing).
bool HasSelection(const QsciScintillaBase& control);
bool SelectionIsRectangular(const QsciScintillaBase& control);
// Bytes of the selected text, whether or not there is a selection.
std::size_t SelectionTextSize(const QsciScintillaBase& control);
// Hands the selected text to take in pieces of at most 1 MiB, in order, up
// to limit bytes.
using PieceTaker = std::function<void(const char* piece, std::size_t size)>;
void ReadSelection(const QsciScintillaBase& control, const PieceTaker& take,
                   std::size_t limit = static_cast<std::size_t>(-1));
// The selected text whole, as UTF-8; empty when nothing is selected.
QByteArray SelectedText(const QsciScintillaBase& control);
// The start of the selected text, at most maxBytes of it, whole characters.
QString SelectedTextHead(const QsciScintillaBase& control, std::size_t maxBytes);

// The selected text taken into one copy (a large one in a file), given again
// for as long as the selection and its text stand: a selection read by
// several readers, or by one many times, is taken once.
class SelectionSnapshot {
public:
    explicit SelectionSnapshot(QsciScintillaBase& control);
    ~SelectionSnapshot();
    SelectionSnapshot(const SelectionSnapshot&) = delete;
    SelectionSnapshot& operator=(const SelectionSnapshot&) = delete;

    // The selected text; null when nothing is selected.
    std::shared_ptr<const CopiedBytes> Take();
    // Lets the copy go (its readers keep it for as long as they read).
    void Forget();

private:
    const QsciScintillaBase& control_;
    QMetaObject::Connection changes_;
    std::shared_ptr<const CopiedBytes> bytes_;
    // The selection the copy is of: the text's length, the selection mode,
    // then each range's anchor and caret with their virtual space.
    std::vector<long> of_;
};

} // namespace clipboard
