/*
 * Reads the box's message anew whenever the name is asked for; other texts come from
 * QAccessibleWidget.
 */
#include "accessibility/MessageBoxAccessible.h"

#include "shell/MessageBox.h"
#include "shell/MessageText.h"

namespace accessibility {

MessageBoxAccessible::MessageBoxAccessible(shell::MessageBox* box)
    : QAccessibleWidget(box, QAccessible::AlertMessage) {}

QString MessageBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        // The constructor takes only a shell::MessageBox, so the cast holds.
        return shell::SpokenBeginning(static_cast<shell::MessageBox*>(widget())->Message());
    }
    return QAccessibleWidget::text(t);
}

} // namespace accessibility
