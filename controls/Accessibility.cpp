/*
 * Answers whether anyone listens and passes events on through one process-wide probe pointer, with
 * QAccessible standing in while that pointer is null.
 */
#include "controls/Accessibility.h"

#include <QAccessible>

namespace controls {

namespace {
Accessibility* installed = nullptr;
} // namespace

bool Accessibility::Active() {
    return installed ? installed->IsActive() : QAccessible::isActive();
}

void Accessibility::Notify(QAccessibleEvent& event) {
    if (installed) {
        installed->Deliver(event);
    } else {
        QAccessible::updateAccessibility(&event);
    }
}

// A probe that overrides only IsActive still has its events reach the toolkit.
void Accessibility::Deliver(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
}

Accessibility* Accessibility::Install(Accessibility* probe) {
    Accessibility* previous = installed;
    installed = probe;
    return previous;
}

} // namespace controls
