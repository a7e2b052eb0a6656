#pragma once
// What the message box tells an assistive technology: an alert named by the
// beginning of its text, so that a screen reader speaks the message as the
// box opens.

#include <QAccessibleWidget>

namespace shell {
class MessageBox;
}

namespace accessibility {

class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(shell::MessageBox* box);

    QString text(QAccessible::Text t) const override;
};

} // namespace accessibility
