#include "shell/MessageText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace shell {

namespace {

// Advances per code point: a long text repeats few characters, and measuring
// each once keeps the wrap linear.
class Advances {
public:
    explicit Advances(const QFont& font) : metrics_(font) {}
    qreal of(char32_t codePoint) {
        auto it = cache_.constFind(codePoint);
        if (it == cache_.constEnd()) {
            it = cache_.insert(codePoint,
                               metrics_.horizontalAdvance(QString::fromUcs4(&codePoint, 1)));
        }
        return *it;
    }

private:
    QFontMetricsF metrics_;
    QHash<char32_t, qreal> cache_;
};

} // namespace

WrappedText WrapText(const QString& text, const QFont& font, qreal width) {
    Advances advances(font);
    // Positions in text before which a soft break goes.
    std::vector<qsizetype> breaks;
    qreal widest = 0;
    qreal x = 0;               // width of the current line so far
    qsizetype afterBlank = -1; // just after the last blank of the current line
    qreal xAfterBlank = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            widest = std::max(widest, x);
            x = 0;
            afterBlank = -1;
            ++i;
            continue;
        }
        qsizetype units = 1;
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        }
        const qreal w = advances.of(codePoint);
        const bool blank = c == QLatin1Char(' ');
        // Blanks hang at the end of a line; marks stay with their base.
        const bool breakable = x > 0 && !blank && !QChar::isMark(codePoint);
        if (breakable && x + w > width) {
            if (afterBlank > 0 && (breaks.empty() || afterBlank > breaks.back())) {
                breaks.push_back(afterBlank);
                widest = std::max(widest, xAfterBlank);
                x -= xAfterBlank;
            } else {
                breaks.push_back(i);
                widest = std::max(widest, x);
                x = 0;
            }
            afterBlank = -1;
        }
        x += w;
        i += units;
        if (blank) {
            afterBlank = i;
            xAfterBlank = x;
        }
    }
    widest = std::max(widest, x);

    WrappedText wrapped;
    wrapped.Widest = widest;
    wrapped.Text.reserve(size + static_cast<qsizetype>(breaks.size()));
    wrapped.SoftBreaks.reserve(breaks.size());
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        wrapped.Text.append(QStringView(text).mid(from, at - from));
        wrapped.SoftBreaks.push_back(wrapped.Text.size());
        wrapped.Text.append(QLatin1Char('\n'));
        from = at;
    }
    wrapped.Text.append(QStringView(text).mid(from));
    return wrapped;
}

QString SpokenBeginning(const QString& text) {
    if (text.size() <= SpokenLimit) {
        return text;
    }
    const bool splitsPair = text.at(SpokenLimit - 1).isHighSurrogate();
    return text.left(splitsPair ? SpokenLimit - 1 : SpokenLimit);
}

MessageText::MessageText(const QString& text, int maxWidth, int maxHeight, QWidget* parent)
    : QPlainTextEdit(parent), message_(text) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    // Painted on the box's own background, like a caption.
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    // The lines are broken here already; QPlainTextEdit's own wrap only guards
    // against a measure a pixel short.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);

    WrappedText wrapped = WrapText(text, font(), maxWidth);
    softBreaks_ = std::move(wrapped.SoftBreaks);
    int width = static_cast<int>(std::ceil(wrapped.Widest));
    if (softBreaks_.empty() && !text.contains(QLatin1Char('\n'))) {
        // One line: its real extent, kerning and shaping included.
        width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    }
    setPlainText(wrapped.Text);

    // Room for the caret QPlainTextEdit keeps even when read-only.
    width = std::min(width, maxWidth) + cursorWidth() + 1;
    const int lines = document()->blockCount();
    const qreal lineHeight = blockBoundingRect(document()->firstBlock()).height();
    // One pixel more: QPlainTextEdit counts a line as in view only when the
    // pixel below it is, and would otherwise let the wheel scroll it away.
    const int wanted = static_cast<int>(std::ceil(lines * lineHeight)) + 1;
    const int height = std::max(1, std::min(wanted, maxHeight));
    // Decided here, once: a bar that came and went with the layout would
    // take its width from the text.
    const bool scrolls = wanted > maxHeight;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollBar = scrolls ? verticalScrollBar()->sizeHint().width() : 0;
    setFixedSize(width + scrollBar, height);
}

qsizetype MessageText::toMessagePosition(qsizetype position) const {
    const auto before = std::lower_bound(softBreaks_.begin(), softBreaks_.end(), position);
    return position - (before - softBreaks_.begin());
}

QMimeData* MessageText::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const qsizetype from = toMessagePosition(cursor.selectionStart());
    const qsizetype to = toMessagePosition(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(message_.mid(from, to - from));
    return data;
}

} // namespace shell
