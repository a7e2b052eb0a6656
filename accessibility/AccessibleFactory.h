#pragma once
// The one door through which assistive technologies reach the program's own
// accessible interfaces: the memo, the edit boxes, the list box, the status
// messages and their owners, and the message box. Everything else gets
// Qt's own (QAccessibleWidget and its kin).

namespace accessibility {

// Puts the program's interfaces in front of Qt's (QAccessible::installFactory).
// The composition root calls it once, after the application object is made
// and before any window is shown; Qt forgets it when the application object
// goes.
void InstallAccessibleFactory();

} // namespace accessibility
