#pragma once
// Whether an assistive technology listens to the program, and the way the
// controls tell it of a change: controls skip the notifications no one
// would hear.

class QAccessibleEvent;

namespace controls {

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // What the installed probe says; the toolkit's own answer by default.
    static bool Active();
    // Hands event to the assistive technology: through the installed probe,
    // or by default to the toolkit.
    static void Notify(QAccessibleEvent& event);

protected:
    virtual bool IsActive() const = 0;
    virtual void Deliver(QAccessibleEvent& event);
    // For a stand-in, such as a test's: installs probe (not owned) and
    // returns the one it replaces; nullptr goes back to the toolkit's answer.
    static Accessibility* Install(Accessibility* probe);
};

} // namespace controls
