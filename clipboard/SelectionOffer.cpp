/*
 * Answers readers from the control's live selection until Freeze or Release sets frozen_, and from
 * the stored text and shape after that; a control that is gone counts as having no selection.
 */
#include "clipboard/SelectionOffer.h"

#include <Qsci/qsciscintillabase.h>

#include "clipboard/SelectionText.h"

namespace clipboard {

SelectionOffer::SelectionOffer(QsciScintillaBase& control) : control_(&control) {}

void SelectionOffer::Freeze() {
    if (frozen_) {
        return;
    }
    // Both calls must come before frozen_ is set, or they would answer from the stored fields, not
    // yet filled.
    frozenRectangular_ = Rectangular();
    frozenText_ = Text();
    frozen_ = true;
}

bool SelectionOffer::HasText() const {
    if (frozen_) {
        return !frozenText_.isEmpty();
    }
    return control_ && HasSelection(*control_);
}

bool SelectionOffer::Rectangular() const {
    if (frozen_) {
        return frozenRectangular_;
    }
    return control_ && SelectionIsRectangular(*control_);
}

QByteArray SelectionOffer::Text() const {
    if (frozen_) {
        return frozenText_;
    }
    return control_ ? SelectedText(*control_) : QByteArray();
}

void SelectionOffer::Release() {
    // Frozen without text, the offer gives nothing even while the control still has a selection.
    frozen_ = true;
    frozenText_ = QByteArray();
}

} // namespace clipboard
