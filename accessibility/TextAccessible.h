#pragma once
// What every text control of the program tells an assistive technology:
// QAccessibleTextInterface and QAccessibleEditableTextInterface answered once, here, for the
// memo and the edit boxes, each of which supplies only what differs (its
// text in its unit, its boundaries, its rectangles, its caret and selection).
//
// Units. Every offset, count and range a control answers is in its own unit:
// - the memo (MemoAccessible) counts characters, that is code points: a
//   character outside the Basic Multilingual Plane is one;
// - an edit box (EditAccessible) counts UTF-16 units, like QLineEdit's own
//   interface and the QAccessibleTextUpdateEvent it sends itself: such a character is two;
// - the text-changed notice on the bus carries the control's offset and the
//   changed text, and the length QSpiAccessibleBridge adds to it counts the
//   UTF-16 units of that text, whatever the control's unit.
//
// Special offsets, as assistive technologies ask (IAccessible2's convention,
// which Qt's AT-SPI and UI Automation bridges follow): -1 is the end of the text and -2 the
// caret. They are resolved here, for every question that takes an offset;
// any other offset outside [0, characterCount()] gets no answer, and a range
// is clamped to the text.
//
// Every answer costs about the same at any length of text (a batch puts
// hundreds of megabytes into the memo, a paste a megabyte into a box): no
// answer carries more than MaxTextCharacters units, the rest is read by
// asking on from where the answer ended, and the character count is always
// the whole text's; words and sentences are looked for at most WordReach
// units to either side of the offset; of one unbroken run of rectangle
// questions within one request only the first MaxRectRun are answered (see
// TextAnswerBounds). A question about no text gets an empty answer with
// offsets -1.

#include "accessibility/TextAnswerBounds.h"
#include "accessibility/TextBoundaries.h"

#include <QAccessibleWidget>

namespace accessibility {

class TextAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    static constexpr int MaxTextCharacters = TextAnswerBounds::MaxTextCharacters;
    static constexpr int WordReach = TextAnswerBounds::WordReach;
    static constexpr int MaxRectRun = TextAnswerBounds::MaxRectRun;

    TextAccessible(QWidget* widget, QAccessible::Role role);

    void* interface_cast(QAccessible::InterfaceType t) override;
    // QAccessibleInterface::text(QAccessible::Text), beside the text interface's own.
    using QAccessibleWidget::text;

    // Answered here, in the control's unit, with -1 and -2 resolved.
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QRect characterRect(int offset) const override;
    // Plain text in one style: a single run over the whole text, at any
    // offset of it, the caret's and the end's included.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    void setCursorPosition(int position) override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    // One selection at a time: a new one replaces the old.
    void addSelection(int startOffset, int endOffset) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

protected:
    // The offset asked for, -1 and -2 resolved; any other stays as it is.
    int resolve(int offset) const;
    // offset resolved and clamped to the text.
    int clamped(int offset) const;

    // What each control supplies, always given offsets within the text.
    // The text of [from, to), from < to.
    virtual QString range(int from, int to) const = 0;
    // The item of the kind asked for (never NoBoundary) at, just before
    // (direction < 0) or just after (direction > 0) the offset at.
    virtual TextSpan item(int direction, int at, QAccessible::TextBoundaryType type) const = 0;
    // The rectangle of offset on the screen; the end of the text's is where
    // the next character would go, of no width.
    virtual QRect place(int offset) const = 0;
    // The attributes of the one run, as the bridge reads them.
    virtual QString runAttributes() const { return {}; }
    // The end of a bounded answer, moved off the middle of a character the
    // control's unit can cut.
    virtual int wholeEnd(int at) const { return at; }
    virtual void moveCursor(int position) = 0;
    virtual void select(int anchor, int caret) = 0;
    virtual void scrollTo(int start, int end) = 0;
    // Replaces [start, end), start <= end, with text.
    virtual void replace(int start, int end, const QString& text) = 0;

private:
    QString around(int direction, int offset, QAccessible::TextBoundaryType boundaryType,
                   int* startOffset, int* endOffset) const;
    // Where an answer that starts at from ends at the latest, in a text of
    // count units.
    int boundedEnd(int from, int count) const;

    mutable RectRun rectRun_;
    mutable bool rectRunCut_ = false; // said once per run
};

} // namespace accessibility
