// The user's settings for timestamps on Linux: the locale variables that
// govern dates and times, read through Qt's system locale.
#include "bridge/RegionalSettings.h"

namespace bridge {

namespace {

// The first locale variable in force for dates and times, as the C library
// orders them; an empty value counts as not set.
QString timeLocaleVariable() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

} // namespace

void LoadFormatSettings() {
    // The system locale's name follows LC_NUMERIC and LANG, not LC_TIME, so
    // it cannot tell whether the date and time settings are C; the variable
    // itself can. C, POSIX, C.UTF-8 and names Qt does not know all come out
    // as the C locale.
    const QString name = timeLocaleVariable();
    if (name.isEmpty() || QLocale(name).language() == QLocale::C) {
        rtl::FormatSettings = rtl::FallbackFormatSettings();
    } else {
        rtl::FormatSettings = FormatSettingsFromLocale(QLocale::system());
    }
}

} // namespace bridge
