#pragma once
// What the memo tells an assistive technology, answered from the control's
// own messages so that every question costs the same at any size of text.
//
// Offsets are characters (code points). Every offset and range is clamped to
// the text; a question about no text gets an empty answer with offsets -1.
// Words and sentences are looked for within the line of the offset, and at
// most WordReach characters to either side of it. No answer carries more
// than MaxTextCharacters characters: the text of a longer range (the whole
// text of a large batch, say, which no message of the bus could carry) is
// its first MaxTextCharacters characters, and the rest is read by asking on
// from where the answer ended. The character count is always the whole
// text's. The toolkit's bridge measures a range by asking for the rectangle
// of each of its characters in turn, all while the program waits: of one
// unbroken run of such questions only the first MaxRectRun are answered, the
// rest get an empty rectangle, which leaves the range's extents those of its
// first MaxRectRun characters.

#include "accessibility/TextAnswerBounds.h"

#include <QAccessibleWidget>

#include <utility>
#include <vector>

class TMemo;

namespace accessibility {

class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    static constexpr int MaxTextCharacters = TextAnswerBounds::MaxTextCharacters;
    static constexpr int WordReach = TextAnswerBounds::WordReach;
    static constexpr int MaxRectRun = TextAnswerBounds::MaxRectRun;

    explicit MemoAccessible(TMemo* memo);

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    // Keeps an assistive technology told of the caret and the selection of
    // memo as the user moves them; the control's own notices of typed text
    // reach it as they are.
    static void Watch(TMemo* memo);

private:
    TMemo* memo() const;
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long count() const;
    long position(long offset) const;
    long offset(long position) const;
    // Text between two byte positions.
    QString bytes(long from, long to) const;
    QString around(int direction, int offset, QAccessible::TextBoundaryType boundaryType,
                   int* startOffset, int* endOffset) const;
    // The non-empty selections, as byte ranges.
    std::vector<std::pair<long, long>> selections() const;
    mutable RectRun rectRun_;
};

} // namespace accessibility
