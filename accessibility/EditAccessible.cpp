#include "accessibility/EditAccessible.h"

#include "accessibility/TextBoundaries.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace accessibility {

namespace {

int clampTo(int value, int length) {
    return std::clamp(value, 0, length);
}

// A start or end of a part of text, moved off the middle of a surrogate pair
// so that the part holds the whole pair.
int partStart(const QString& text, int at) {
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
}

int partEnd(const QString& text, int at) {
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at + 1 : at;
}

} // namespace

// The units [from, to) of the text laid out on one line as the box lays
// them out, and where the caret is in the box.
struct EditAccessible::Measured {
    unsigned wake = 0;
    const QChar* data = nullptr;
    qsizetype size = -1;
    int cursor = -1;
    int from = 0;
    int to = 0;
    qreal caretX = 0;
    qreal top = 0;
    qreal height = 0;
    // The average advance of a laid-out unit.
    qreal advance = 0;
    QTextLayout layout;
    QFontMetricsF metrics{QFont()};
    // The advance of each character met out of the layout, by code point.
    mutable std::unordered_map<char32_t, qreal> advances;
    // lineX of each unit laid out, as far as asked (NaN until then): the
    // layout walks its glyphs from the start of its line for each.
    mutable std::vector<qreal> xs;

    qreal lineX(int offset) const {
        qreal& x = xs[static_cast<std::size_t>(offset - from)];
        if (std::isnan(x)) {
            x = layout.lineAt(0).cursorToX(offset - from);
        }
        return x;
    }

    // Where offset lies, from the caret's place.
    qreal x(int offset) const {
        const int at = std::clamp(offset, from, to);
        return caretX + lineX(at) - lineX(cursor) + (offset - at) * advance;
    }
};

EditAccessible::EditAccessible(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

EditAccessible::~EditAccessible() = default;

QLineEdit* EditAccessible::edit() const {
    return static_cast<QLineEdit*>(widget());
}

QString EditAccessible::readable() const {
    return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString();
}

QString EditAccessible::text(QAccessible::Text t) const {
    QString value;
    if (t == QAccessible::Value) {
        if (edit()->echoMode() == QLineEdit::Normal) {
            value = edit()->text();
        } else if (edit()->echoMode() != QLineEdit::NoEcho) {
            value = QString(edit()->text().size(), QLatin1Char('*'));
        }
    }
    if (value.isEmpty()) {
        value = QAccessibleWidget::text(t);
    }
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
    state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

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
    const int end = std::min(
        clampTo(endOffset, length),
        partEnd(all, start + std::min(length - start, TextAnswerBounds::MaxTextCharacters)));
    return start < end ? all.mid(start, end - start) : QString();
}

int EditAccessible::resolve(int offset) const {
    if (offset == -2) {
        return cursorPosition();
    }
    return offset == -1 ? characterCount() : offset;
}

QString EditAccessible::around(int direction, int offset,
                               QAccessible::TextBoundaryType boundaryType, int* startOffset,
                               int* endOffset) const {
    *startOffset = *endOffset = -1;
    const QString all = readable();
    const int length = static_cast<int>(all.size());
    const int at = resolve(offset);
    if (all.isEmpty() || at < 0 || at > length) {
        return {};
    }
    TextSpan span;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        // Looked for near the offset only: the boundary finder reads the
        // whole text it is given.
        const int reachFrom = partStart(all, std::max(0, at - TextAnswerBounds::WordReach));
        const int reachTo = partEnd(all, at + std::min(length - at, TextAnswerBounds::WordReach));
        const QString reach = all.mid(reachFrom, reachTo - reachFrom);
        const int in = at - reachFrom;
        if (boundaryType == QAccessible::CharBoundary) {
            // After the last character there is none to be at, nor after.
            if (direction < 0) {
                span = in > 0 ? ItemAt(reach, in - 1, QTextBoundaryFinder::Grapheme) : TextSpan{};
            } else if (at < length) {
                span = direction == 0 ? ItemAt(reach, in, QTextBoundaryFinder::Grapheme)
                                      : ItemAfter(reach, in, QTextBoundaryFinder::Grapheme);
            }
        } else {
            const auto type = boundaryType == QAccessible::WordBoundary
                                  ? QTextBoundaryFinder::Word
                                  : QTextBoundaryFinder::Sentence;
            span = direction < 0   ? ItemBefore(reach, in, type)
                   : direction > 0 ? ItemAfter(reach, in, type)
                                   : ItemAt(reach, in, type);
        }
        if (span.Found()) {
            span.start += reachFrom;
            span.end += reachFrom;
        }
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
    span.end = std::min(span.end,
                        partEnd(all, span.start + std::min(length - span.start,
                                                           TextAnswerBounds::MaxTextCharacters)));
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

void EditAccessible::measure(const QString& all) const {
    const unsigned wake = RequestWakes();
    const int cursor = std::min(edit()->cursorPosition(), static_cast<int>(all.size()));
    if (measured_ && measured_->wake == wake && measured_->data == all.constData() &&
        measured_->size == all.size() && measured_->cursor == cursor) {
        return;
    }
    auto m = std::make_unique<Measured>();
    m->wake = wake;
    m->data = all.constData();
    m->size = all.size();
    m->cursor = cursor;
    m->from = partStart(all, std::max(0, cursor - RectReach));
    m->to = partEnd(all, cursor + std::min(static_cast<int>(all.size()) - cursor, RectReach));
    const QString near = all.mid(m->from, m->to - m->from);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Settled once: left to itself, the layout reads the whole text for its
    // direction at every question.
    option.setTextDirection(near.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    m->layout.setText(near);
    m->layout.setFont(edit()->font());
    m->layout.setTextOption(option);
    m->layout.beginLayout();
    m->layout.createLine();
    m->layout.endLayout();
    m->xs.assign(static_cast<std::size_t>(m->to - m->from + 1),
                 std::numeric_limits<qreal>::quiet_NaN());
    // The caret's place is the one the control gives out (its input method
    // rectangle is centred on the caret).
    const QRectF caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    m->metrics = QFontMetricsF(edit()->font());
    m->caretX = caret.center().x();
    m->top = caret.top();
    m->height = m->metrics.height();
    m->advance = m->to > m->from ? (m->lineX(m->to) - m->lineX(m->from)) / (m->to - m->from)
                                 : m->metrics.averageCharWidth();
    measured_ = std::move(m);
}

QRectF EditAccessible::place(int offset) const {
    const QString all = readable();
    const int length = static_cast<int>(all.size());
    if (offset < 0 || offset > length) {
        return {};
    }
    measure(all);
    const Measured& m = *measured_;
    const qreal x = m.x(offset);
    qreal width = 0; // the end of the text: where the next character would go
    if (offset < length) {
        const int next = (offset + 1 < length && all.at(offset).isHighSurrogate()) ? 2 : 1;
        if (offset >= m.from && offset + next <= m.to) {
            width = m.x(offset + next) - x;
        } else {
            const char32_t c = next == 2
                                   ? QChar::surrogateToUcs4(all.at(offset), all.at(offset + 1))
                                   : all.at(offset).unicode();
            const auto [known, added] = m.advances.try_emplace(c, 0);
            if (added) {
                known->second = m.metrics.horizontalAdvance(all.mid(offset, next));
            }
            width = known->second;
        }
    }
    return {x, m.top, width, m.height};
}

QRect EditAccessible::characterRect(int offset) const {
    if (rectRun_.Past(offset)) {
        return {};
    }
    const QRectF local = place(offset);
    if (local.isNull()) {
        return {};
    }
    return QRect(edit()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

int EditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(local)) {
        return -1;
    }
    const QString all = readable();
    const int length = static_cast<int>(all.size());
    measure(all);
    const Measured& m = *measured_;
    // Measured on the layout of the units near the caret rather than asked of
    // the box, whose answer for a line of a million characters goes astray.
    const qreal x = local.x() - m.caretX + m.lineX(m.cursor);
    int nearest = m.from + m.layout.lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter);
    if (x < m.lineX(m.from) || x > m.lineX(m.to)) {
        const int edge = x < m.lineX(m.from) ? m.from : m.to;
        nearest = clampTo(edge + static_cast<int>((x - m.lineX(edge)) / m.advance), length);
    }
    for (const int offset : {nearest - 1, nearest, nearest + 1}) {
        if (offset >= 0 && offset < length) {
            const QRectF r = place(offset);
            if (QRect(r.topLeft().toPoint(), r.size().toSize()).contains(local)) {
                return offset;
            }
        }
    }
    return -1;
}

void EditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    const int length = characterCount();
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
    if (end < start) {
        std::swap(start, end);
    }
    edit()->setText(all.replace(start, end - start, text));
}

} // namespace accessibility
