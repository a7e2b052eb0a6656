#pragma once
// The modal message box: the application's (empty) title as caption, no
// icon, the text sized to itself and one OK button that is both the default
// and the cancel button. What an assistive technology is told of it is in
// accessibility/MessageBoxAccessible.

#include <QDialog>

namespace shell {

class MessageBox : public QDialog {
    Q_OBJECT
public:
    explicit MessageBox(const QString& text, QWidget* parent = nullptr);

    const QString& Message() const { return message_; }

private:
    const QString message_;
};

} // namespace shell
