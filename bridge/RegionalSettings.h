#pragma once
// The user's regional settings for timestamps, read once at start-up.
//
// On Linux they are the locale variables that govern dates and times: LC_ALL,
// else LC_TIME, else LANG (the first one set and not empty), read through Qt's
// system locale. On Windows they are the settings of the thread's locale
// (rtl::ReadThreadLocale). Only the locale's patterns and texts are taken; the text is
// always written by rtl::DateTimeToStr, never by Qt's own formatter, whose
// time patterns carry a time zone and markers it does not understand.

#include <QLocale>
#include <QString>

#include <string>

#include "rtl/DateUtils.h"
#include "rtl/ThreadLocale.h"

namespace bridge {

// What a Qt time pattern says about the clock.
struct TimePatternFlags {
    bool LeadingZero = false;      // the hour token is "hh" or "HH"
    bool TwelveHour = false;       // a day-half marker anywhere in the pattern
    bool DesignatorBefore = false; // a day-half marker (a, A, AP, ap, B, b) before the hour
    char16_t TimeSeparator = u':'; // between hour and minute; ':' when there is none
};

// Reads a Qt time pattern, honouring its quoting ('text', '' for an apostrophe).
TimePatternFlags ReadTimePattern(const QString& qtPattern);

// A Qt date pattern in the pattern language of rtl/DateUtils.h.
struct DatePattern {
    std::u16string Format;
    // The first character of the pattern, outside quotes, that is not a
    // letter; '/' when there is none. Each occurrence of it outside quotes
    // becomes '/' in Format.
    char16_t Separator = u'/';
};

// d, dd, ddd, dddd, M, MM, MMM, MMMM, yy and yyyy carry over; any other text,
// quoted or not, stays literal text.
DatePattern ConvertDatePattern(const QString& qtPattern);

// The settings locale's short date and long time patterns give: the date
// format, both separators, the time format built from the clock flags, the
// day-half texts and the month and day names. This is what the locale says,
// the C locale included; whether the fallback record applies instead is
// LoadFormatSettings' decision.
rtl::TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

// The settings a Windows thread locale gives: the short date picture gives
// the date format and separator as a Qt pattern would; the three clock flags
// the time format. Each setting that could not be read keeps the fallback
// record's value, and the clock flags their fallbacks: no leading zero, a
// 12-hour clock, the designator after the time.
rtl::TFormatSettings FormatSettingsFromThreadLocale(const rtl::ThreadLocaleSettings& locale);

// Sets rtl::FormatSettings once, before any timestamp is made. On Linux, from
// the system locale, or to the fallback record when no locale variable is set
// or the one in force names the C (POSIX) locale or one Qt does not know
// (LoadFormatSettings_linux.cpp); on Windows, from the thread's locale
// (LoadFormatSettings_windows.cpp).
void LoadFormatSettings();

} // namespace bridge
