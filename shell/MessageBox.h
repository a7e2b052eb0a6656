#pragma once
// The modal message box: the application's (empty) title as caption, no
// icon, the text sized to itself and one OK button that is both the default
// and the cancel button.

#include <QDialog>

namespace shell {

class MessageBox : public QDialog {
    Q_OBJECT
public:
    explicit MessageBox(const QString& text, QWidget* parent = nullptr);
};

} // namespace shell
