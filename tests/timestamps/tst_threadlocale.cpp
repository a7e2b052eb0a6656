// The timestamp text from the settings a Windows thread locale gives
// (GetLocaleInfoW's values, as Windows documents them for each locale), and
// the fallback of each setting that cannot be read.
#include <QTest>

#include <functional>

#include "bridge/RegionalSettings.h"
#include "rtl/DateUtils.h"
#include "rtl/ThreadLocale.h"

namespace {

using Settings = rtl::ThreadLocaleSettings;
using Change = std::function<void(Settings&)>;

// 18 December 2026 (a Friday), 13:05:09.
const rtl::TDateTime Afternoon{2026, 12, 18, 13, 5, 9, 0};
// 3 March 2026 (a Tuesday), 09:05:09.
const rtl::TDateTime Morning{2026, 3, 3, 9, 5, 9, 0};

// LOCALE_ITIME, LOCALE_ITLZERO and LOCALE_ITIMEMARKPOSN with the rest of a
// locale's time settings.
void time(Settings& s, bool twentyFour, bool leadingZero, bool before, const char16_t* am,
          const char16_t* pm) {
    // Sets all six time fields together, so a row that calls this takes no time setting from the
    // fallbacks.
    s.TimeSeparator = u":";
    s.TwentyFourHour = twentyFour;
    s.HourLeadingZero = leadingZero;
    s.DesignatorBefore = before;
    s.AMDesignator = am;
    s.PMDesignator = pm;
}

} // namespace

// QTest keeps the cells of a data table as meta-types, so the function type must be declared
// before it can be a column.
Q_DECLARE_METATYPE(Change)

class TestThreadLocale : public QObject {
    Q_OBJECT
private slots:
    void timestamps_data();
    void timestamps();
};

// Each row holds a function that fills in a fresh Settings. What the function leaves alone counts
// as not read, so the expected text shows the fallback for it.
void TestThreadLocale::timestamps_data() {
    QTest::addColumn<Change>("locale");
    QTest::addColumn<QString>("afternoon");
    QTest::addColumn<QString>("morning");
    QTest::newRow("nothing read: every fallback")
        << Change([](Settings&) {}) << "12/18/26 1:05:09 pm"
        << "3/3/26 9:05:09 am";
    QTest::newRow("en-US") << Change([](Settings& s) {
        s.ShortDatePicture = u"M/d/yyyy";
        time(s, false, false, false, u"AM", u"PM");
    }) << "12/18/2026 1:05:09 PM"
                           << "3/3/2026 9:05:09 AM";
    // The designators are read but empty, and the 24-hour clock leaves no space after the seconds.
    // The leading-zero flag shows only in the morning, where 9 becomes 09.
    QTest::newRow("de-DE") << Change([](Settings& s) {
        s.ShortDatePicture = u"dd.MM.yyyy";
        time(s, true, true, false, u"", u"");
    }) << "18.12.2026 13:05:09"
                           << "03.03.2026 09:05:09";
    QTest::newRow("zh-TW: the designator before the time")
        << Change([](Settings& s) {
               s.ShortDatePicture = u"yyyy/M/d";
               time(s, false, false, true, u"上午", u"下午");
           })
        << QString::fromUtf16(u"2026/12/18 下午 1:05:09")
        << QString::fromUtf16(u"2026/3/3 上午 9:05:09");
    // Day names start at Sunday and month names at January: Friday is entry 5, "Fr", and December
    // entry 11, "Dez". The quoted week must come out as text, though its letters sit between date
    // fields. No time setting is given, so the time keeps its fallback form.
    QTest::newRow("a date picture with a quoted word and a day name")
        << Change([](Settings& s) {
               s.ShortDatePicture = u"ddd' week 'd-MMM-yy";
               s.ShortDayNames = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
               s.ShortMonthNames = {u"Jan", u"Feb", u"Mär", u"Apr", u"Mai", u"Jun",
                                    u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
           })
        << "Fr week 18-Dez-26 1:05:09 pm"
        << QString::fromUtf16(u"Di week 3-Mär-26 "
                              u"9:05:09 am");
    QTest::newRow("only the 24-hour flag read")
        << Change([](Settings& s) { s.TwentyFourHour = true; }) << "12/18/26 13:05:09"
        << "3/3/26 9:05:09";
    // The leading zero does not bring the 24-hour clock with it: 13 still becomes 1, then 01, and
    // keeps its pm.
    QTest::newRow("only the leading-zero flag read")
        << Change([](Settings& s) { s.HourLeadingZero = true; }) << "12/18/26 01:05:09 pm"
        << "3/3/26 09:05:09 am";
    // The separator replaces the colons of the time only; the slashes of the date stay.
    QTest::newRow("a time separator of its own") << Change([](Settings& s) {
        s.TimeSeparator = u".";
        s.TwentyFourHour = true;
    }) << "12/18/26 13.05.09"
                                                 << "3/3/26 9.05.09";
}

// The row's function runs on default settings, the bridge turns the result into a format record,
// and both moments are written with that one record.
void TestThreadLocale::timestamps() {
    QFETCH(Change, locale);
    QFETCH(QString, afternoon);
    QFETCH(QString, morning);
    Settings read;
    locale(read);
    const rtl::TFormatSettings fs = bridge::FormatSettingsFromThreadLocale(read);
    QCOMPARE(QString::fromStdU16String(rtl::DateTimeToStr(Afternoon, fs)), afternoon);
    QCOMPARE(QString::fromStdU16String(rtl::DateTimeToStr(Morning, fs)), morning);
}

QTEST_APPLESS_MAIN(TestThreadLocale)
#include "tst_threadlocale.moc"
