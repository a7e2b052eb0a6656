#include "controls/StatusMessage.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QWidget>

#include "controls/Accessibility.h"

namespace controls {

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

QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    if (auto* message = qobject_cast<StatusMessage*>(object)) {
        return new AccessibleStatusMessage(message);
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->findChild<StatusMessage*>(QString(), Qt::FindDirectChildrenOnly)) {
        return new AccessibleStatusOwner(widget);
    }
    return nullptr;
}

} // namespace

StatusMessage::StatusMessage(QWidget* owner) : QObject(owner) {
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void StatusMessage::Announce(const QString& text) {
    text_ = text;
    if (!Accessibility::Active()) {
        return;
    }
#if PWBATCH_TOOLKIT_ANNOUNCES
    // The toolkit's own way for a status message; polite, so that it waits
    // for what the screen reader is saying.
    QAccessibleAnnouncementEvent announcement(this, text);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    Accessibility::Notify(announcement);
#else
    // Before the toolkit had announcements: a notification that appears is
    // what a screen reader presents wherever the focus is.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    Accessibility::Notify(shown);
#endif
}

AccessibleStatusOwner::AccessibleStatusOwner(QWidget* owner, QAccessible::Role role)
    : QAccessibleWidget(owner, role) {}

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

} // namespace controls
