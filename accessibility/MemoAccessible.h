#pragma once
// What the memo tells an assistive technology, answered from the control's
// own messages so that every question costs the same at any size of text.
// Offsets are characters (code points); the special offsets, the clamping
// and the bounds of every answer are TextAccessible's. Words and sentences
// are looked for within the line of the offset as well. A line never wraps,
// so a line is a paragraph, and runs to and with its line feed.

#include "accessibility/TextAccessible.h"
#include "clipboard/SelectionText.h"

#include <vector>

class TMemo;

namespace accessibility {

class MemoAccessible : public TextAccessible {
public:
    explicit MemoAccessible(TMemo* memo);

    QAccessible::State state() const override;

    // Offsets in characters (code points): see TextAccessible.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void removeSelection(int selectionIndex) override;
    int cursorPosition() const override;
    int characterCount() const override;
    int offsetAtPoint(const QPoint& point) const override;

    // Keeps an assistive technology told of the caret and the selection of
    // memo as the user moves them; the control's own notices of typed text
    // reach it as they are.
    static void Watch(TMemo* memo);

protected:
    QString range(int from, int to) const override;
    TextSpan item(int direction, int at, QAccessible::TextBoundaryType type) const override;
    QRect place(int offset) const override;
    QString runAttributes() const override;
    void moveCursor(int position) override;
    void select(int anchor, int caret) override;
    void scrollTo(int start, int end) override;
    void replace(int start, int end, const QString& text) override;

private:
    TMemo* memo() const;
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long count() const;
    long position(long offset) const;
    long offset(long position) const;
    // Text between two byte positions.
    QString bytes(long from, long to) const;
    // The non-empty selections, as byte ranges.
    std::vector<clipboard::ByteRange> selections() const;
};

} // namespace accessibility
