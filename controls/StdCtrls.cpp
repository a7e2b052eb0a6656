#include "controls/StdCtrls.h"

#include "controls/AccessibleFactory.h"

#include <QKeyEvent>
#include <QMouseEvent>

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
    controls::InstallAccessibleFactory();
    // Any text can be typed or pasted, whatever its length; the toolkit's
    // default would cut it silently at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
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
