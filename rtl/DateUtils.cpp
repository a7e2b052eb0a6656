/*
 * Turns a timestamp into text by walking a pattern from left to right, each step appending to the
 * result and moving on by the characters it used. Quoted text is tried first, then the ampm
 * designator, and only then single characters and letter runs, so the letters inside the first two
 * are not read as tokens. A pass beforehand settles whether hours are on the 12-hour clock; it
 * steps over quotes in the same way, and the two passes must keep agreeing on what is quoted.
 */
#include "rtl/DateUtils.h"

#include "rtl/SysUtils.h"

#include <algorithm>

namespace rtl {

namespace {

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool isQuote(char16_t c) {
    return c == u'"' || c == u'\'';
}

// Where the quoted text opened at i ends: its closing quote, or the end of
// the pattern for an unclosed one.
std::size_t quotedEnd(std::u16string_view format, std::size_t i) {
    // For an unclosed quote find gives npos, which min turns into the pattern's length. Callers go
    // on at the result plus one, which is then past the end and stops their loops.
    return std::min(format.find(format[i], i + 1), format.size());
}

bool isAmPmAt(std::u16string_view format, std::size_t i) {
    static constexpr std::u16string_view token = u"ampm";
    // Callers keep i below the pattern's length, so the subtraction cannot wrap.
    if (format.size() - i < token.size()) {
        return false;
    }
    for (std::size_t k = 0; k < token.size(); ++k) {
        if (lowerAscii(format[i + k]) != token[k]) {
            return false;
        }
    }
    return true;
}

// The hour tokens depend on a designator that may come after them, so the
// whole pattern is looked at first.
bool usesTwelveHourClock(std::u16string_view format) {
    std::size_t i = 0;
    while (i < format.size()) {
        if (isQuote(format[i])) {
            i = quotedEnd(format, i) + 1;
        } else if (isAmPmAt(format, i)) {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

std::size_t runLength(std::u16string_view format, std::size_t i) {
    const char16_t letter = lowerAscii(format[i]);
    std::size_t n = 1;
    while (i + n < format.size() && lowerAscii(format[i + n]) == letter) {
        ++n;
    }
    return n;
}

// ASCII digits whatever the region, padded with zeros to minDigits.
void appendNumber(std::u16string& out, int value, std::size_t minDigits) {
    const std::string text = IntToStr(static_cast<std::int32_t>(value));
    // The sign does not count as a digit: -5 with minDigits 2 becomes "-05".
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    if (sign != 0) {
        out += u'-';
    }
    for (std::size_t n = text.size() - sign; n < minDigits; ++n) {
        out += u'0';
    }
    out.append(text.begin() + static_cast<std::ptrdiff_t>(sign), text.end());
}

// 0 for Sunday. Counts days from 1 March of year 0 so that the leap day
// falls at the end of each counted year.
int dayOfWeek(int year, int month, int day) {
    // January and February belong to the year before, as its last two months. For 1 January 2000,
    // y is 1999, era 4, yearOfEra 399, dayOfYear 306, dayOfEra 146037 and days 730425; adding 3
    // leaves 6 modulo 7, a Saturday.
    const long long y = month <= 2 ? year - 1LL : year;
    // Rounds down for negative years as well, which keeps yearOfEra within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153LL * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra; // 0 is 1 March of year 0, a Wednesday
    // The remainder is negative for days far enough before the starting point; adding 7 and
    // reducing again brings it into 0..6.
    return static_cast<int>(((days + 3) % 7 + 7) % 7);
}

// A name from the table, or the number itself when it is out of range.
template <std::size_t N>
void appendName(std::u16string& out, const std::array<std::u16string, N>& names, int index,
                int shownIfMissing) {
    if (index >= 0 && static_cast<std::size_t>(index) < N) {
        out += names[static_cast<std::size_t>(index)];
    } else {
        appendNumber(out, shownIfMissing, 1);
    }
}

int twelveHourClock(int hour) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

} // namespace

TFormatSettings FallbackFormatSettings() {
    TFormatSettings fs;
    fs.ShortDateFormat = u"m/d/yy";
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    fs.TimeAMString = u"am";
    fs.TimePMString = u"pm";
    fs.LongTimeFormat = BuildLongTimeFormat(false, true, false);
    fs.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                          u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    fs.LongMonthNames = {u"January",   u"February", u"March",    u"April",
                         u"May",       u"June",     u"July",     u"August",
                         u"September", u"October",  u"November", u"December"};
    fs.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    fs.LongDayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                       u"Thursday", u"Friday", u"Saturday"};
    return fs;
}

// Filled by dynamic initialisation, so initialisers of globals in other source files cannot count
// on it being ready.
TFormatSettings FormatSettings = FallbackFormatSettings();

std::u16string BuildLongTimeFormat(bool leadingZero, bool twelveHour, bool designatorBefore) {
    std::u16string time = leadingZero ? u"hh" : u"h";
    // These colons are tokens too: FormatDateTime replaces them with TimeSeparator.
    time += u":nn:ss";
    if (!twelveHour) {
        return time;
    }
    return designatorBefore ? u"ampm " + time : time + u" ampm";
}

std::u16string FormatDateTime(std::u16string_view format, const TDateTime& t,
                              const TFormatSettings& fs) {
    const bool twelveHour = usesTwelveHourClock(format);
    std::u16string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        if (isQuote(c)) {
            const std::size_t end = quotedEnd(format, i);
            // A quote that is the pattern's last character yields empty text, since substr accepts
            // a start equal to the length.
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (isAmPmAt(format, i)) {
            out += t.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        const std::size_t run = runLength(format, i);
        // Each case caps what it takes from the run, and the rest is read as a new token: "hhh" at
        // 9 o'clock gives "09" and then "9".
        std::size_t used = 1;
        switch (lowerAscii(c)) {
        case u'd':
            used = std::min<std::size_t>(run, 4);
            if (used <= 2) {
                appendNumber(out, t.Day, used);
            } else {
                const int weekday = dayOfWeek(t.Year, t.Month, t.Day);
                appendName(out, used == 3 ? fs.ShortDayNames : fs.LongDayNames, weekday, t.Day);
            }
            break;
        // Always the month, even right after an hour; minutes are written with n.
        case u'm':
            used = std::min<std::size_t>(run, 4);
            if (used <= 2) {
                appendNumber(out, t.Month, used);
            } else {
                // The index counts from 0 but the fallback number is the month itself, so month 13
                // shows as 13.
                appendName(out, used == 3 ? fs.ShortMonthNames : fs.LongMonthNames, t.Month - 1,
                           t.Month);
            }
            break;
        case u'y':
            used = std::min<std::size_t>(run, 4);
            if (used >= 3) {
                appendNumber(out, t.Year, 4);
            } else {
                // Adding 100 before the second remainder keeps a negative year's digits positive:
                // -5 gives 95.
                appendNumber(out, (t.Year % 100 + 100) % 100, 2);
            }
            break;
        case u'h':
            used = std::min<std::size_t>(run, 2);
            appendNumber(out, twelveHour ? twelveHourClock(t.Hour) : t.Hour, used);
            break;
        case u'n':
            used = std::min<std::size_t>(run, 2);
            appendNumber(out, t.Minute, used);
            break;
        case u's':
            used = std::min<std::size_t>(run, 2);
            appendNumber(out, t.Second, used);
            break;
        case u'/':
            out += fs.DateSeparator;
            break;
        case u':':
            out += fs.TimeSeparator;
            break;
        default:
            // Appends c itself and not its lowered form, so literal letters keep their case.
            out += c;
            break;
        }
        i += used;
    }
    return out;
}

std::u16string DateTimeToStr(const TDateTime& t, const TFormatSettings& fs) {
    std::u16string text = FormatDateTime(fs.ShortDateFormat, t, fs);
    // Each pattern is formatted on its own, so an ampm in one leaves the hours of the other alone.
    if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
        text += u' ';
        text += FormatDateTime(fs.LongTimeFormat, t, fs);
    }
    return text;
}

} // namespace rtl
