#pragma once
// The character, word or sentence at an offset of a short text, found with
// QTextBoundaryFinder and safe at every offset: it never loops and never
// reads past either end, unlike QAccessibleTextInterface's default
// textAtOffset, which spins for good when asked for a word at the end of a
// text.

#include <QString>
#include <QTextBoundaryFinder>

namespace accessibility {

// [start, end) in the text's UTF-16 units; both -1 when there is none.
struct TextSpan {
    int start = -1;
    int end = -1;
    bool Found() const { return start >= 0; }
};

// The item of the given kind that holds the character at offset: from the
// nearest start or end of an item at or before it to the next one after it.
// An offset at the end of the text gives the last item; one outside the text,
// or an empty text, gives none.
TextSpan ItemAt(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type);
// The item just before, or just after, the one at offset.
TextSpan ItemBefore(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type);
TextSpan ItemAfter(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type);

} // namespace accessibility
