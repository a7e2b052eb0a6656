#pragma once
// Shared by the window tests: a test main that creates the application
// object, a watcher that answers message boxes, and a queued click.

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "accessibility/AccessibleFactory.h"
#include "shell/Application.h"
#include "shell/MessageText.h"

// Answers every message box the application opens, as soon as it is shown,
// and keeps its text.
class MessageWatcher : public QObject {
public:
    QStringList texts;
    QStringList titles;
    // Called while a box is open, before it is answered.
    std::function<void()> onBox;

    MessageWatcher() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && box && box->isModal()) {
            QPointer<QDialog> guard(box);
            QTimer::singleShot(0, this, [this, guard] {
                if (!guard) {
                    return;
                }
                auto* text = guard->findChild<shell::MessageText*>();
                texts << (text ? text->Message() : QStringLiteral("<no text>"));
                titles << guard->windowTitle();
                if (onBox) {
                    onBox();
                }
                guard->accept();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

// A click (or the second press of a double-click) with its release, waiting
// in the queue as the window system would leave it during a wait.
inline void postClick(QWidget* target, QEvent::Type press = QEvent::MouseButtonPress) {
    const QPointF local = target->rect().center();
    const QPointF global = target->mapToGlobal(local);
    QCoreApplication::postEvent(target, new QMouseEvent(press, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target,
                                new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

#define PW_APP_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        TApplication app(argc, argv);                                                              \
        app.Initialize();                                                                          \
        accessibility::InstallAccessibleFactory();                                                 \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
