/*
 * Reads the calling thread's locale into one record of optional settings. Texts are read in two
 * calls, the first for the size and the second for the characters; yes-or-no settings take the
 * same path and are then matched against a digit. A failed read leaves just its own field empty.
 */
#include "rtl/ThreadLocale.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>

namespace rtl {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// One setting of locale as text; empty when GetLocaleInfoW fails or gives
// nothing.
std::optional<std::u16string> text(LCID locale, LCTYPE type) {
    const int size = GetLocaleInfoW(locale, type, nullptr, 0);
    // The size includes the closing NUL, so 1 means an empty text and 0 a failure.
    if (size <= 1) {
        return std::nullopt;
    }
    std::wstring value(static_cast<std::size_t>(size), L'\0');
    if (GetLocaleInfoW(locale, type, value.data(), size) != size) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size - 1)); // the closing NUL
    return std::u16string(value.begin(), value.end());
}

// A setting Windows gives as the digit 0 or 1; empty for anything else.
std::optional<bool> flag(LCID locale, LCTYPE type) {
    const auto value = text(locale, type);
    // An empty optional equals no text, so a failed read falls through to nullopt.
    if (value == u"1") {
        return true;
    }
    if (value == u"0") {
        return false;
    }
    return std::nullopt;
}

} // namespace

ThreadLocaleSettings ReadThreadLocale() {
    const LCID locale = GetThreadLocale();
    ThreadLocaleSettings s;
    s.ShortDatePicture = text(locale, LOCALE_SSHORTDATE);
    s.TimeSeparator = text(locale, LOCALE_STIME);
    s.AMDesignator = text(locale, LOCALE_S1159);
    s.PMDesignator = text(locale, LOCALE_S2359);
    s.TwentyFourHour = flag(locale, LOCALE_ITIME);
    s.HourLeadingZero = flag(locale, LOCALE_ITLZERO);
    s.DesignatorBefore = flag(locale, LOCALE_ITIMEMARKPOSN);
    for (std::size_t i = 0; i < 12; ++i) {
        const auto month = static_cast<LCTYPE>(i);
        s.ShortMonthNames[i] = text(locale, LOCALE_SABBREVMONTHNAME1 + month);
        s.LongMonthNames[i] = text(locale, LOCALE_SMONTHNAME1 + month);
    }
    // LOCALE_SDAYNAME1 is Monday, LOCALE_SDAYNAME7 Sunday.
    for (std::size_t i = 0; i < 7; ++i) {
        // Turns Sunday-first into an offset from Monday: i = 0 gives 6 (Sunday), i = 1 gives 0
        // (Monday), i = 6 gives 5 (Saturday).
        const auto day = static_cast<LCTYPE>(i == 0 ? 6 : i - 1);
        s.ShortDayNames[i] = text(locale, LOCALE_SABBREVDAYNAME1 + day);
        s.LongDayNames[i] = text(locale, LOCALE_SDAYNAME1 + day);
    }
    return s;
}

} // namespace rtl
