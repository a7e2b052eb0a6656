#pragma once
// The window's standard controls: the stock Qt widgets with the few changes
// the window needs (auto-sized labels, a push button that also answers Enter
// and clicks on the second press of a double-click).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// A caption. With autoSize on, it re-fits to its text on one line whenever
// the text changes, keeping its top-left corner. Clicks pass through to the
// window and it never takes the focus.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
public:
    explicit TLabel(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    // Sets the text and, when auto-sized, fits the label to it. It hides the
    // toolkit's own setter, which would leave the size as it was; only the
    // window description goes through that one, so its sizes hold at start.
    void setText(const QString& text);

private:
    void fit();
    bool autoSize_ = false;
};

// A one-line edit box; any text can be typed. While it holds more than
// StillCaretLength UTF-16 units its caret does not blink: QLineEdit
// (QWidgetLineControl) measures the whole text at every repaint (about 0.3 s at a pasted
// megabyte), and a blinking caret repaints twice a second, which would keep
// the window busy for as long as the box has the focus.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int StillCaretLength = 32767;

    explicit TEdit(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
};

// A plain push button. Enter or Space while focused clicks it (Space on
// release, as QAbstractButton does); it is never a default button. A double-click
// is two clicks: the second press clicks at once and its release does not.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool swallowRelease_ = false;
};
