#pragma once
// What a QsciScintillaBase's selection offers to other programs as
// QClipboard::Selection (the X11 PRIMARY selection): nothing is copied when
// the selection is made; a reader gets the selected text as it stands when
// it asks, and nothing once nothing is selected or the widget is gone.

#include <QPointer>

#include "clipboard/TextMimeData.h"

class QsciScintillaBase;

namespace clipboard {

class SelectionOffer : public TextMimeData {
    Q_OBJECT
public:
    explicit SelectionOffer(QsciScintillaBase& control);

    // Takes the selected text now and offers that from then on:
    // QsciScintillaBase empties its selection before it pastes the primary
    // selection into itself (a middle click).
    void Freeze();
    bool Frozen() const { return frozen_; }

    bool HasText() const override;
    bool Rectangular() const override;
    QByteArray Text() const override;

protected:
    void Release() override;
    bool TextCanChange() const override { return !frozen_; }

private:
    QPointer<QsciScintillaBase> control_;
    bool frozen_ = false;
    bool frozenRectangular_ = false;
    QByteArray frozenText_;
};

} // namespace clipboard
