#include "accessibility/EditAccessible.h"

#include "accessibility/TextBoundaries.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace accessibility {

namespace {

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
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    // What the box draws in place of a masked text.
    QString mask;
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

EditAccessible::EditAccessible(QLineEdit* edit) : TextAccessible(edit, QAccessible::EditableText) {}

EditAccessible::~EditAccessible() = default;

QLineEdit* EditAccessible::edit() const {
    return static_cast<QLineEdit*>(widget());
}

QString EditAccessible::readable() const {
    switch (edit()->echoMode()) {
    case QLineEdit::Normal:
        return edit()->text();
    case QLineEdit::NoEcho:
        return {};
    case QLineEdit::Password:
    case QLineEdit::PasswordEchoOnEdit:
        break;
    }
    return QString(edit()->text().size(), QLatin1Char('*'));
}

QString EditAccessible::drawn() const {
    if (edit()->echoMode() == QLineEdit::Normal) {
        return edit()->text();
    }
    QStyleOptionFrame option;
    option.initFrom(edit());
    const int mask =
        edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit());
    return QString(characterCount(), QChar(static_cast<char16_t>(mask)));
}

QString EditAccessible::text(QAccessible::Text t) const {
    QString value;
    if (t == QAccessible::Value) {
        value = readable();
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

void EditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    if (selectionIndex == 0 && edit()->hasSelectedText()) {
        // Within the text given: a box that shows nothing gives none.
        *startOffset = std::min(edit()->selectionStart(), characterCount());
        *endOffset = std::min(edit()->selectionEnd(), characterCount());
    }
}

int EditAccessible::selectionCount() const {
    return edit()->hasSelectedText() ? 1 : 0;
}

void EditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        edit()->deselect();
    }
}

void EditAccessible::select(int anchor, int caret) {
    edit()->setSelection(anchor, caret - anchor);
}

int EditAccessible::cursorPosition() const {
    return std::min(edit()->cursorPosition(), characterCount());
}

void EditAccessible::moveCursor(int position) {
    edit()->setCursorPosition(position);
}

QString EditAccessible::range(int from, int to) const {
    return readable().mid(from, to - from);
}

int EditAccessible::wholeEnd(int at) const {
    return partEnd(readable(), at);
}

TextSpan EditAccessible::item(int direction, int at,
                              QAccessible::TextBoundaryType boundaryType) const {
    const QString all = readable();
    const int length = static_cast<int>(all.size());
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
    return span;
}

int EditAccessible::characterCount() const {
    return edit()->echoMode() == QLineEdit::NoEcho ? 0 : static_cast<int>(edit()->text().size());
}

const QString& EditAccessible::measure(const QString& source) const {
    const unsigned wake = RequestWakes();
    const QLineEdit::EchoMode echo = edit()->echoMode();
    const int cursor = std::min(edit()->cursorPosition(), characterCount());
    if (measured_ && measured_->wake == wake && measured_->data == source.constData() &&
        measured_->size == source.size() && measured_->echo == echo &&
        measured_->cursor == cursor) {
        return echo == QLineEdit::Normal ? source : measured_->mask;
    }
    auto m = std::make_unique<Measured>();
    m->wake = wake;
    m->data = source.constData();
    m->size = source.size();
    m->echo = echo;
    m->cursor = cursor;
    // Only a mask is kept: a copy of the box's own text would make the box
    // copy all of it at the next key typed.
    if (echo != QLineEdit::Normal) {
        m->mask = drawn();
    }
    const QString& all = echo == QLineEdit::Normal ? source : m->mask;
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
    return echo == QLineEdit::Normal ? source : measured_->mask;
}

QRectF EditAccessible::local(int offset) const {
    const QString source = edit()->text();
    const QString& all = measure(source);
    const int length = static_cast<int>(all.size());
    if (offset < 0 || offset > length) {
        return {};
    }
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

QRect EditAccessible::place(int offset) const {
    const QRectF r = local(offset);
    if (r.isNull()) {
        return {};
    }
    return QRect(edit()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
}

int EditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint at = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(at)) {
        return -1;
    }
    const QString source = edit()->text();
    const int length = static_cast<int>(measure(source).size());
    const Measured& m = *measured_;
    // Measured on the layout of the units near the caret rather than asked of
    // the box, whose answer for a line of a million characters goes astray.
    const qreal x = at.x() - m.caretX + m.lineX(m.cursor);
    int nearest = m.from + m.layout.lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter);
    if (x < m.lineX(m.from) || x > m.lineX(m.to)) {
        const int edge = x < m.lineX(m.from) ? m.from : m.to;
        nearest = std::clamp(edge + static_cast<int>((x - m.lineX(edge)) / m.advance), 0, length);
    }
    for (const int offset : {nearest - 1, nearest, nearest + 1}) {
        if (offset >= 0 && offset < length) {
            const QRectF r = local(offset);
            if (QRect(r.topLeft().toPoint(), r.size().toSize()).contains(at)) {
                return offset;
            }
        }
    }
    return -1;
}

void EditAccessible::scrollTo(int start, int end) {
    edit()->setCursorPosition(end);
    edit()->setCursorPosition(start);
}

void EditAccessible::replace(int start, int end, const QString& text) {
    edit()->setText(edit()->text().replace(start, end - start, text));
}

} // namespace accessibility
