#include "memo/InputMethodText.h"

#include <Qsci/qsciscintillabase.h>

#include <QByteArray>
#include <QString>

#include <algorithm>

#include "clipboard/SelectionText.h"

namespace memo {

namespace {

using Sci = QsciScintillaBase;

// The part of the caret's line told as surrounding text, [from, to), whole
// characters.
std::pair<long, long> surrounding(const QsciScintillaBase& control, long limit) {
    const long caret = control.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const auto line = static_cast<unsigned long>(
        control.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    const long start = control.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
    const long end = control.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
    // The caret in the middle, unless the line ends sooner on one side.
    const long to = std::min(end, std::max(start, caret - limit / 2) + limit);
    long from = std::max(start, to - limit);
    while (from < caret && clipboard::ContinuesCharacter(clipboard::ByteAt(control, from))) {
        ++from;
    }
    // The byte at the end of the line never continues a character.
    const long last = clipboard::CharacterStart(
        [&control](long i) { return clipboard::ByteAt(control, i); }, caret, to);
    return {from, last};
}

// Where position lies in the surrounding text, in QString's UTF-16 units.
int placeIn(const QsciScintillaBase& control, long from, long to, long position) {
    position = std::clamp(position, from, to);
    return static_cast<int>(
        QString::fromUtf8(clipboard::TextRange(control, from, position)).size());
}

} // namespace

std::optional<QVariant> InputMethodAnswer(const QsciScintillaBase& control,
                                          Qt::InputMethodQuery query, long limit) {
    switch (query) {
    case Qt::ImSurroundingText: {
        const auto [from, to] = surrounding(control, limit);
        return QString::fromUtf8(clipboard::TextRange(control, from, to));
    }
    case Qt::ImCursorPosition: {
        const auto [from, to] = surrounding(control, limit);
        return placeIn(control, from, to, control.SendScintilla(Sci::SCI_GETCURRENTPOS));
    }
    case Qt::ImAnchorPosition: {
        const auto [from, to] = surrounding(control, limit);
        return placeIn(control, from, to, control.SendScintilla(Sci::SCI_GETANCHOR));
    }
    case Qt::ImCurrentSelection:
        return clipboard::SelectedTextHead(control, static_cast<std::size_t>(limit));
    default:
        return std::nullopt;
    }
}

} // namespace memo
