// The regional settings: reading Qt's patterns, the settings a locale gives,
// and which locale variables the program obeys at start-up.
#include <QCoreApplication>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>

#include "bridge/RegionalSettings.h"
#include "rtl/DateUtils.h"

namespace {

// The argument that turns this executable into its own child process: environmentDecides passes it
// and main looks for it.
const char* const printMode = "--print-format-settings";

QString q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// The settings a locale is expected to give, written out by hand.
struct Expected {
    QString shortDateFormat;
    // The slash in shortDateFormat is a placeholder that prints as this separator: de_DE has
    // dd/mm/yy and ".", which gives 04.03.26.
    QString dateSeparator;
    QString timeSeparator;
    QString longTimeFormat;
    QString am;
    QString pm;
    QString stamp; // 2026-03-04 21:05:07
};

// Looks up a locale name, or "fallback" for the settings used when the environment names no usable
// locale. The fallback differs from en_US only in its lower-case am and pm, which is what tells
// the two apart in the child's output. An unknown key gives an Expected with all fields empty.
Expected expectedFor(const QString& key) {
    static const QMap<QString, Expected> table = {
        {"fallback", {"m/d/yy", "/", ":", "h:nn:ss ampm", "am", "pm", "3/4/26 9:05:07 pm"}},
        {"en_US", {"m/d/yy", "/", ":", "h:nn:ss ampm", "AM", "PM", "3/4/26 9:05:07 PM"}},
        {"en_GB", {"dd/mm/yyyy", "/", ":", "hh:nn:ss", "am", "pm", "04/03/2026 21:05:07"}},
        {"de_DE", {"dd/mm/yy", ".", ":", "hh:nn:ss", "AM", "PM", "04.03.26 21:05:07"}},
        {"zh_TW",
         {"yyyy/m/d", "/", ":", "ampm h:nn:ss", QString::fromUtf16(u"上午"),
          QString::fromUtf16(u"下午"), QString::fromUtf16(u"2026/3/4 下午 9:05:07")}},
        {"C", {"d/mmm/yyyy", " ", ":", "hh:nn:ss", "AM", "PM", "4 Mar 2026 21:05:07"}},
        // Its time pattern has words between the fields and no separator.
        {"th_TH",
         {"d/m/yy", "/", ":", "h:nn:ss", QString::fromUtf16(u"ก่อนเที่ยง"),
          QString::fromUtf16(u"หลังเที่ยง"), "4/3/26 21:05:07"}},
    };
    return table.value(key);
}

// Chosen values show a lot at once: single digits reveal padding, day 4 and month 3 reveal their
// order, and hour 21 reveals whether the clock has 12 or 24 hours.
const rtl::TDateTime evening{2026, 3, 4, 21, 5, 7, 0};

// Sub-mode of this executable: load the settings exactly as the program does
// at start-up, before any application object exists, and print them.
int printFormatSettings() {
    bridge::LoadFormatSettings();
    const rtl::TFormatSettings& fs = rtl::FormatSettings;
    QString out;
    // One NAME=value pair per line; environmentDecides splits the output by the same rule, so
    // names and layout must change in both places.
    out += "ShortDateFormat=" + q(fs.ShortDateFormat) + '\n';
    out += "DateSeparator=" + QString(QChar(fs.DateSeparator)) + '\n';
    out += "TimeSeparator=" + QString(QChar(fs.TimeSeparator)) + '\n';
    out += "LongTimeFormat=" + q(fs.LongTimeFormat) + '\n';
    out += "TimeAMString=" + q(fs.TimeAMString) + '\n';
    out += "TimePMString=" + q(fs.TimePMString) + '\n';
    // Formatted without passing settings, so this shows what the loaded global ones produce.
    out += "Stamp=" + q(rtl::DateTimeToStr(evening)) + '\n';
    // UTF-8 whatever the locale under test says.
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    return 0;
}

} // namespace

// Tests in three layers: the pattern readers on literal patterns, the settings built from a given
// QLocale, and the choice made from environment variables, which needs child processes. Each slot
// runs once per row of the _data slot that shares its name.
class TestRegional : public QObject {
    Q_OBJECT
private slots:
    void timePattern_data();
    void timePattern();
    void datePattern_data();
    void datePattern();
    void localeSettings_data();
    void localeSettings();
    void localeClockFlags_data();
    void localeClockFlags();
    void localeNames_data();
    void localeNames();
    void environmentDecides_data();
    void environmentDecides();
};

void TestRegional::timePattern_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<bool>("twelveHour");
    // True when the AM/PM marker stands before the hour.
    QTest::addColumn<bool>("designatorBefore");
    // The character expected between hour and minute, with ":" wherever the pattern offers none.
    QTest::addColumn<QString>("separator");
    QTest::newRow("hour, AP after") << "h:mm:ss AP t" << false << true << false << ":";
    QTest::newRow("HH, no marker") << "HH:mm:ss t" << true << false << false << ":";
    // B, like a and AP, counts as an AM/PM marker, and it needs no blank before the hour.
    QTest::newRow("B before h") << "Bh:mm:ss [t]" << false << true << true << ":";
    QTest::newRow("a and a blank before h") << "a h:mm:ss" << false << true << true << ":";
    QTest::newRow("A before h") << "A h:mm" << false << true << true << ":";
    QTest::newRow("hh with ap after") << "hh:mm:ss ap" << true << true << false << ":";
    QTest::newRow("ap before hh, dots") << "ap hh.mm.ss" << true << true << true << ".";
    QTest::newRow("H with dots") << "H.mm.ss" << false << false << false << ".";
    // In Qt's patterns a lowercase h means a 12-hour clock only if a marker is present somewhere.
    QTest::newRow("lowercase h alone is 24-hour") << "h:mm:ss" << false << false << false << ":";
    QTest::newRow("h with a marker after the seconds is 12-hour")
        << "h.mm.ss a" << false << true << false << ".";
    // Thai vowel signs are combining marks, not letters, so a search for the first character that
    // is no letter would wrongly stop at one of them.
    QTest::newRow("Thai words with vowel signs are not the separator")
        << QString::fromUtf16(u"H นาฬิกา mm นาที ss วินาที t") << false << false << false << ":";
    QTest::newRow("a mark alone between hour and minute is not the separator")
        << QString::fromUtf16(u"HHิmm") << true << false << false << ":";
    // The word, its marks and the blank are passed over, and the hyphen directly before the
    // minutes is found.
    QTest::newRow("separator after a word with marks")
        << QString::fromUtf16(u"H นิ -mm") << false << false << false << "-";
    // The marker decides even against the capital letters: HH still gives the leading zero, but
    // the clock is expected to be 12-hour.
    QTest::newRow("HH with a marker is 12-hour") << "HH:mm a" << true << true << false << ":";
    QTest::newRow("quoted h before the hour is text")
        << "'h' HH:mm" << true << false << false << ":";
    QTest::newRow("quoted a before the hour is text")
        << "'a' HH:mm" << true << false << false << ":";
    // Two apostrophes are one literal apostrophe, so the a after them is still a live marker,
    // unlike the quoted one in the row above.
    QTest::newRow("apostrophe pair does not open a quote")
        << "''a HH:mm" << true << true << true << ":";
    QTest::newRow("quoted word between hour and minute")
        << "HH 'h' mm 'min' ss 's'" << true << false << false << ":";
    // Only the stretch between hour and minute counts. Its dot is quoted and the hyphen comes
    // after the minutes, so the default ":" remains.
    QTest::newRow("quoted dot is not the separator")
        << "HH'.'mm-ss" << true << false << false << ":";
    QTest::newRow("separator after a blank") << "HH .mm" << true << false << false << ".";
    // With no hour to look at, all flags stay false and the separator is the default.
    QTest::newRow("no hour") << "mm:ss" << false << false << false << ":";
}

void TestRegional::timePattern() {
    QFETCH(QString, pattern);
    QFETCH(bool, leadingZero);
    QFETCH(bool, twelveHour);
    QFETCH(bool, designatorBefore);
    QFETCH(QString, separator);
    const bridge::TimePatternFlags flags = bridge::ReadTimePattern(pattern);
    QCOMPARE(flags.LeadingZero, leadingZero);
    QCOMPARE(flags.TwelveHour, twelveHour);
    QCOMPARE(flags.DesignatorBefore, designatorBefore);
    QCOMPARE(QString(QChar(flags.TimeSeparator)), separator);
}

void TestRegional::datePattern_data() {
    QTest::addColumn<QString>("pattern");
    // The converted pattern, in which a bare slash stands for the separator in the next column,
    // and literal text is in double quotes.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("month first, slashes") << "M/d/yy"
                                          << "m/d/yy"
                                          << "/";
    QTest::newRow("dots") << "dd.MM.yy"
                          << "dd/mm/yy"
                          << ".";
    QTest::newRow("four-digit year") << "dd/MM/yyyy"
                                     << "dd/mm/yyyy"
                                     << "/";
    QTest::newRow("year first") << "yyyy/M/d"
                                << "yyyy/m/d"
                                << "/";
    // The hyphen moves into the separator column and slashes take its place in the format.
    QTest::newRow("hyphens") << "yyyy-MM-dd"
                             << "yyyy/mm/dd"
                             << "-";
    QTest::newRow("short month name, blanks") << "d MMM yyyy"
                                              << "d/mmm/yyyy"
                                              << " ";
    QTest::newRow("long month and day names") << "dddd d MMMM"
                                              << "dddd/d/mmmm"
                                              << " ";
    // Only the dots turn into slashes; the blanks after them stay as they are.
    QTest::newRow("separator then blank") << "yy. M. d."
                                          << "yy/ m/ d/"
                                          << ".";
    // The first separator wins. The later slash is quoted, since a bare one would print as a dot.
    QTest::newRow("a second kind of separator stays") << "dd.MM/yyyy"
                                                      << "dd/mm\"/\"yyyy"
                                                      << ".";
    QTest::newRow("colon stays a colon") << "d.M:yy"
                                         << "d/m\":\"yy"
                                         << ".";
    // The quoted slash comes first but is text, so the dot is still the separator.
    QTest::newRow("quoted slash is text, not the separator") << "dd'/'MM.yy"
                                                             << "dd\"/\"mm/yy"
                                                             << ".";
    QTest::newRow("quoted word") << "d 'de' MMMM"
                                 << "d/\"de\"/mmmm"
                                 << " ";
    // Inside quotes a doubled apostrophe is one apostrophe, so the text is o'c. No separator is
    // left, which gives the default slash.
    QTest::newRow("apostrophe pair inside quotes") << "d'o''c'M"
                                                   << "d\"o'c\"m"
                                                   << "/";
    QTest::newRow("apostrophe pair outside quotes") << "dd''MM"
                                                    << "dd\"'\"mm"
                                                    << "/";
    // Text that itself holds a double quote is wrapped in single quotes instead.
    QTest::newRow("double quote as text") << "d '\"'M"
                                          << "d/'\"'m"
                                          << " ";
    // All after the open quote is text, so M/y is copied unconverted and the blank is the only
    // separator.
    QTest::newRow("unclosed quote runs to the end") << "d 'M/y"
                                                    << "d/\"M/y\""
                                                    << " ";
    QTest::newRow("no separator") << "yyyyMMdd"
                                  << "yyyymmdd"
                                  << "/";
    // The Chinese characters are copied without quotes, and being letters they leave the separator
    // at its default.
    QTest::newRow("letters of other scripts are not separators")
        << QString::fromUtf16(u"yyyy年M月d日") << QString::fromUtf16(u"yyyy年m月d日") << "/";
    QTest::newRow("lone y is text") << "d.M.y"
                                    << "d/m/\"y\""
                                    << ".";
    // The year takes two of the three letters and the third is left over as text: yy, then a
    // quoted y.
    QTest::newRow("three y: two-digit year and a y") << "yyy"
                                                     << "yy\"y\""
                                                     << "/";
    // Quoted because a bare h in the result would be read as an hour.
    QTest::newRow("time letters stay text") << "d/M h"
                                            << "d/m \"h\""
                                            << "/";
}

void TestRegional::datePattern() {
    QFETCH(QString, pattern);
    QFETCH(QString, format);
    QFETCH(QString, separator);
    const bridge::DatePattern converted = bridge::ConvertDatePattern(pattern);
    QCOMPARE(q(converted.Format), format);
    // Compared as a string so that a failure prints the character itself.
    QCOMPARE(QString(QChar(converted.Separator)), separator);
}

void TestRegional::localeSettings_data() {
    QTest::addColumn<QString>("locale");
    // The row's name is also its key in expectedFor, so a locale added here needs an entry there.
    // C is tested as a locale in its own right and gives other settings than the fallback that
    // LANG=C leads to.
    for (const char* name : {"en_US", "en_GB", "de_DE", "zh_TW", "C", "th_TH"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestRegional::localeSettings() {
    QFETCH(QString, locale);
    const Expected e = expectedFor(locale);
    const rtl::TFormatSettings fs = bridge::FormatSettingsFromLocale(QLocale(locale));
    QCOMPARE(q(fs.ShortDateFormat), e.shortDateFormat);
    QCOMPARE(QString(QChar(fs.DateSeparator)), e.dateSeparator);
    QCOMPARE(QString(QChar(fs.TimeSeparator)), e.timeSeparator);
    QCOMPARE(q(fs.LongTimeFormat), e.longTimeFormat);
    QCOMPARE(q(fs.TimeAMString), e.am);
    QCOMPARE(q(fs.TimePMString), e.pm);
    // Checks the fields working together, since each may be right alone and still give a wrong
    // stamp.
    QCOMPARE(q(rtl::DateTimeToStr(evening, fs)), e.stamp);
}

void TestRegional::localeClockFlags_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<bool>("designatorBefore");
    QTest::newRow("en_US") << "en_US" << false << true << false;
    QTest::newRow("en_GB") << "en_GB" << true << false << false;
    QTest::newRow("de_DE") << "de_DE" << true << false << false;
    QTest::newRow("zh_TW") << "zh_TW" << false << true << true;
    QTest::newRow("C") << "C" << true << false << false;
    QTest::newRow("th_TH") << "th_TH" << false << false << false;
    // Appears only here, with no entry in expectedFor, so just its clock flags are checked.
    QTest::newRow("dz_BT") << "dz_BT" << false << true << false;
}

void TestRegional::localeClockFlags() {
    QFETCH(QString, locale);
    QFETCH(bool, leadingZero);
    QFETCH(bool, twelveHour);
    QFETCH(bool, designatorBefore);
    // Feeds the reader the patterns Qt really supplies, so new locale data in Qt may change these
    // results while timePattern still passes.
    const bridge::TimePatternFlags flags =
        bridge::ReadTimePattern(QLocale(locale).timeFormat(QLocale::LongFormat));
    QCOMPARE(flags.LeadingZero, leadingZero);
    QCOMPARE(flags.TwelveHour, twelveHour);
    QCOMPARE(flags.DesignatorBefore, designatorBefore);
}

void TestRegional::localeNames_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("january");
    QTest::addColumn<QString>("december");
    QTest::addColumn<QString>("sunday");
    QTest::addColumn<QString>("monday");
    QTest::addColumn<QString>("saturday");
    QTest::newRow("en_US") << "en_US"
                           << "January"
                           << "December"
                           << "Sunday"
                           << "Monday"
                           << "Saturday";
    QTest::newRow("de_DE") << "de_DE"
                           << "Januar"
                           << "Dezember"
                           << "Sonntag"
                           << "Montag"
                           << "Samstag";
    QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf16(u"1月") << QString::fromUtf16(u"12月")
                           << QString::fromUtf16(u"星期日") << QString::fromUtf16(u"星期一")
                           << QString::fromUtf16(u"星期六");
}

void TestRegional::localeNames() {
    QFETCH(QString, locale);
    QFETCH(QString, january);
    QFETCH(QString, december);
    QFETCH(QString, sunday);
    QFETCH(QString, monday);
    QFETCH(QString, saturday);
    const rtl::TFormatSettings fs = bridge::FormatSettingsFromLocale(QLocale(locale));
    QCOMPARE(q(fs.LongMonthNames[0]), january);
    QCOMPARE(q(fs.LongMonthNames[11]), december);
    // Day names start with Sunday at 0, whereas QLocale numbers Monday 1 to Sunday 7. Checking 0,
    // 1 and 6 catches a list that is shifted or starts with Monday.
    QCOMPARE(q(fs.LongDayNames[0]), sunday);
    QCOMPARE(q(fs.LongDayNames[1]), monday);
    QCOMPARE(q(fs.LongDayNames[6]), saturday);
}

void TestRegional::environmentDecides_data() {
    // NAME=value assignments for the child, which gets no other locale variables. The second
    // column is a key for expectedFor.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing set") << QStringList{} << "fallback";
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << "fallback";
    QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << "fallback";
    QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << "fallback";
    // A well-formed name that no locale answers to is treated like no name at all.
    QTest::newRow("LANG names an unknown locale") << QStringList{"LANG=xx_YY.UTF-8"} << "fallback";
    QTest::newRow("LANG=en_US") << QStringList{"LANG=en_US.UTF-8"} << "en_US";
    QTest::newRow("LANG=en_GB") << QStringList{"LANG=en_GB.UTF-8"} << "en_GB";
    QTest::newRow("LANG=de_DE") << QStringList{"LANG=de_DE.UTF-8"} << "de_DE";
    QTest::newRow("LANG=zh_TW") << QStringList{"LANG=zh_TW.UTF-8"} << "zh_TW";
    QTest::newRow("LC_TIME alone") << QStringList{"LC_TIME=de_DE.UTF-8"} << "de_DE";
    QTest::newRow("LC_ALL alone") << QStringList{"LC_ALL=en_GB.UTF-8"} << "en_GB";
    // The next rows fix the precedence: LC_ALL before LC_TIME before LANG.
    QTest::newRow("LC_TIME beats LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_TIME=en_US.UTF-8"} << "en_US";
    QTest::newRow("LC_ALL beats LC_TIME and LANG")
        << QStringList{"LANG=en_US.UTF-8", "LC_TIME=de_DE.UTF-8", "LC_ALL=zh_TW.UTF-8"} << "zh_TW";
    // C is a real choice and ends the search: it leads to the fallback, not on to the German LANG.
    QTest::newRow("LC_TIME=C beats LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_TIME=C"} << "fallback";
    QTest::newRow("LC_ALL=C beats LC_TIME")
        << QStringList{"LC_TIME=de_DE.UTF-8", "LC_ALL=C"} << "fallback";
    QTest::newRow("LC_TIME counts though LANG=C")
        << QStringList{"LANG=C", "LC_TIME=de_DE.UTF-8"} << "de_DE";
    // An empty value does not end the search, so LANG decides here.
    QTest::newRow("empty LC_ALL counts as unset")
        << QStringList{"LC_ALL=", "LANG=en_GB.UTF-8"} << "en_GB";
    QTest::newRow("other categories do not count")
        << QStringList{"LC_NUMERIC=de_DE.UTF-8", "LC_MESSAGES=de_DE.UTF-8"} << "fallback";
}

void TestRegional::environmentDecides() {
    QFETCH(QStringList, variables);
    QFETCH(QString, expected);

    // Starts from the full environment, so the child keeps what it needs to run, such as library
    // paths. The loop then removes the locale variables, or the results would depend on the
    // machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list, so removing entries inside the loop does not disturb it.
    for (const QString& key : env.keys()) {
        if (key.startsWith("LC_") || key == "LANG" || key == "LANGUAGE") {
            env.remove(key);
        }
    }
    for (const QString& assignment : variables) {
        // Splits at the first equals sign; "LC_ALL=" becomes the name LC_ALL with an empty value.
        const qsizetype eq = assignment.indexOf('=');
        env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    // A fresh process: the system locale is fixed for a process's lifetime.
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(printMode)});
    // Checked before the exit status, which means nothing until the child has ended.
    QVERIFY2(child.waitForFinished(60000), "the child did not finish");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QMap<QString, QString> got;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Skips the empty piece after the last newline. For ShortDateFormat=m/d/yy eq is 15, and
        // the rest of the line is the value.
        if (eq > 0) {
            got.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    const Expected e = expectedFor(expected);
    // A line the child did not print reads as an empty string here, which fails because the table
    // has no empty fields.
    QCOMPARE(got.value("ShortDateFormat"), e.shortDateFormat);
    QCOMPARE(got.value("DateSeparator"), e.dateSeparator);
    QCOMPARE(got.value("TimeSeparator"), e.timeSeparator);
    QCOMPARE(got.value("LongTimeFormat"), e.longTimeFormat);
    QCOMPARE(got.value("TimeAMString"), e.am);
    QCOMPARE(got.value("TimePMString"), e.pm);
    QCOMPARE(got.value("Stamp"), e.stamp);
}

int main(int argc, char** argv) {
    // Must stay ahead of the QCoreApplication below, since the child has to load its settings
    // without an application object. Other arguments go on to Qt Test.
    if (argc == 2 && qstrcmp(argv[1], printMode) == 0) {
        return printFormatSettings();
    }
    // Needed by environmentDecides, which asks it for the path of this executable.
    QCoreApplication application(argc, argv);
    TestRegional test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_regional.moc"
