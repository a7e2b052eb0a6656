#include "controls/StdCtrls.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimerEvent>

#include <limits>

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    setWordWrap(!on && wordWrap());
}

void TLabel::setText(const QString& text) {
    QLabel::setText(text);
    fit();
}

void TLabel::fit() {
    if (!autoSize_) {
        return;
    }
    // One line: the text's own extent (fallback fonts included), nothing more.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    const QMargins m = contentsMargins();
    resize(text.width() + 2 * margin() + m.left() + m.right(),
           text.height() + 2 * margin() + m.top() + m.bottom());
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    // Any text can be typed or pasted, whatever its length; QLineEdit's
    // default maxLength would cut it silently at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    // The caret blinks on a timer of the box's line control, an object of
    // its own among the box's children.
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0) {
            child->installEventFilter(this);
        }
    }
}

bool TEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Timer || text().size() <= StillCaretLength) {
        return QLineEdit::eventFilter(watched, event);
    }
    // The blink timer is the one that runs at half the flash time; the
    // control's other timers (a triple click's, a password's echo) go on.
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const int blink = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    const auto* dispatcher = QAbstractEventDispatcher::instance(watched->thread());
    if (dispatcher != nullptr) {
        for (const auto& timer : dispatcher->registeredTimers(watched)) {
            if (timer.timerId == id && timer.interval == blink) {
                return true; // the caret stays as the last change left it: shown
            }
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter carries the keypad modifier; it presses the button too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QPushButton::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    swallowRelease_ = true;
    click();
}

void TButton::mouseReleaseEvent(QMouseEvent* event) {
    if (swallowRelease_ && event->button() == Qt::LeftButton) {
        swallowRelease_ = false;
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}
