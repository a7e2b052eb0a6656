#pragma once
// The text of the message box: painted like a caption, selectable, wrapped
// at a given width (between words where it can, inside a long word where it
// must) and scrolling once it is taller than allowed.

#include <QPlainTextEdit>

#include <vector>

namespace shell {

// Where a text breaks into lines of at most width pixels in the given font.
struct WrappedText {
    QString Text;                      // the text with a '\n' at each soft break
    std::vector<qsizetype> SoftBreaks; // positions of those '\n' in Text, ascending
    qreal Widest = 0;                  // the widest line, in pixels
};

// Breaks after the last blank that still fits, or before the first character
// that does not fit when a line has no blank; never inside a character or
// before a combining mark. Linear in the length of the text, so a text of
// megabytes wraps in a fraction of a second.
WrappedText WrapText(const QString& text, const QFont& font, qreal width);

// What a screen reader is given to speak of a message: the whole text up to
// SpokenLimit characters, else its first SpokenLimit characters (one fewer
// where the last would be half of a character).
constexpr qsizetype SpokenLimit = 1000;
QString SpokenBeginning(const QString& text);

class MessageText : public QPlainTextEdit {
    Q_OBJECT
public:
    // One line when the text fits in maxWidth; otherwise wrapped at maxWidth,
    // growing in height up to maxHeight, then scrolling.
    MessageText(const QString& text, int maxWidth, int maxHeight, QWidget* parent = nullptr);

    // The text as given, without the soft breaks.
    const QString& Message() const { return message_; }

protected:
    // Copies what was selected of the text as given, without the soft breaks.
    QMimeData* createMimeDataFromSelection() const override;

private:
    qsizetype toMessagePosition(qsizetype position) const;

    QString message_;
    std::vector<qsizetype> softBreaks_;
};

} // namespace shell
