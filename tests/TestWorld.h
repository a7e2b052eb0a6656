#pragma once
// Everything a window test fakes, in one object that restores it all.

#include <QAccessible>
#include <QObject>
#include <QString>

#include <vector>

#include "FakeRuntime.h"
#include "controls/Accessibility.h"

// What a control told an assistive technology.
struct AccessibleNotice {
    QObject* object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1; // of a change, or where the caret went
    int selectionStart = -1;
    int selectionEnd = -1;
    QString removed;
    QString inserted;
    // The object's accessible role and name when it was told.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // Of an announcement: its text, and whether it waits for what is being
    // said (polite) rather than interrupting it.
    QString message;
    bool polite = false;
};

// How a status message is told: with the toolkit's announcement where it has
// one, else as a notification that appears.
#if PWBATCH_TOOLKIT_ANNOUNCES
inline constexpr QAccessible::Event StatusNoticeType = QAccessible::Announcement;
#else
inline constexpr QAccessible::Event StatusNoticeType = QAccessible::ObjectShow;
#endif

// The fakes of a window test: those of the run-time layer, and whether a
// screen reader listens, with what it is told. Restores everything when it
// goes.
class TestWorld : public FakeRuntime {
public:
    // Whether the controls are told that an assistive technology listens.
    bool& screenReader = probe_.listening;
    // Everything the controls told it, in order (also while not listening).
    std::vector<AccessibleNotice>& notices = probe_.notices;

private:
    class Probe : public controls::Accessibility {
    public:
        Probe() { previous_ = Install(this); }
        ~Probe() override { Install(previous_); }
        bool listening = false;
        std::vector<AccessibleNotice> notices;

    protected:
        bool IsActive() const override { return listening; }
        void Deliver(QAccessibleEvent& event) override {
            AccessibleNotice notice;
            notice.object = event.object();
            notice.type = event.type();
            if (QAccessibleInterface* iface = event.accessibleInterface()) {
                notice.role = iface->role();
                notice.name = iface->text(QAccessible::Name);
            }
            if (event.type() == QAccessible::TextUpdated) {
                const auto& update = static_cast<QAccessibleTextUpdateEvent&>(event);
                notice.position = update.changePosition();
                notice.removed = update.textRemoved();
                notice.inserted = update.textInserted();
            } else if (event.type() == QAccessible::TextInserted) {
                const auto& insert = static_cast<QAccessibleTextInsertEvent&>(event);
                notice.position = insert.changePosition();
                notice.inserted = insert.textInserted();
            } else if (event.type() == QAccessible::TextRemoved) {
                const auto& remove = static_cast<QAccessibleTextRemoveEvent&>(event);
                notice.position = remove.changePosition();
                notice.removed = remove.textRemoved();
            } else if (event.type() == QAccessible::TextCaretMoved) {
                notice.position = static_cast<QAccessibleTextCursorEvent&>(event).cursorPosition();
            } else if (event.type() == QAccessible::TextSelectionChanged) {
                const auto& selection = static_cast<QAccessibleTextSelectionEvent&>(event);
                notice.position = selection.cursorPosition();
                notice.selectionStart = selection.selectionStart();
                notice.selectionEnd = selection.selectionEnd();
            }
#if PWBATCH_TOOLKIT_ANNOUNCES
            if (event.type() == QAccessible::Announcement) {
                const auto& announcement = static_cast<QAccessibleAnnouncementEvent&>(event);
                notice.message = announcement.message();
                notice.polite =
                    announcement.politeness() == QAccessible::AnnouncementPoliteness::Polite;
            }
#endif
            notices.push_back(notice);
        }

    private:
        Accessibility* previous_ = nullptr;
    };
    Probe probe_;
};
