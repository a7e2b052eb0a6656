#pragma once
// The timestamp text of a date and time, as the window shows it.

#include <QString>

#include "bridge/QtText.h"
#include "rtl/DateUtils.h"

namespace bridge {

inline QString TimestampText(const rtl::TDateTime& time) {
    return ToQString(rtl::DateTimeToStr(time));
}

} // namespace bridge
