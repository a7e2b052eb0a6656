#pragma once
// What an edit box tells an assistive technology. It stands in front of the
// toolkit's interface for line edits, whose defaults loop for good when asked
// for a word or sentence at the end of the text and which reports a text
// attribute run of no characters at every offset (a screen reader that reads
// the text run by run then drops the last character). The rest is the
// toolkit's: name, role, states and relations come from its widget interface.
//
// Every answer costs about the same at any length of text (a paste can put a
// megabyte into a box): answers are bounded as the memo's are (see
// TextAnswerBounds), and rectangles are measured from the caret's place over
// at most RectReach units of the text on either side of the caret. The box
// scrolls to keep its caret in sight, so those are all it can show (at 3
// pixels for the narrowest character, in a box up to 3,000 pixels wide); a
// character further away lies out of sight, and is placed at the average
// advance of the measured units.

#include "accessibility/TextAnswerBounds.h"

#include <QAccessibleWidget>
#include <QRectF>
#include <QString>

#include <memory>

class QLineEdit;
class QTextLayout;

namespace accessibility {

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    static constexpr int RectReach = 1024;

    explicit EditAccessible(QLineEdit* edit);
    ~EditAccessible() override;

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // Offsets are the toolkit's for this control: UTF-16 units, like the
    // change notices the line edit sends itself.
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

private:
    QLineEdit* edit() const;
    // The text an assistive technology may read: none while it is masked.
    QString readable() const;
    // -1 for the end of the text, -2 for the caret, as assistive
    // technologies ask.
    int resolve(int offset) const;
    QString around(int direction, int offset, QAccessible::TextBoundaryType boundaryType,
                   int* startOffset, int* endOffset) const;
    // The rectangle of offset in the box's coordinates, without counting it
    // in a run of questions.
    QRectF place(int offset) const;
    // Lays out the units within RectReach of the caret, once per request.
    void measure(const QString& all) const;

    // What measure() laid out, and for which text, caret and request.
    struct Measured;
    mutable std::unique_ptr<Measured> measured_;
    mutable RectRun rectRun_;
};

} // namespace accessibility
