#pragma once
// The memo: a plain, editable multi-line text control that stays fast for
// millions of lines (a gap buffer with a line index underneath).

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "clipboard/MemoClipboard.h"
#include "memo/MemoChanges.h"
#include "memo/MemoCharacters.h"
#include "rtl/ByteBuffer.h"

class TMemo;

namespace memo {

// The memo's lines. Changes made between BeginUpdate and EndUpdate reach the
// document in one TMemo::changeText when the update ends; outside an update each change is
// applied at once.
class Lines {
public:
    explicit Lines(TMemo& memo) : memo_(memo) {}

    void BeginUpdate();
    void EndUpdate();
    // Removes all lines.
    void Clear();
    // Appends one line after the last (on an empty memo it becomes the first).
    void Add(std::string_view line);
    // Writes whole lines into out[0 .. room) and returns how many bytes it
    // wrote, lines separated by '\n' and none after the last; 0 when done.
    using LineWriter = std::function<std::size_t(char* out, std::size_t room)>;
    // Appends total bytes of lines that write produces, after whatever is
    // pending. They go straight in with SCI_APPENDTEXT in large pieces, so a large
    // text never exists twice in memory. write needs at least minRoom.
    void AddLines(std::size_t total, std::size_t minRoom, const LineWriter& write);

    int Count() const;
    // All lines joined by '\n', as UTF-8.
    std::string Text() const;

private:
    void flush();
    // Applies what is pending, then total bytes of lines from write (when
    // given), as one change of the memo (TMemo::changeText).
    void apply(std::size_t total, std::size_t minRoom, const LineWriter* write);

    TMemo& memo_;
    int updates_ = 0;
    bool clear_ = false;
    bool pendingAny_ = false; // distinguishes one empty added line from none
    std::string pending_;
};

} // namespace memo

class TMemo : public QsciScintillaBase {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    memo::Lines& Lines() { return lines_; }
    const memo::Lines& Lines() const { return lines_; }
    // Character offsets against byte positions, for an assistive technology.
    memo::Characters& Characters();
    clipboard::MemoClipboard& Clipboard() { return clipboard_; }
    // Up to AnnouncedBytes of the text in byte positions [from, to), whole
    // characters only: what an assistive technology is handed of a change.
    QString Announced(long from, long to) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Selection and clipboard: see MemoClipboard.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    friend class memo::Lines;
    void applyFont();
    // One change made by the program, not typed by the user: empties the
    // text first when replace, then appends the lines of head (when given)
    // and total bytes of lines from write (when given), each new part on
    // lines of its own. An assistive technology is told of it once.
    void changeText(bool replace, const std::string* head, std::size_t total, std::size_t minRoom,
                    const memo::Lines::LineWriter* write);

    memo::Lines lines_{*this};
    memo::Characters characters_{*this};
    memo::MemoChanges changes_{*this, characters_};
    clipboard::MemoClipboard clipboard_{*this};
    rtl::ByteBuffer piece_; // the pieces of a bulk fill, kept for the next one
};
