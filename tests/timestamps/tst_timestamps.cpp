// Timestamp text: the pattern language, the time pattern built from the clock
// flags, and whole timestamps under several regional settings.
#include <QLocale>
#include <QTest>

#include "bridge/RegionalSettings.h"
#include "rtl/DateUtils.h"

namespace {

// Expected and actual texts are compared as QString, which QCOMPARE prints readably when they
// differ.
QString q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}
std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

rtl::TDateTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return {year, month, day, hour, minute, second, ms};
}

rtl::TFormatSettings fromLocale(const char* name) {
    return bridge::FormatSettingsFromLocale(QLocale(QString::fromLatin1(name)));
}

// Separators and day-half texts that differ from every locale's, so that a
// token written as a fixed character shows.
rtl::TFormatSettings unusualSettings() {
    // Everything not set here keeps its fallback value, so month and day names stay the English
    // ones the pattern rows expect.
    rtl::TFormatSettings fs = rtl::FallbackFormatSettings();
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    fs.TimeAMString = u"vorm";
    fs.TimePMString = u"nachm";
    return fs;
}

} // namespace

// Both types are columns in the data tables below, which QTest can store only once they are
// declared as meta-types.
Q_DECLARE_METATYPE(rtl::TDateTime)
Q_DECLARE_METATYPE(rtl::TFormatSettings)

class TestTimestamps : public QObject {
    Q_OBJECT
private slots:
    void fallbackRecord();
    void startsWithFallback();
    void longTimeFormat_data();
    void longTimeFormat();
    void patternLanguage_data();
    void patternLanguage();
    void dayNames_data();
    void dayNames();
    void dateTimeToStr_data();
    void dateTimeToStr();
};

// Pins each field of the fallback by itself, since many later rows build their expected text on
// it.
void TestTimestamps::fallbackRecord() {
    const rtl::TFormatSettings fs = rtl::FallbackFormatSettings();
    QCOMPARE(q(fs.ShortDateFormat), QStringLiteral("m/d/yy"));
    QCOMPARE(fs.DateSeparator, u'/');
    QCOMPARE(fs.TimeSeparator, u':');
    QCOMPARE(q(fs.TimeAMString), QStringLiteral("am"));
    QCOMPARE(q(fs.TimePMString), QStringLiteral("pm"));
    // No leading zero, 12-hour clock, designator after the time.
    QCOMPARE(q(fs.LongTimeFormat), QStringLiteral("h:nn:ss ampm"));
}

void TestTimestamps::startsWithFallback() {
    // Nothing here loads the regional settings, so the process-wide record is
    // still the one it started with.
    QCOMPARE(q(rtl::FormatSettings.ShortDateFormat), QStringLiteral("m/d/yy"));
    QCOMPARE(q(rtl::FormatSettings.LongTimeFormat), QStringLiteral("h:nn:ss ampm"));
    // Without a settings argument DateTimeToStr uses the process-wide record. The other tests pass
    // a record of their own and leave this one alone, so the order of the tests does not matter.
    QCOMPARE(q(rtl::DateTimeToStr(at(2026, 3, 4, 21, 5, 7))), QStringLiteral("3/4/26 9:05:07 pm"));
}

// The rows cover all eight combinations of the three flags. One hour below 12 and one above it
// show both the leading zero and the change to the 12-hour clock.
void TestTimestamps::longTimeFormat_data() {
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<bool>("designatorBefore");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("morning"); // 09:05:07
    QTest::addColumn<QString>("evening"); // 21:05:07
    QTest::newRow("24-hour, no zero") << false << false << false << "h:nn:ss"
                                      << "9:05:07"
                                      << "21:05:07";
    // Without a 12-hour clock there is no designator to place, so the pattern must equal that of
    // the row above.
    QTest::newRow("24-hour, no zero, position ignored") << false << false << true << "h:nn:ss"
                                                        << "9:05:07"
                                                        << "21:05:07";
    QTest::newRow("24-hour, zero") << true << false << false << "hh:nn:ss"
                                   << "09:05:07"
                                   << "21:05:07";
    QTest::newRow("24-hour, zero, position ignored") << true << false << true << "hh:nn:ss"
                                                     << "09:05:07"
                                                     << "21:05:07";
    QTest::newRow("12-hour, no zero, after") << false << true << false << "h:nn:ss ampm"
                                             << "9:05:07 am"
                                             << "9:05:07 pm";
    QTest::newRow("12-hour, no zero, before") << false << true << true << "ampm h:nn:ss"
                                              << "am 9:05:07"
                                              << "pm 9:05:07";
    // The zero is added after the hour is reduced: 21 becomes 9, then 09.
    QTest::newRow("12-hour, zero, after") << true << true << false << "hh:nn:ss ampm"
                                          << "09:05:07 am"
                                          << "09:05:07 pm";
    QTest::newRow("12-hour, zero, before") << true << true << true << "ampm hh:nn:ss"
                                           << "am 09:05:07"
                                           << "pm 09:05:07";
}

// Checks the pattern first and then what it writes, so a failure tells whether building or
// formatting went wrong.
void TestTimestamps::longTimeFormat() {
    QFETCH(bool, leadingZero);
    QFETCH(bool, twelveHour);
    QFETCH(bool, designatorBefore);
    QFETCH(QString, pattern);
    QFETCH(QString, morning);
    QFETCH(QString, evening);
    const std::u16string built =
        rtl::BuildLongTimeFormat(leadingZero, twelveHour, designatorBefore);
    QCOMPARE(q(built), pattern);
    // The fallback record supplies the colon and the lower-case am and pm that the rows expect.
    const rtl::TFormatSettings fs = rtl::FallbackFormatSettings();
    QCOMPARE(q(rtl::FormatDateTime(built, at(2026, 3, 4, 9, 5, 7), fs)), morning);
    QCOMPARE(q(rtl::FormatDateTime(built, at(2026, 3, 4, 21, 5, 7), fs)), evening);
}

void TestTimestamps::patternLanguage_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<rtl::TDateTime>("time");
    QTest::addColumn<QString>("text");
    // Day 4, month 3, hour 21, minute 5 and second 7 all differ, so a field written in place of
    // another shows in the text.
    const rtl::TDateTime wed = at(2026, 3, 4, 21, 5, 7, 450);
    QTest::newRow("slash is the date separator") << "d/m/yy" << wed << "4-3-26";
    QTest::newRow("colon is the time separator") << "h:n:s" << wed << "21.5.7";
    // Minutes have the letter n to themselves; mm is the month even in a pattern that also holds a
    // time.
    QTest::newRow("two-digit fields") << "dd mm hh nn ss" << wed << "04 03 21 05 07";
    QTest::newRow("other punctuation as it is") << "d. m. yyyy," << wed << "4. 3. 2026,";
    QTest::newRow("letters in any case") << "DD/Mm/YYYY Hh:Nn:sS" << wed << "04-03-2026 21.05.07";
    QTest::newRow("short month name") << "mmm" << wed << "Mar";
    QTest::newRow("long month name") << "mmmm" << wed << "March";
    QTest::newRow("short day name") << "ddd" << wed << "Wed";
    QTest::newRow("long day name") << "dddd" << wed << "Wednesday";
    // A run of one letter is cut into the longest token first: dddd gives Wednesday, and the d
    // left over gives 4.
    QTest::newRow("five d: long day name then day") << "ddddd" << wed << "Wednesday4";
    QTest::newRow("five m: long month name then month") << "mmmmm" << wed << "March3";
    // No hour token is longer than two letters, so hh gives 07 and the remaining h gives 7.
    QTest::newRow("three h: two-digit hour then hour") << "hhh" << at(2026, 3, 4, 7, 0, 0) << "077";
    QTest::newRow("lone y: two digits") << "y" << wed << "26";
    QTest::newRow("three y: four digits") << "yyy" << wed << "2026";
    // 2100 leaves 0 after division by 100, which must still fill two digits.
    QTest::newRow("two-digit year of a new century") << "yy" << at(2100, 1, 1, 0, 0, 0) << "00";
    QTest::newRow("two-digit year below ten") << "yy" << at(2005, 1, 1, 0, 0, 0) << "05";
    QTest::newRow("four-digit year padded") << "yyyy" << at(5, 1, 1, 0, 0, 0) << "0005";
    // The designator stands after the hour here, yet it changes how the hour is written: 21
    // becomes 9. The whole pattern has to be known before the first hour is written.
    QTest::newRow("designator makes the hour 12-hour") << "h ampm" << wed << "9 nachm";
    QTest::newRow("designator before the hour") << "ampm hh" << wed << "nachm 09";
    QTest::newRow("designator in capitals") << "h AMPM" << wed << "9 nachm";
    // Hour 0 leaves 0 on the 12-hour clock and is written as 12, still in the morning half.
    QTest::newRow("hour 0 on the 12-hour clock")
        << "h ampm" << at(2026, 3, 4, 0, 30, 0) << "12 vorm";
    QTest::newRow("hour 11 is before noon") << "h ampm" << at(2026, 3, 4, 11, 59, 59) << "11 vorm";
    // Hour 12 stays 12 but already takes the afternoon text, so the halves divide at 12:00:00
    // exactly.
    QTest::newRow("hour 12 is after noon") << "h ampm" << at(2026, 3, 4, 12, 0, 0) << "12 nachm";
    // The search for a designator must skip quoted text; otherwise the hour here would turn into
    // 9.
    QTest::newRow("quoted designator is text, hour stays 24") << "h 'ampm'" << wed << "21 ampm";
    QTest::newRow("double-quoted letters are text") << "\"day\" d" << wed << "day 4";
    QTest::newRow("single-quoted letters are text") << "'mm' mm" << wed << "mm 03";
    // Quoted, the slash and colon stay as they are; unquoted, these settings would turn them into
    // a dash and a full stop.
    QTest::newRow("quoted separators are text") << "d'/'m\":\"n" << wed << "4/3:5";
    // Inside one kind of quote the other kind is an ordinary character, and the d between the two
    // quoted parts is still the day.
    QTest::newRow("double quote inside single quotes") << "'\"'d'\"'" << wed << "\"4\"";
    QTest::newRow("apostrophe inside double quotes") << "\"'\"yy" << wed << "'26";
    // After the open quote neither m nor the slash is a token, so both are copied and only the
    // first d is replaced.
    QTest::newRow("unclosed quote runs to the end") << "d \"m/y" << wed << "4 m/y";
    // A quote with nothing after it opens an empty text and is not written itself.
    QTest::newRow("quote as last character") << "d'" << wed << "4";
    // The moment has 450 milliseconds, yet z is copied like any other character without a meaning.
    QTest::newRow("milliseconds are not a token") << "s z" << wed << "7 z";
    QTest::newRow("empty pattern") << "" << wed << "";
    // The characters between the tokens are copied, and they also end a run, so m and d each stand
    // alone.
    QTest::newRow("non-ASCII text as it is")
        << QString::fromUtf16(u"yyyy年m月d日") << wed << QString::fromUtf16(u"2026年3月4日");
}

// Every row runs under the unusual settings, so expected texts have a dash for each unquoted slash
// and a full stop for each unquoted colon.
void TestTimestamps::patternLanguage() {
    QFETCH(QString, pattern);
    QFETCH(rtl::TDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(q(rtl::FormatDateTime(u16(pattern), time, unusualSettings())), text);
}

// The dates lie around month ends, leap days and century years, where a weekday calculation most
// easily slips by a day.
void TestTimestamps::dayNames_data() {
    QTest::addColumn<rtl::TDateTime>("time");
    QTest::addColumn<QString>("name");
    QTest::newRow("first Sunday of March 2026") << at(2026, 3, 1, 0, 0, 0) << "Sunday";
    QTest::newRow("Saturday before it, end of February") << at(2026, 2, 28, 0, 0, 0) << "Saturday";
    QTest::newRow("leap day 2024") << at(2024, 2, 29, 0, 0, 0) << "Thursday";
    // 2000 divides by 400 and so has a 29 February; without it this day would come out as Tuesday.
    QTest::newRow("1 March of the leap century year 2000")
        << at(2000, 3, 1, 0, 0, 0) << "Wednesday";
    // 1900 divides by 100 but not by 400, so it has no 29 February; with one this day would come
    // out as Friday.
    QTest::newRow("1 March of the common century year 1900")
        << at(1900, 3, 1, 0, 0, 0) << "Thursday";
    // A default-constructed value must be a real date, since its weekday is worked out like any
    // other.
    QTest::newRow("default date 1899-12-30") << rtl::TDateTime{} << "Saturday";
    QTest::newRow("new year 2027") << at(2027, 1, 1, 0, 0, 0) << "Friday";
}

void TestTimestamps::dayNames() {
    QFETCH(rtl::TDateTime, time);
    QFETCH(QString, name);
    QCOMPARE(q(rtl::FormatDateTime(u"dddd", time, rtl::FallbackFormatSettings())), name);
}

void TestTimestamps::dateTimeToStr_data() {
    QTest::addColumn<rtl::TFormatSettings>("settings");
    QTest::addColumn<rtl::TDateTime>("time");
    QTest::addColumn<QString>("text");

    struct Moment {
        const char* name;
        rtl::TDateTime time;
    };
    // At midnight the text is the date alone. The .999 moments show that milliseconds are dropped,
    // not rounded: 00:00:00.999 still counts as midnight, and 11:59:59.999 does not become noon.
    const Moment moments[] = {
        {"midnight", at(2026, 3, 4, 0, 0, 0)},
        {"00:00:00.999", at(2026, 3, 4, 0, 0, 0, 999)},
        {"00:00:01", at(2026, 3, 4, 0, 0, 1)},
        {"00:30:00", at(2026, 3, 4, 0, 30, 0)},
        {"09:05:07", at(2026, 3, 4, 9, 5, 7)},
        {"11:59:59.999", at(2026, 3, 4, 11, 59, 59, 999)},
        {"noon", at(2026, 3, 4, 12, 0, 0)},
        {"12:34:56", at(2026, 3, 4, 12, 34, 56)},
        {"13:05:09", at(2026, 3, 4, 13, 5, 9)},
        {"23:59:59.999", at(2026, 3, 4, 23, 59, 59, 999)},
        {"two-digit day and month", at(2026, 12, 25, 10, 20, 30)},
        {"2005-01-02 midnight", at(2005, 1, 2, 0, 0, 0)},
    };
    // Counted without reading the array, so that clang takes it as a
    // constant inside the local struct too.
    constexpr std::size_t Moments = sizeof moments / sizeof moments[0];
    // The texts stand in the order of the moments and are matched to them by index alone. A new
    // moment needs a text at the same place in each entry; a list left short ends in null pointers
    // without a compile error.
    struct Expected {
        const char* name;
        rtl::TFormatSettings settings;
        const char16_t* texts[Moments];
    };
    // Apart from the fallback, the settings come from Qt's own locale data by name, not from the
    // machine's settings. The expected texts therefore follow that data and may need changing when
    // Qt updates it.
    const Expected expected[] = {
        // The record used when the user's settings give nothing.
        {"fallback",
         rtl::FallbackFormatSettings(),
         {u"3/4/26", u"3/4/26", u"3/4/26 12:00:01 am", u"3/4/26 12:30:00 am", u"3/4/26 9:05:07 am",
          u"3/4/26 11:59:59 am", u"3/4/26 12:00:00 pm", u"3/4/26 12:34:56 pm", u"3/4/26 1:05:09 pm",
          u"3/4/26 11:59:59 pm", u"12/25/26 10:20:30 am", u"1/2/05"}},
        {"en_US",
         fromLocale("en_US"),
         {u"3/4/26", u"3/4/26", u"3/4/26 12:00:01 AM", u"3/4/26 12:30:00 AM", u"3/4/26 9:05:07 AM",
          u"3/4/26 11:59:59 AM", u"3/4/26 12:00:00 PM", u"3/4/26 12:34:56 PM", u"3/4/26 1:05:09 PM",
          u"3/4/26 11:59:59 PM", u"12/25/26 10:20:30 AM", u"1/2/05"}},
        {"en_GB",
         fromLocale("en_GB"),
         {u"04/03/2026", u"04/03/2026", u"04/03/2026 00:00:01", u"04/03/2026 00:30:00",
          u"04/03/2026 09:05:07", u"04/03/2026 11:59:59", u"04/03/2026 12:00:00",
          u"04/03/2026 12:34:56", u"04/03/2026 13:05:09", u"04/03/2026 23:59:59",
          u"25/12/2026 10:20:30", u"02/01/2005"}},
        {"de_DE",
         fromLocale("de_DE"),
         {u"04.03.26", u"04.03.26", u"04.03.26 00:00:01", u"04.03.26 00:30:00",
          u"04.03.26 09:05:07", u"04.03.26 11:59:59", u"04.03.26 12:00:00", u"04.03.26 12:34:56",
          u"04.03.26 13:05:09", u"04.03.26 23:59:59", u"25.12.26 10:20:30", u"02.01.05"}},
        {"zh_TW",
         fromLocale("zh_TW"),
         {u"2026/3/4", u"2026/3/4", u"2026/3/4 上午 12:00:01", u"2026/3/4 上午 12:30:00",
          u"2026/3/4 上午 9:05:07", u"2026/3/4 上午 11:59:59", u"2026/3/4 下午 12:00:00",
          u"2026/3/4 下午 12:34:56", u"2026/3/4 下午 1:05:09", u"2026/3/4 下午 11:59:59",
          u"2026/12/25 上午 10:20:30", u"2005/1/2"}},
        // The C locale's own patterns, month name included (not what the
        // program shows under C, which is the fallback).
        {"C",
         fromLocale("C"),
         {u"4 Mar 2026", u"4 Mar 2026", u"4 Mar 2026 00:00:01", u"4 Mar 2026 00:30:00",
          u"4 Mar 2026 09:05:07", u"4 Mar 2026 11:59:59", u"4 Mar 2026 12:00:00",
          u"4 Mar 2026 12:34:56", u"4 Mar 2026 13:05:09", u"4 Mar 2026 23:59:59",
          u"25 Dec 2026 10:20:30", u"2 Jan 2005"}},
    };
    // Pairs each of the 6 settings with each of the 12 moments, giving 72 rows. Both names go into
    // the row's name, so a failure tells which pair it was.
    for (const Expected& e : expected) {
        for (std::size_t i = 0; i < std::size(moments); ++i) {
            QTest::addRow("%s %s", e.name, moments[i].name)
                << e.settings << moments[i].time << QString::fromUtf16(e.texts[i]);
        }
    }
}

// The settings are passed in, so no row depends on the process-wide record or changes it.
void TestTimestamps::dateTimeToStr() {
    QFETCH(rtl::TFormatSettings, settings);
    QFETCH(rtl::TDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(q(rtl::DateTimeToStr(time, settings)), text);
}

// Runs without an application object, as formatting and locale lookup need neither an event loop
// nor a window.
QTEST_APPLESS_MAIN(TestTimestamps)
#include "tst_timestamps.moc"
