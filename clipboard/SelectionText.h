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
#include <vector>

class QsciScintillaBase;

namespace clipboard {

class CopiedBytes;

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
