#include "accessibility/StatusMessage.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>

#include "controls/Accessibility.h"

namespace accessibility {

namespace {

// A notification: the one role a screen reader presents on its own when it
// appears, wherever the focus is.
class AccessibleStatusMessage : public QAccessibleObject {
public:
    explicit AccessibleStatusMessage(StatusMessage* message) : QAccessibleObject(message) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<StatusMessage*>(object())->Text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    // It covers no part of the screen.
    QRect rect() const override { return {}; }
};

// Set on a widget by its first status message; never taken away, so that a
// widget's interface, once made, stays right for its life.
constexpr char OwnerProperty[] = "pwbatchStatusOwner";

// The role QAccessibleWidget gives the owner's kind of widget.
QAccessible::Role ownRole(const QWidget* owner) {
    if (qobject_cast<const QDialog*>(owner)) {
        return QAccessible::Dialog;
    }
    if (qobject_cast<const QMainWindow*>(owner)) {
        return QAccessible::Window;
    }
    return QAccessible::Client;
}

} // namespace

QAccessibleInterface* NewStatusMessageAccessible(StatusMessage* message) {
    return new AccessibleStatusMessage(message);
}

StatusMessage::StatusMessage(QWidget* owner) : QObject(owner) {
    Q_ASSERT(owner);
    owner->setProperty(OwnerProperty, true);
}

bool StatusMessage::IsOwner(const QWidget* widget) {
    return widget->property(OwnerProperty).toBool();
}

void StatusMessage::Announce(const QString& text) {
    text_ = text;
    if (!controls::Accessibility::Active()) {
        return;
    }
#if PWBATCH_TOOLKIT_ANNOUNCES
    // The toolkit's own way for a status message; polite, so that it waits
    // for what the screen reader is saying.
    QAccessibleAnnouncementEvent announcement(this, text);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    controls::Accessibility::Notify(announcement);
#else
    // Before QAccessibleAnnouncementEvent (Qt 6.8): a notification that appears is
    // what a screen reader presents wherever the focus is.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    controls::Accessibility::Notify(shown);
#endif
}

AccessibleStatusOwner::AccessibleStatusOwner(QWidget* owner)
    : QAccessibleWidget(owner, ownRole(owner)) {}

QList<StatusMessage*> AccessibleStatusOwner::messages() const {
    return widget()->findChildren<StatusMessage*>(Qt::FindDirectChildrenOnly);
}

int AccessibleStatusOwner::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(messages().size());
}

QAccessibleInterface* AccessibleStatusOwner::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) {
        return QAccessibleWidget::child(index);
    }
    const QList<StatusMessage*> list = messages();
    if (index - widgets >= list.size()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(list.at(index - widgets));
}

int AccessibleStatusOwner::indexOfChild(const QAccessibleInterface* child) const {
    if (child) {
        const qsizetype at = messages().indexOf(qobject_cast<StatusMessage*>(child->object()));
        if (at >= 0) {
            return QAccessibleWidget::childCount() + static_cast<int>(at);
        }
    }
    return QAccessibleWidget::indexOfChild(child);
}

} // namespace accessibility
