#pragma once
// A status message for assistive technologies: a short text that a screen
// reader presents as soon as it is announced, without the keyboard focus
// moving. Where the toolkit has announcements it is announced with one;
// before, it is presented the way a desktop notification is. It is no widget
// and paints nothing; in the accessibility tree it is a notification, a child
// of the widget that owns it after that widget's own children, named by the
// last text announced.

#include <QAccessibleWidget>
#include <QObject>
#include <QString>

namespace controls {

class StatusMessage : public QObject {
    Q_OBJECT
public:
    explicit StatusMessage(QWidget* owner);

    // Makes text the message and announces it to an assistive technology,
    // when one listens.
    void Announce(const QString& text);
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// The accessible interface of a widget that owns status messages: its
// child widgets, then its status messages. A widget gets it when it already
// owns a status message the first time its interface is asked for, so an
// owner makes its status messages first.
class AccessibleStatusOwner : public QAccessibleWidget {
public:
    explicit AccessibleStatusOwner(QWidget* owner, QAccessible::Role role = QAccessible::Client);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<StatusMessage*> messages() const;
};

} // namespace controls
