// The user's settings for timestamps on Windows: those of the thread's
// locale, as GetLocaleInfoW gives them.
#include "bridge/RegionalSettings.h"

#include "rtl/ThreadLocale.h"

namespace bridge {

void LoadFormatSettings() {
    rtl::FormatSettings = FormatSettingsFromThreadLocale(rtl::ReadThreadLocale());
}

} // namespace bridge
