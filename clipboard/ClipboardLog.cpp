#include "clipboard/ClipboardLog.h"

namespace clipboard {

// Warnings and above by default; the debug lines only when asked for.
Q_LOGGING_CATEGORY(lcClipboard, "pwbatch.clipboard", QtInfoMsg)

} // namespace clipboard
