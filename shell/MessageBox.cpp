#include "shell/MessageBox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/MessageText.h"

namespace shell {

MessageBox::MessageBox(const QString& text, QWidget* parent) : QDialog(parent), message_(text) {
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setWindowModality(Qt::ApplicationModal);
    // A caption and a close box; nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    auto* message = new MessageText(text, area.width() / 2, area.height() * 3 / 4, this);
    message->setObjectName(QStringLiteral("MessageText"));
    // A screen reader announces the start of a long text, not megabytes of it.
    message->setAccessibleName(SpokenBeginning(text));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setIcon(QIcon()); // a plain button, whatever the style likes to add
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Esc and the close box reject the dialog; every way only closes it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(message);
    layout->addLayout(buttons);
    ok->setFocus();
}

} // namespace shell
