/*
 * Answers questions put in code point offsets by turning them into byte positions, sending the
 * control its own messages, and turning the replies back. Both conversions go through the memo's
 * Characters(), and MemoAccessible adds no fields, so each answer reflects the control at the
 * moment of asking. Text comes out as UTF-8 bytes and becomes UTF-16 only for the boundary search,
 * which therefore needs a second conversion. Separately, a watcher object owned by the memo
 * compares caret and anchor after view updates and sends out selection and caret events.
 */
#include "accessibility/MemoAccessible.h"

#include "accessibility/TextBoundaries.h"
#include "clipboard/SelectionText.h"
#include "controls/Accessibility.h"
#include "memo/Memo.h"

#include <QVariant>

#include <algorithm>
#include <limits>

namespace accessibility {

namespace {

using Sci = QsciScintillaBase;

// Counts are long here but int in the toolkit's interface: a larger value sticks at the greatest
// int instead of wrapping to a negative offset. Negative values pass unchanged, which place()
// relies on for coordinates left of or above the view.
int toInt(long value) {
    return static_cast<int>(std::min<long>(value, std::numeric_limits<int>::max()));
}

// The UTF-16 index of the code point at codePoint in text (its size past the
// end).
int utf16Index(const QString& text, long codePoint) {
    // A surrogate pair is one code point but two units, so in a text of "a", an emoji and "b",
    // code point 2 is at index 3. A high surrogate that ends the text counts as one unit, which
    // keeps the index within the text.
    int i = 0;
    for (; i < text.size() && codePoint > 0; --codePoint) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    }
    return i;
}

// Code points in text[0 .. index).
long codePoints(const QString& text, int index) {
    // The reverse of utf16Index: index 3 in that same text gives 2. An index in the middle of a
    // pair counts the whole pair.
    long n = 0;
    for (int i = 0; i < index; ++n) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    }
    return n;
}

// Tells an assistive technology where the memo's caret and selection went,
// from the control's notice that its view was brought up to date.
class MemoWatcher : public QObject {
public:
    // The memo is the parent, so the watcher goes when the memo goes and memo_ never needs a null
    // check. Starting from the present caret and anchor keeps the first notice from reporting a
    // move that did not happen.
    explicit MemoWatcher(TMemo* memo) : QObject(memo), memo_(memo) {
        caret_ = memo->SendScintilla(Sci::SCI_GETCURRENTPOS);
        anchor_ = memo->SendScintilla(Sci::SCI_GETANCHOR);
        connect(memo, &Sci::SCN_UPDATEUI, this, [this](int) { update(); });
    }

private:
    void update() {
        const long caret = memo_->SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long anchor = memo_->SendScintilla(Sci::SCI_GETANCHOR);
        // The control also gives this notice for scrolling and changes of style, which must not be
        // announced as moves.
        if (caret == caret_ && anchor == anchor_) {
            return;
        }
        const bool moved = caret != caret_;
        // Worked out before the old values are overwritten. A selection that has just collapsed
        // must be told too: from anchor 2 and caret 5 to both at 5, the old pair differs, so an
        // empty selection at 5 is sent.
        const bool selected = caret != anchor || caret_ != anchor_;
        // Remembered even while nobody listens, so that a technology started later hears of the
        // next move only.
        caret_ = caret;
        anchor_ = anchor;
        if (!controls::Accessibility::Active()) {
            return;
        }
        memo::Characters& characters = memo_->Characters();
        const int at = toInt(characters.Offset(caret));
        if (selected) {
            // The caret may stand before the anchor, so the range is put in order and the caret's
            // own end is given separately.
            QAccessibleTextSelectionEvent event(memo_,
                                                toInt(characters.Offset(std::min(caret, anchor))),
                                                toInt(characters.Offset(std::max(caret, anchor))));
            event.setCursorPosition(at);
            controls::Accessibility::Notify(event);
        }
        if (moved) {
            QAccessibleTextCursorEvent event(memo_, at);
            controls::Accessibility::Notify(event);
        }
    }

    TMemo* memo_;
    long caret_ = 0;
    long anchor_ = 0;
};

// Set on the memo itself, so the mark lasts as long as the watcher does, whatever interfaces come
// and go.
const char* const WatchedProperty = "pwAccessibleWatch";

} // namespace

// May be called repeatedly for one memo: a second watcher would send every event twice.
void MemoAccessible::Watch(TMemo* memo) {
    if (!memo->property(WatchedProperty).toBool()) {
        memo->setProperty(WatchedProperty, true);
        new MemoWatcher(memo);
    }
}

MemoAccessible::MemoAccessible(TMemo* memo) : TextAccessible(memo, QAccessible::EditableText) {
    Watch(memo);
}

TMemo* MemoAccessible::memo() const {
    // Sound because the constructor takes nothing but a TMemo.
    return static_cast<TMemo*>(widget());
}

long MemoAccessible::send(unsigned int message, unsigned long wParam, long lParam) const {
    return memo()->SendScintilla(message, wParam, lParam);
}

long MemoAccessible::count() const {
    return memo()->Characters().Count();
}

long MemoAccessible::position(long offset) const {
    return memo()->Characters().Position(offset);
}

long MemoAccessible::offset(long position) const {
    return memo()->Characters().Offset(position);
}

// Both ends must fall between characters: a cut through a multi-byte sequence would decode to
// replacement characters.
QString MemoAccessible::bytes(long from, long to) const {
    return QString::fromUtf8(clipboard::TextRange(*memo(), from, to));
}

QAccessible::State MemoAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    state.readOnly = send(Sci::SCI_GETREADONLY) != 0;
    state.editable = !state.readOnly;
    return state;
}

// Ranges without bytes are dropped, so a bare caret does not count as a selection. Selection
// indexes count only the ranges left here.
std::vector<clipboard::ByteRange> MemoAccessible::selections() const {
    std::vector<clipboard::ByteRange> ranges = clipboard::Selections(*memo());
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [](const clipboard::ByteRange& r) { return r.first >= r.second; }),
                 ranges.end());
    return ranges;
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const auto ranges = selections();
    // An index out of range leaves both offsets at -1.
    if (selectionIndex >= 0 && static_cast<std::size_t>(selectionIndex) < ranges.size()) {
        *startOffset = toInt(offset(ranges[selectionIndex].first));
        *endOffset = toInt(offset(ranges[selectionIndex].second));
    }
}

int MemoAccessible::selectionCount() const {
    return static_cast<int>(selections().size());
}

void MemoAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex >= 0 && selectionIndex < selectionCount()) {
        // Empties the selection at the present caret, so the caret stays where it is and the view
        // does not scroll.
        send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(send(Sci::SCI_GETCURRENTPOS)));
    }
}

void MemoAccessible::select(int anchor, int caret) {
    // The anchor may lie after the caret; the order is kept, so the caret ends up at the side
    // asked for. The control scrolls it into view.
    send(Sci::SCI_SETSEL, static_cast<unsigned long>(position(anchor)), position(caret));
}

int MemoAccessible::cursorPosition() const {
    return toInt(offset(send(Sci::SCI_GETCURRENTPOS)));
}

void MemoAccessible::moveCursor(int position) {
    // Drops any selection and scrolls to the caret. The parameter hides the method of the same
    // name, hence this->.
    send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(this->position(position)));
}

QString MemoAccessible::range(int from, int to) const {
    return bytes(position(from), position(to));
}

TextSpan MemoAccessible::item(int direction, int at,
                              QAccessible::TextBoundaryType boundaryType) const {
    // Kept as long so that the sums below are compared with the true count, not the clamped one. A
    // from still at -1 at the end means no item was found.
    const long total = count();
    const auto lineOffset = [this](long line) { return memo()->Characters().LineOffset(line); };
    long from = -1;
    long to = -1;
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        // One code point per item. Before offset 0 and at the end of the text there is none, so
        // nothing is found.
        const long c = at + direction;
        if (c >= 0 && c < total) {
            from = c;
            to = c + 1;
        }
        break;
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
        // Lines never wrap, so a line is a paragraph: it runs to and with
        // its line feed.
        const long lines = send(Sci::SCI_GETLINECOUNT);
        const long line =
            send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position(at))) + direction;
        if (line >= 0 && line < lines) {
            from = lineOffset(line);
            // The next line's start is this line's end, which takes in the line feed; the last
            // line has no next one and ends with the text. For "ab", a line feed and "cd", the
            // lines are 0 to 3 and 3 to 5.
            to = line + 1 < lines ? lineOffset(line + 1) : total;
        }
        break;
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const long line = send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position(at)));
        const long lineFrom = lineOffset(line);
        const long lineTo =
            offset(send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)));
        // The search never leaves the line or goes beyond WordReach on either side, which bounds
        // the text fetched even in a very long line.
        const long reachFrom = std::max(lineFrom, long{at} - WordReach);
        const long reachTo = std::min(lineTo, long{at} + WordReach);
        const QString reach = bytes(position(reachFrom), position(reachTo));
        const auto type = boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                    : QTextBoundaryFinder::Sentence;
        // The finder counts UTF-16 units from the start of reach. With reachFrom 10, at 12 and a
        // reach of an emoji and "ab", it is asked about unit 3; a span of units 2 to 4 then
        // becomes offsets 11 to 13. The inner min keeps an offset within the line's end characters
        // from pointing past reach.
        const int inReach = utf16Index(reach, std::min(long{at}, reachTo) - reachFrom);
        const TextSpan span = direction < 0   ? ItemBefore(reach, inReach, type)
                              : direction > 0 ? ItemAfter(reach, inReach, type)
                                              : ItemAt(reach, inReach, type);
        if (span.Found()) {
            from = reachFrom + codePoints(reach, span.start);
            to = reachFrom + codePoints(reach, span.end);
        }
        break;
    }
    case QAccessible::NoBoundary:
        break;
    }
    return from < 0 ? TextSpan{} : TextSpan{toInt(from), toInt(to)};
}

int MemoAccessible::characterCount() const {
    return toInt(count());
}

QRect MemoAccessible::place(int offset) const {
    const long total = count();
    const long at = position(offset);
    // These messages take the position as their second argument and leave the first unused. The
    // results are relative to the viewport, so it is the viewport that maps them to the screen.
    const long x = send(Sci::SCI_POINTXFROMPOSITION, 0, at);
    const long y = send(Sci::SCI_POINTYFROMPOSITION, 0, at);
    const long line = send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at));
    const long height = send(Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line));
    long width = 0; // the end of the text: where the next character would go
    if (offset < total) {
        if (at < send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line))) {
            // Steps over the whole character, however many bytes it has, so the width is the
            // distance to the next character's left edge.
            const long next = send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at));
            width = send(Sci::SCI_POINTXFROMPOSITION, 0, next) - x;
        } else {
            // A line feed takes the room of a space.
            width = memo()->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, " ");
        }
    }
    const QPoint topLeft = memo()->viewport()->mapToGlobal(QPoint(toInt(x), toInt(y)));
    return {topLeft, QSize(toInt(width), toInt(height))};
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local)) {
        return -1;
    }
    // The "close" form gives -1 where no character is near, such as the blank area right of a
    // short line, instead of the nearest position.
    const long at =
        send(Sci::SCI_CHARPOSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()), local.y());
    return at < 0 ? -1 : toInt(offset(at));
}

void MemoAccessible::scrollTo(int start, int end) {
    // The second position has priority: when the range does not fit, its start is what stays in
    // view. The caret does not move.
    send(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(position(end)), position(start));
}

// Only the default style is read, so the answer does not depend on an offset.
QString MemoAccessible::runAttributes() const {
    char face[256] = {};
    memo()->SendScintilla(Sci::SCI_STYLEGETFONT, Sci::STYLE_DEFAULT, face);
    QString family = QString::fromUtf8(face);
    // The bridge splits attributes at these characters, escaped or not.
    family.remove(QLatin1Char(';')).remove(QLatin1Char(':')).remove(QLatin1Char('"'));
    // The control gives hundredths of a point; dividing by a double keeps the fraction, so 1050
    // becomes 10.5.
    const double points = send(Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::STYLE_DEFAULT) /
                          double{Sci::SC_FONT_SIZE_MULTIPLIER};
    // The control keeps red in the lowest byte and blue in the third: 0x336699 becomes
    // rgb(153,102,51).
    const auto rgb = [](long colour) {
        return QStringLiteral("rgb(%1,%2,%3)")
            .arg(colour & 0xff)
            .arg((colour >> 8) & 0xff)
            .arg((colour >> 16) & 0xff);
    };
    QString attributes;
    if (!family.isEmpty()) {
        attributes += QStringLiteral("font-family:\"%1\";").arg(family);
    }
    attributes += QStringLiteral("font-size:%1pt;").arg(points);
    attributes += QStringLiteral("font-weight:%1;")
                      .arg(send(Sci::SCI_STYLEGETBOLD, Sci::STYLE_DEFAULT) ? "bold" : "normal");
    attributes +=
        QStringLiteral("color:%1;").arg(rgb(send(Sci::SCI_STYLEGETFORE, Sci::STYLE_DEFAULT)));
    attributes += QStringLiteral("background-color:%1;")
                      .arg(rgb(send(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT)));
    return attributes;
}

void MemoAccessible::replace(int start, int end, const QString& text) {
    // Both positions are found before the text changes, since the change shifts the bytes after
    // start.
    const long from = position(start);
    const long to = position(end);
    const QByteArray utf8 = text.toUtf8();
    // The target must be set before it is replaced. The length passed is in bytes, not characters
    // ("é" counts 2). An empty text deletes the range, and equal ends insert.
    send(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    memo()->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()),
                          utf8.constData());
}

} // namespace accessibility
