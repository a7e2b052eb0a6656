#pragma once
// Whether an assistive technology listens to the program, and the way the
// controls tell it of a change: controls skip the notifications no one
// would hear.

#include <QtGlobal>

class QAccessibleEvent;

// Whether Qt has QAccessibleAnnouncementEvent: a text a
// screen reader speaks as given, without the focus moving (Qt 6.8 on). The
// one place that knows which toolkits have it.
#define PWBATCH_TOOLKIT_ANNOUNCES (QT_VERSION >= QT_VERSION_CHECK(6, 8, 0))

namespace controls {

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // What the installed probe says; QAccessible::isActive() by default.
    static bool Active();
    // Hands event to the assistive technology: through the installed probe,
    // or by default to QAccessible::updateAccessibility.
    static void Notify(QAccessibleEvent& event);

protected:
    virtual bool IsActive() const = 0;
    virtual void Deliver(QAccessibleEvent& event);
    // For a stand-in, such as a test's: installs probe (not owned) and
    // returns the one it replaces; nullptr goes back to QAccessible's answer.
    static Accessibility* Install(Accessibility* probe);
};

} // namespace controls
