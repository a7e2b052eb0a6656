/*
 * Turns the offsets of a question or command into positions within the text, then passes them to
 * the hooks each control supplies. Commands and text() clamp a stray offset, while questions about
 * an item, a rectangle or attributes refuse it with an empty answer. Text answers are shortened
 * through boundedEnd() before range() is called. Insertions and deletions both go through
 * replaceText(), and addSelection() through setSelection().
 */
#include "accessibility/TextAccessible.h"

#include "accessibility/AccessibilityLog.h"

#include <algorithm>
#include <utility>

namespace accessibility {

TextAccessible::TextAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

void* TextAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) {
        // The result travels as void*, so it must already point at the right base: with several
        // bases, a plain this would be read as the wrong interface.
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (t == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

int TextAccessible::resolve(int offset) const {
    if (offset == -2) {
        return cursorPosition();
    }
    // Other negatives, such as -3, pass through unchanged, so callers still have to check the
    // range or clamp.
    return offset == -1 ? characterCount() : offset;
}

int TextAccessible::clamped(int offset) const {
    const int count = characterCount();
    // With 10 units of text, -1 and 25 both give 10, and -5 gives 0.
    const int at = std::clamp(resolve(offset), 0, count);
    if (at != resolve(offset)) {
        qCDebug(lcAccessibility) << object() << "offset" << offset << "is outside the text of"
                                 << count << "units: taken as" << at;
    }
    return at;
}

int TextAccessible::boundedEnd(int from, int count) const {
    // Taking the minimum before adding keeps the sum from passing count, and so from overflowing.
    // In a text of 3000000 units, an answer from 1000000 ends at 2048576 and goes through
    // wholeEnd(); one from 2500000 ends at 3000000, the text's own end, which needs no adjusting.
    const int end = from + std::min(count - from, MaxTextCharacters);
    return end < count ? wholeEnd(end) : end;
}

QString TextAccessible::text(int startOffset, int endOffset) const {
    const int count = characterCount();
    const int from = clamped(startOffset);
    const int asked = clamped(endOffset);
    const int to = std::min(asked, boundedEnd(from, count));
    if (to < asked) {
        qCDebug(lcAccessibility) << object() << "text of" << from << "to" << asked << "cut at" << to
                                 << ": no answer carries more than" << MaxTextCharacters << "units";
    }
    // A reversed range is not swapped here, as replaceText() does, but answered as empty.
    if (from >= to) {
        return {};
    }
    Q_ASSERT(0 <= from && to <= count);
    return range(from, to);
}

QString TextAccessible::around(int direction, int offset,
                               QAccessible::TextBoundaryType boundaryType, int* startOffset,
                               int* endOffset) const {
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    const int at = resolve(offset);
    // An offset equal to count is let through, so item() must cope with the end of the text.
    if (count == 0 || at < 0 || at > count) {
        qCDebug(lcAccessibility) << object() << "offset" << offset << "is outside the text of"
                                 << count << "units: no item";
        return {};
    }
    TextSpan span;
    if (boundaryType != QAccessible::NoBoundary) {
        span = item(direction, at, boundaryType);
    } else if (direction == 0) {
        // The whole text, with nothing before or after it.
        span = {0, count};
    }
    if (!span.Found()) {
        return {};
    }
    Q_ASSERT_X(0 <= span.start && span.start <= span.end && span.end <= count, "TextAccessible",
               "an item outside the text");
    // The shortened end is also what the caller gets in endOffset, so it knows where to ask on
    // from.
    span.end = std::min(span.end, boundedEnd(span.start, count));
    *startOffset = span.start;
    *endOffset = span.end;
    // An empty item keeps its offsets but skips range(), which requires from < to.
    return span.start < span.end ? range(span.start, span.end) : QString();
}

QString TextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    return around(-1, offset, boundaryType, startOffset, endOffset);
}

QString TextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    return around(1, offset, boundaryType, startOffset, endOffset);
}

QString TextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int* startOffset, int* endOffset) const {
    return around(0, offset, boundaryType, startOffset, endOffset);
}

QRect TextAccessible::characterRect(int offset) const {
    const int at = resolve(offset);
    // Past() counts as it answers, so it is called exactly once per question, before the offset is
    // checked.
    const bool past = rectRun_.Past(at);
    if (past && !rectRunCut_) {
        qCDebug(lcAccessibility) << object() << "rectangles from offset" << at
                                 << "on left empty: one request measures at most" << MaxRectRun;
    }
    rectRunCut_ = past;
    if (past || at < 0 || at > characterCount()) {
        return {};
    }
    return place(at);
}

QString TextAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    const int at = resolve(offset);
    if (at < 0 || at > count) {
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return runAttributes();
}

void TextAccessible::setCursorPosition(int position) {
    moveCursor(clamped(position));
}

void TextAccessible::scrollToSubstring(int startIndex, int endIndex) {
    scrollTo(clamped(startIndex), clamped(endIndex));
}

void TextAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) {
        // The order is kept: 8 and 3 arrive as anchor 8 and caret 3.
        select(clamped(startOffset), clamped(endOffset));
    }
}

void TextAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TextAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void TextAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    int start = clamped(startOffset);
    int end = clamped(endOffset);
    // Both ends are resolved before the swap, so -1 and -2 work on either side.
    if (end < start) {
        std::swap(start, end);
    }
    replace(start, end, text);
}

} // namespace accessibility
