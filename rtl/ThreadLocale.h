#pragma once
// The regional settings for timestamps as Windows gives them for the locale
// of the calling thread (GetThreadLocale), each read with GetLocaleInfoW.
// ReadThreadLocale is built on Windows only; on Linux the settings come
// through the toolkit.

#include <array>
#include <optional>
#include <string>

namespace rtl {

// Each setting is empty when its read fails.
struct ThreadLocaleSettings {
    std::optional<std::u16string> ShortDatePicture; // LOCALE_SSHORTDATE, e.g. "M/d/yyyy"
    std::optional<std::u16string> TimeSeparator;    // LOCALE_STIME
    std::optional<std::u16string> AMDesignator;     // LOCALE_S1159
    std::optional<std::u16string> PMDesignator;     // LOCALE_S2359
    std::optional<bool> TwentyFourHour;             // LOCALE_ITIME: 1
    std::optional<bool> HourLeadingZero;            // LOCALE_ITLZERO: 1
    std::optional<bool> DesignatorBefore;           // LOCALE_ITIMEMARKPOSN: 1
    // January first.
    std::array<std::optional<std::u16string>, 12> ShortMonthNames; // LOCALE_SABBREVMONTHNAME1..
    std::array<std::optional<std::u16string>, 12> LongMonthNames;  // LOCALE_SMONTHNAME1..
    // Sunday first (Windows counts from Monday: LOCALE_SDAYNAME7 is Sunday).
    std::array<std::optional<std::u16string>, 7> ShortDayNames; // LOCALE_SABBREVDAYNAME1..
    std::array<std::optional<std::u16string>, 7> LongDayNames;  // LOCALE_SDAYNAME1..
};

ThreadLocaleSettings ReadThreadLocale();

} // namespace rtl
