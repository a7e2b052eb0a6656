#pragma once
// What an edit box tells an assistive technology, in UTF-16 units (see
// TextAccessible for the units, the special offsets and the bounds of every
// answer). It stands in front of QAccessibleLineEdit,
// whose defaults loop for good when asked for a word or sentence at the end
// of the text and which reports a text attribute run of no characters at
// every offset (a screen reader that reads the text run by run then drops
// the last character). The rest is Qt's: name, role, states and relations
// come from QAccessibleWidget.
//
// Rectangles are measured from the caret's place over at most RectReach
// units of the text on either side of the caret, never over the whole text
// before the offset (a paste can put a megabyte into a box). The box scrolls
// to keep its caret in sight, so those are all it can show (at 3 pixels for
// the narrowest character, in a box up to 3,000 pixels wide); a character
// further away lies out of sight, and is placed at the average advance of
// the measured units.

#include "accessibility/TextAccessible.h"

#include <QRectF>
#include <QString>

#include <memory>

class QLineEdit;

namespace accessibility {

class EditAccessible : public TextAccessible {
public:
    static constexpr int RectReach = 1024;

    explicit EditAccessible(QLineEdit* edit);
    ~EditAccessible() override;

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;

    // Offsets in UTF-16 units: see TextAccessible.
    using TextAccessible::text;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void removeSelection(int selectionIndex) override;
    int cursorPosition() const override;
    int characterCount() const override;
    int offsetAtPoint(const QPoint& point) const override;

protected:
    QString range(int from, int to) const override;
    TextSpan item(int direction, int at, QAccessible::TextBoundaryType type) const override;
    QRect place(int offset) const override;
    int wholeEnd(int at) const override;
    void moveCursor(int position) override;
    void select(int anchor, int caret) override;
    void scrollTo(int start, int end) override;
    void replace(int start, int end, const QString& text) override;

private:
    QLineEdit* edit() const;
    // The text an assistive technology may read: while the box masks its
    // text, the mask, one '*' for each unit hidden (as its value gives it),
    // and nothing for a box that shows nothing; so that the count, the text,
    // the boundaries, the attribute run and the rectangles agree, and none
    // of the hidden text is told.
    QString readable() const;
    // The text as the box draws it, to measure: the mask in the box's own
    // password character.
    QString drawn() const;
    // The rectangle of offset in the box's coordinates, without counting it
    // in a run of questions.
    QRectF local(int offset) const;
    // Lays out the units within RectReach of the caret, once per request,
    // and gives the text laid out: source, the box's text, or its mask.
    const QString& measure(const QString& source) const;

    // What measure() laid out, and for which text, caret and request.
    struct Measured;
    mutable std::unique_ptr<Measured> measured_;
};

} // namespace accessibility
