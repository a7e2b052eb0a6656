#pragma once
// Timestamps as text, written the way the user's regional settings ask.
//
// Patterns (ShortDateFormat, LongTimeFormat, FormatDateTime) use these tokens;
// letters are matched without regard to case:
//   d      day of the month, no leading zero      dd    day in two digits
//   ddd    short day name                          dddd  long day name
//   m      month number, no leading zero          mm    month in two digits
//   mmm    short month name                        mmmm  long month name
//   yy     year in two digits                      yyyy  year in four digits
//   h      hour, no leading zero                   hh    hour in two digits
//   n      minute, no leading zero                 nn    minute in two digits
//   s      second, no leading zero                 ss    second in two digits
//   ampm   TimeAMString before noon, TimePMString from noon on; its presence
//          anywhere in the pattern puts h and hh on the 12-hour clock
//          (12, 1, ..., 11)
//   /      DateSeparator                           :     TimeSeparator
//   "..."  or '...': the text inside, as it is (an unclosed quote runs to
//          the end of the pattern)
// Runs of a token letter longer than the longest token are read as several
// tokens from the left: "ddddd" is dddd then d. A run of three y counts as
// yyyy, a lone y as yy. Any other character stands for itself.

#include <array>
#include <string>
#include <string_view>

#include "rtl/Clocks.h"

namespace rtl {

struct TFormatSettings {
    std::u16string ShortDateFormat;
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    std::u16string TimeAMString;
    std::u16string TimePMString;
    // Always made by BuildLongTimeFormat, never taken from a regional pattern.
    std::u16string LongTimeFormat;
    std::array<std::u16string, 12> ShortMonthNames; // January first
    std::array<std::u16string, 12> LongMonthNames;
    std::array<std::u16string, 7> ShortDayNames; // Sunday first
    std::array<std::u16string, 7> LongDayNames;
};

// The record used when the user's settings give nothing: "m/d/yy", '/', ':',
// "am", "pm", the time as BuildLongTimeFormat(false, true, false), and English
// month and day names.
TFormatSettings FallbackFormatSettings();

// Filled once at start-up and only read afterwards; starts as the fallback.
extern TFormatSettings FormatSettings;

// The time pattern: hour ("hh" when leadingZero, else "h"), ':', "nn", ':',
// "ss"; on a 12-hour clock "ampm" follows after one blank, or comes first with
// one blank behind it when designatorBefore. A 24-hour clock has no "ampm" and
// ignores designatorBefore.
std::u16string BuildLongTimeFormat(bool leadingZero, bool twelveHour, bool designatorBefore);

// t written with format (see the token list above).
std::u16string FormatDateTime(std::u16string_view format, const TDateTime& t,
                              const TFormatSettings& fs = FormatSettings);

// The date with ShortDateFormat, then, unless the time of day is 00:00:00,
// one blank and the time with LongTimeFormat. Milliseconds are never shown
// and do not count as time of day.
std::u16string DateTimeToStr(const TDateTime& t, const TFormatSettings& fs = FormatSettings);

} // namespace rtl
