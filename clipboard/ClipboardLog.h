#pragma once
// What the clipboard does not say otherwise: a transfer to another program
// that failed or was cut short, a reader gone, the Wayland serving thread
// ended and why, a connection to the compositor that failed, a copy kept in
// memory because its file failed. Off by default;
// QT_LOGGING_RULES="pwbatch.clipboard.debug=true" turns it on.

#include <QLoggingCategory>

namespace clipboard {

Q_DECLARE_LOGGING_CATEGORY(lcClipboard)

} // namespace clipboard
