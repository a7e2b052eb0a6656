/*
 * Presents a QLineEdit to assistive technologies as editable text. It keeps no state of its own:
 * each call asks the widget afresh, and offsets count QString's UTF-16 units. The before, at and
 * after queries all meet in around(), while insertion and deletion both end in replaceText().
 * Content queries by offset read through readable(), whereas positions and lengths come from the
 * widget's real text.
 */
#include "controls/EditAccessible.h"

#include "controls/TextBoundaries.h"

#include <QFontMetricsF>
#include <QLineEdit>

#include <algorithm>

namespace controls {

namespace {

int clampTo(int value, int length) {
    return std::clamp(value, 0, length);
}

} // namespace

EditAccessible::EditAccessible(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit* EditAccessible::edit() const {
    return static_cast<QLineEdit*>(widget());
}

// Empty for every echo mode but Normal, so the substring, boundary and rectangle queries built on
// it give nothing for a password, even though characterCount() still reports its length.
QString EditAccessible::readable() const {
    return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString();
}

QString EditAccessible::text(QAccessible::Text t) const {
    QString value;
    if (t == QAccessible::Value) {
        if (edit()->echoMode() == QLineEdit::Normal) {
            value = edit()->text();
        } else if (edit()->echoMode() != QLineEdit::NoEcho) {
            // One asterisk for each UTF-16 unit gives away the length but not the content; with
            // NoEcho the value stays empty here.
            value = QString(edit()->text().size(), QLatin1Char('*'));
        }
    }
    if (value.isEmpty()) {
        value = QAccessibleWidget::text(t);
    }
    // The placeholder comes last, so a description the base class finds wins over it.
    if (value.isEmpty() && t == QAccessible::Description) {
        value = edit()->placeholderText();
    }
    return value;
}

void EditAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value) {
        edit()->setText(text);
    } else {
        QAccessibleWidget::setText(t, text);
    }
}

QAccessible::State EditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = edit()->isReadOnly();
    // The same test as in readable(): whatever is reported as a password is also what the content
    // queries withhold.
    state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

// Each cast moves the pointer to the matching base subobject. The caller gets a bare void*, so
// returning this without the cast could hand it the wrong address.
void* EditAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (t == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

void EditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // A line edit has at most one selection, index 0; for another index, or with nothing selected,
    // both offsets stay -1.
    if (selectionIndex == 0 && edit()->hasSelectedText()) {
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
}

int EditAccessible::selectionCount() const {
    return edit()->hasSelectedText() ? 1 : 0;
}

void EditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void EditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        edit()->deselect();
    }
}

void EditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) {
        return;
    }
    const int length = characterCount();
    const int start = clampTo(startOffset, length);
    const int end = clampTo(endOffset, length);
    // A reversed range gives a negative length, which QLineEdit takes as selecting backwards: 5 to
    // 2 becomes start 5, length -3, covering 2 to 5 with the cursor left at 2.
    edit()->setSelection(start, end - start);
}

int EditAccessible::cursorPosition() const {
    return edit()->cursorPosition();
}

void EditAccessible::setCursorPosition(int position) {
    edit()->setCursorPosition(clampTo(position, characterCount()));
}

QString EditAccessible::text(int startOffset, int endOffset) const {
    const QString all = readable();
    const int length = static_cast<int>(all.size());
    const int start = clampTo(startOffset, length);
    const int end = clampTo(endOffset, length);
    return start < end ? all.mid(start, end - start) : QString();
}

// Turns the special offsets into real ones: -2 is the cursor and -1 the end of the text. Anything
// else passes unchecked, so the caller has to test the range.
int EditAccessible::resolve(int offset) const {
    if (offset == -2) {
        return cursorPosition();
    }
    return offset == -1 ? characterCount() : offset;
}

// Shared by the three boundary queries: direction is -1 for before, 0 for at and 1 for after. Both
// offsets are -1 whenever an empty string is returned for want of an item.
QString EditAccessible::around(int direction, int offset,
                               QAccessible::TextBoundaryType boundaryType, int* startOffset,
                               int* endOffset) const {
    *startOffset = *endOffset = -1;
    const QString all = readable();
    const int length = static_cast<int>(all.size());
    const int at = resolve(offset);
    // An offset equal to the length is let through, since it is where the cursor stands after the
    // last character: in a text of 5, offset -1 resolves to 5, and the character before it is
    // looked up at 4.
    if (all.isEmpty() || at < 0 || at > length) {
        return {};
    }
    TextSpan span;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        // After the last character there is none to be at, nor after.
        if (direction < 0) {
            span = at > 0 ? ItemAt(all, at - 1, QTextBoundaryFinder::Grapheme) : TextSpan{};
        } else if (at < length) {
            span = direction == 0 ? ItemAt(all, at, QTextBoundaryFinder::Grapheme)
                                  : ItemAfter(all, at, QTextBoundaryFinder::Grapheme);
        }
        break;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto type = boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                    : QTextBoundaryFinder::Sentence;
        span = direction < 0   ? ItemBefore(all, at, type)
               : direction > 0 ? ItemAfter(all, at, type)
                               : ItemAt(all, at, type);
        break;
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        // One line: it is the whole text, with nothing before or after it.
        if (direction == 0) {
            span = {0, length};
        }
        break;
    }
    if (!span.Found()) {
        return {};
    }
    *startOffset = span.start;
    *endOffset = span.end;
    return all.mid(span.start, span.end - span.start);
}

QString EditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    return around(-1, offset, boundaryType, startOffset, endOffset);
}

QString EditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    return around(1, offset, boundaryType, startOffset, endOffset);
}

QString EditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int* startOffset, int* endOffset) const {
    return around(0, offset, boundaryType, startOffset, endOffset);
}

int EditAccessible::characterCount() const {
    return static_cast<int>(edit()->text().size());
}

QRect EditAccessible::characterRect(int offset) const {
    const QString all = readable();
    if (offset < 0 || offset >= all.size()) {
        return {};
    }
    // The caret's place is the one the control gives out (its input method
    // rectangle is centred on the caret); each character lies the width of
    // the text between it and the caret away.
    const QFontMetricsF metrics(edit()->font());
    const QRectF caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const int cursor = edit()->cursorPosition();
    // With the caret centred at 50, the cursor at 2 and characters 10 wide, offset 0 lies at 50 +
    // 0 - 20 = 30. Working from the caret takes in any horizontal scrolling without having to know
    // it.
    const qreal x = caret.center().x() + metrics.horizontalAdvance(all.left(offset)) -
                    metrics.horizontalAdvance(all.left(cursor));
    // A surrogate pair is one character in two units; measuring its first half alone would give no
    // meaningful width.
    const int next = (offset + 1 < all.size() && all.at(offset).isHighSurrogate()) ? 2 : 1;
    const qreal width = metrics.horizontalAdvance(all.mid(offset, next));
    const QRectF local(x, caret.top(), width, metrics.height());
    return QRect(edit()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

int EditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(local)) {
        return -1;
    }
    const int length = static_cast<int>(readable().size());
    // For hidden text the widget may report a position beyond the empty readable() text; the clamp
    // brings it to 0, no rectangle matches, and the answer is -1.
    const int nearest =
        clampTo(edit()->inputMethodQuery(Qt::ImCursorPosition, QPointF(local)).toInt(), length);
    // The caret place nearest the point lies at either side of the character.
    for (const int offset : {nearest - 1, nearest}) {
        // At either end of the text one candidate is out of range; its rectangle is empty and
        // contains no point, so it needs no check of its own.
        if (characterRect(offset).contains(point)) {
            return offset;
        }
    }
    return -1;
}

void EditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    const int length = characterCount();
    // Moving the cursor makes the line edit scroll to it. The end goes first and the start last,
    // so the start is in view when both do not fit; the cursor stays at the start.
    edit()->setCursorPosition(clampTo(endIndex, length));
    edit()->setCursorPosition(clampTo(startIndex, length));
}

QString EditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // Plain text: one run of no particular attributes over the whole text.
    const int length = characterCount();
    if (offset == -1) {
        offset = length;
    }
    if (offset < 0 || offset > length) {
        *startOffset = *endOffset = -1;
    } else {
        *startOffset = 0;
        *endOffset = length;
    }
    return {};
}

void EditAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void EditAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void EditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    int start = clampTo(startOffset, length);
    int end = clampTo(endOffset, length);
    // Offsets may come in either order: on "abcdef", replacing 4 to 1 with "X" becomes start 1,
    // end 4 and gives "aXef".
    if (end < start) {
        std::swap(start, end);
    }
    // The whole text is set anew, so the cursor goes to the end, and the selection and undo
    // history are dropped.
    edit()->setText(all.replace(start, end - start, text));
}

} // namespace controls
