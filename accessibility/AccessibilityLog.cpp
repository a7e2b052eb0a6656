#include "accessibility/AccessibilityLog.h"

namespace accessibility {

// Warnings and above by default; the debug lines only when asked for.
Q_LOGGING_CATEGORY(lcAccessibility, "pwbatch.accessibility", QtInfoMsg)

} // namespace accessibility
