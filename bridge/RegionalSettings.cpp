#include "bridge/RegionalSettings.h"

#include "bridge/QtText.h"

#include <QList>

#include <algorithm>
#include <cstddef>

namespace bridge {

namespace {

// One piece of a Qt date or time pattern: a field (a run of one ASCII letter
// outside quotes) or a single literal character.
struct Piece {
    bool Field = false;
    char16_t Letter = 0; // the field's letter or the literal character
    qsizetype Count = 0; // the field's length
    bool Quoted = false; // a literal that came from quoted text
};

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Qt's quoting: 'text' is literal text, and '' is an apostrophe both inside
// and outside quoted text; an unclosed quote runs to the end.
QList<Piece> splitPattern(const QString& pattern) {
    QList<Piece> pieces;
    const qsizetype size = pattern.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = pattern.at(i).unicode();
        if (c == u'\'') {
            if (i + 1 < size && pattern.at(i + 1) == u'\'') {
                pieces.append({false, u'\'', 0, true});
                i += 2;
                continue;
            }
            ++i;
            while (i < size) {
                if (pattern.at(i) == u'\'') {
                    if (i + 1 < size && pattern.at(i + 1) == u'\'') {
                        pieces.append({false, u'\'', 0, true});
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                pieces.append({false, pattern.at(i).unicode(), 0, true});
                ++i;
            }
            continue;
        }
        if (isAsciiLetter(c)) {
            qsizetype n = 1;
            while (i + n < size && pattern.at(i + n) == c) {
                ++n;
            }
            pieces.append({true, c, n, false});
            i += n;
            continue;
        }
        pieces.append({false, c, 0, false});
        ++i;
    }
    return pieces;
}

bool isDayHalfMarker(char16_t letter) {
    return letter == u'a' || letter == u'A' || letter == u'b' || letter == u'B';
}

// Builds literal text for our pattern language, quoting only what would
// otherwise be read as a token.
class LiteralWriter {
public:
    explicit LiteralWriter(std::u16string& out) : out_(out) {}

    void literal(char16_t c) {
        if (c == u'"') {
            flush();
            out_ += u"'\"'";
        } else if (isAsciiLetter(c) || c == u'\'' || c == u'/' || c == u':') {
            quoted_ += c;
        } else {
            flush();
            out_ += c;
        }
    }
    void token(std::u16string_view text) {
        flush();
        out_ += text;
    }
    // Closes any quoted text still open; call once at the end.
    void flush() {
        if (!quoted_.empty()) {
            out_ += u'"';
            out_ += quoted_;
            out_ += u'"';
            quoted_.clear();
        }
    }

private:
    std::u16string& out_;
    std::u16string quoted_;
};

} // namespace

TimePatternFlags ReadTimePattern(const QString& qtPattern) {
    const QList<Piece> pieces = splitPattern(qtPattern);
    qsizetype hour = -1;
    qsizetype marker = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!p.Field) {
            continue;
        }
        if (hour < 0 && (p.Letter == u'h' || p.Letter == u'H')) {
            hour = i;
        } else if (marker < 0 && isDayHalfMarker(p.Letter)) {
            marker = i;
        }
    }
    TimePatternFlags flags;
    // In Qt's patterns 'h' counts 1 to 12 only beside a day-half marker;
    // alone it is the 24-hour clock, as 'H' is.
    flags.TwelveHour = marker >= 0;
    if (hour < 0) {
        return flags;
    }
    flags.LeadingZero = pieces[hour].Count >= 2;
    flags.DesignatorBefore = marker >= 0 && marker < hour;
    // The first plain character between hour and minute that is not part of
    // a word: a gap of blanks or words (such as "H 'h' mm", or Thai words
    // whose vowel signs are combining marks) says nothing about the separator.
    for (qsizetype i = hour + 1; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.Field) {
            if (p.Letter == u'm') {
                break;
            }
            continue;
        }
        const QChar c(p.Letter);
        if (!p.Quoted && !c.isLetter() && !c.isMark() && !c.isSpace()) {
            flags.TimeSeparator = p.Letter;
            break;
        }
    }
    return flags;
}

DatePattern ConvertDatePattern(const QString& qtPattern) {
    const QList<Piece> pieces = splitPattern(qtPattern);
    DatePattern result;
    for (const Piece& p : pieces) {
        if (!p.Field && !p.Quoted && !QChar(p.Letter).isLetter()) {
            result.Separator = p.Letter;
            break;
        }
    }
    LiteralWriter out(result.Format);
    for (const Piece& p : pieces) {
        if (!p.Field) {
            if (!p.Quoted && p.Letter == result.Separator) {
                out.token(u"/");
            } else {
                out.literal(p.Letter);
            }
            continue;
        }
        qsizetype left = p.Count;
        switch (p.Letter) {
        case u'd':
        case u'M':
            // Both run up to four letters: number, two digits, short name, long name.
            while (left > 0) {
                const qsizetype n = std::min<qsizetype>(left, 4);
                out.token(
                    std::u16string(static_cast<std::size_t>(n), p.Letter == u'd' ? u'd' : u'm'));
                left -= n;
            }
            break;
        case u'y':
            // Qt knows yyyy and yy only; a y left over is plain text to it.
            for (; left >= 4; left -= 4) {
                out.token(u"yyyy");
            }
            if (left >= 2) {
                out.token(u"yy");
                left -= 2;
            }
            if (left == 1) {
                out.literal(u'y');
            }
            break;
        default:
            // Not a date field: keep the letters as text.
            for (; left > 0; --left) {
                out.literal(p.Letter);
            }
            break;
        }
    }
    out.flush();
    return result;
}

rtl::TFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    rtl::TFormatSettings fs;
    const DatePattern date = ConvertDatePattern(locale.dateFormat(QLocale::ShortFormat));
    const TimePatternFlags time = ReadTimePattern(locale.timeFormat(QLocale::LongFormat));
    fs.ShortDateFormat = date.Format;
    fs.DateSeparator = date.Separator;
    fs.TimeSeparator = time.TimeSeparator;
    fs.TimeAMString = ToU16(locale.amText());
    fs.TimePMString = ToU16(locale.pmText());
    fs.LongTimeFormat =
        rtl::BuildLongTimeFormat(time.LeadingZero, time.TwelveHour, time.DesignatorBefore);
    for (int month = 1; month <= 12; ++month) {
        const auto i = static_cast<std::size_t>(month - 1);
        fs.ShortMonthNames[i] = ToU16(locale.monthName(month, QLocale::ShortFormat));
        fs.LongMonthNames[i] = ToU16(locale.monthName(month, QLocale::LongFormat));
    }
    // Qt counts days from Monday (1) to Sunday (7); the table starts on Sunday.
    for (std::size_t i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : static_cast<int>(i);
        fs.ShortDayNames[i] = ToU16(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.LongDayNames[i] = ToU16(locale.dayName(qtDay, QLocale::LongFormat));
    }
    return fs;
}

rtl::TFormatSettings FormatSettingsFromThreadLocale(const rtl::ThreadLocaleSettings& locale) {
    rtl::TFormatSettings fs = rtl::FallbackFormatSettings();
    // A Windows short date picture writes its fields with the letters of
    // Qt's date patterns (d, M, y) and quotes text the same way.
    if (locale.ShortDatePicture) {
        const DatePattern date = ConvertDatePattern(ToQString(*locale.ShortDatePicture));
        fs.ShortDateFormat = date.Format;
        fs.DateSeparator = date.Separator;
    }
    if (locale.TimeSeparator && !locale.TimeSeparator->empty()) {
        fs.TimeSeparator = locale.TimeSeparator->front();
    }
    if (locale.AMDesignator) {
        fs.TimeAMString = *locale.AMDesignator;
    }
    if (locale.PMDesignator) {
        fs.TimePMString = *locale.PMDesignator;
    }
    fs.LongTimeFormat = rtl::BuildLongTimeFormat(locale.HourLeadingZero.value_or(false),
                                                 !locale.TwentyFourHour.value_or(false),
                                                 locale.DesignatorBefore.value_or(false));
    const auto take = [](auto& names, const auto& given) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (given[i]) {
                names[i] = *given[i];
            }
        }
    };
    take(fs.ShortMonthNames, locale.ShortMonthNames);
    take(fs.LongMonthNames, locale.LongMonthNames);
    take(fs.ShortDayNames, locale.ShortDayNames);
    take(fs.LongDayNames, locale.LongDayNames);
    return fs;
}

} // namespace bridge
