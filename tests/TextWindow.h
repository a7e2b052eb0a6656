#pragma once
// The window of the accessible-text suites: text controls of one kind at
// given places in a plain window, shown, and gone again with the fixture or
// at close().

#include <QRect>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

template <typename Control> class TextWindow {
public:
    // Builds the window at size with one control at each place, in order,
    // shows it and waits until it is exposed; false if it never is.
    [[nodiscard]] bool show(QSize size, std::initializer_list<QRect> places) {
        close();
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        for (const QRect& place : places) {
            auto* control = new Control(window_.get());
            control->setGeometry(place);
            controls_.push_back(control);
        }
        window_->show();
        return QTest::qWaitForWindowExposed(window_.get());
    }

    void close() {
        controls_.clear();
        window_.reset();
    }

    QWidget* widget() const { return window_.get(); }
    // The control at the index-th place.
    Control* control(std::size_t index = 0) const { return controls_.at(index); }

private:
    std::unique_ptr<QWidget> window_;
    std::vector<Control*> controls_;
};
