#include "controls/Accessibility.h"

#include <QAccessible>

namespace controls {

namespace {
Accessibility* installed = nullptr;
} // namespace

bool Accessibility::Active() {
    return installed ? installed->IsActive() : QAccessible::isActive();
}

Accessibility* Accessibility::Install(Accessibility* probe) {
    Accessibility* previous = installed;
    installed = probe;
    return previous;
}

} // namespace controls
