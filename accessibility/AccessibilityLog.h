#pragma once
// What the accessible interfaces say of the requests they bend rather than
// answer as asked: an offset outside the text clamped, an answer cut to its
// bound, a rectangle left empty past the run a request may measure. Off by
// default; QT_LOGGING_RULES="pwbatch.accessibility.debug=true" turns it on.

#include <QLoggingCategory>

namespace accessibility {

Q_DECLARE_LOGGING_CATEGORY(lcAccessibility)

} // namespace accessibility
