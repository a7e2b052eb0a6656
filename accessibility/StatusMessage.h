#pragma once
// A status message for assistive technologies: a short text that a screen
// reader presents as soon as it is announced, without the keyboard focus
// moving. Where Qt has QAccessibleAnnouncementEvent it is announced with one;
// before, it is presented the way a desktop notification is. It is no widget
// and paints nothing; in the accessibility tree it is a notification, a child
// of the widget that owns it after that widget's own children, named by the
// last text announced.

#include <QAccessibleWidget>
#include <QObject>
#include <QString>

namespace accessibility {

class StatusMessage : public QObject {
    Q_OBJECT
public:
    // Makes owner a status-message owner (see AccessibleStatusOwner).
    explicit StatusMessage(QWidget* owner);

    // Whether widget has been given a status message.
    static bool IsOwner(const QWidget* widget);

    // Makes text the message and announces it to an assistive technology,
    // when one listens.
    void Announce(const QString& text);
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// The interface of a status message: a notification.
QAccessibleInterface* NewStatusMessageAccessible(StatusMessage* message);

// The accessible interface of a widget that owns status messages: the role
// QAccessibleWidget gives its kind of widget, its child widgets, then its status
// messages. A widget gets it when it has been given a status message by the
// time its interface is first asked for, so an owner makes one first.
class AccessibleStatusOwner : public QAccessibleWidget {
public:
    explicit AccessibleStatusOwner(QWidget* owner);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<StatusMessage*> messages() const;
};

} // namespace accessibility
