#pragma once
// The selected text of a QsciScintillaBase, exactly as SCI_COPY copies it:
// the selected ranges one after another (a rectangular block top to bottom,
// each of its lines ended by '\n'), any NUL byte made a space, so that no
// reader cuts the text short. Read straight from the document with
// SCI_GETTEXTRANGE, in pieces, so that no second whole copy is needed on the
// way to a file.

#include <QByteArray>
#include <QMetaObject>
#include <QTimer>

#include "clipboard/CopiedText.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QsciScintillaBase;

namespace clipboard {

// [start, end) of the document's text, in bytes.
using ByteRange = std::pair<long, long>;

// The document's text of [from, to), as UTF-8; copied out with
// SCI_GETTEXTRANGE rather than read in place with SCI_GETRANGEPOINTER, which
// would move the document's gap through the text.
QByteArray TextRange(const QsciScintillaBase& control, long from, long to);
// The byte at position of the document's text (SCI_GETCHARAT).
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

// The selections in Scintilla's order (SCI_GETSELECTIONNSTART), empty ones
// included.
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
// The same, a part at a time: the selection as it stood when the reader was
// made, which stays right for as long as neither it nor the text changes.
class SelectionReader {
public:
    explicit SelectionReader(const QsciScintillaBase& control);
    // Hands on at most budget more bytes, in pieces of at most 1 MiB, and
    // says how many.
    std::size_t Read(const PieceTaker& take, std::size_t budget);
    bool AtEnd() const { return range_ == ranges_.size(); }

private:
    const QsciScintillaBase& control_;
    std::vector<ByteRange> ranges_;
    bool rectangular_;
    std::size_t range_ = 0; // the range being read
    long at_;               // where in it, or its end with its line end to come
    std::vector<char> piece_;
};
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
    // The same, read a slice of about slice per turn of the event loop (at
    // least one piece of 1 MiB), so that however large the selection the
    // window goes on answering; done is called with it on this thread, at
    // once when it is already taken. A change of the text or of the
    // selection on the way starts the reading again, of the selection as it
    // then stands.
    using Done = std::function<void(std::shared_ptr<const CopiedBytes>)>;
    static constexpr std::chrono::milliseconds SliceTime{20};
    void TakeInSlices(Done done, std::chrono::steady_clock::duration slice = SliceTime);
    // Lets the copy go (its readers keep it for as long as they read), and
    // the one being taken: to be called when the text changed without
    // SCN_MODIFIED (a bulk fill that masks it with SCI_SETMODEVENTMASK).
    void Forget();

private:
    // A copy being taken.
    struct Taking {
        Taking(const QsciScintillaBase& control, std::vector<long> selection,
               CopiedBytesWriter::Keep keep);
        std::vector<long> of;
        SelectionReader reader;
        CopiedBytesWriter writer;
    };

    // The text's length, the selection mode, then each range's anchor and
    // caret with their virtual space: what a copy is of.
    std::vector<long> selection() const;
    // Takes the copy on, for at most slice (no limit without one); once it
    // is taken, those waiting for it are told.
    void advance(std::optional<std::chrono::steady_clock::duration> slice);
    void done();

    const QsciScintillaBase& control_;
    QMetaObject::Connection changes_;
    std::shared_ptr<const CopiedBytes> bytes_;
    std::vector<long> of_; // the selection bytes_ is of
    std::unique_ptr<Taking> taking_;
    std::vector<Done> waiting_;
    QTimer slicer_;
    std::chrono::steady_clock::duration slice_ = SliceTime;
};

} // namespace clipboard
