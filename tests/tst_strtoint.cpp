// The count conversion and its failure message.
#include <QTest>

#include "rtl/SysUtils.h"

namespace {
QString message(const QString& text) {
    return QStringLiteral("''") + text + QStringLiteral("'' is not a valid integer value");
}
std::u16string u16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}
} // namespace

class TestStrToInt : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void messageKeepsTextExactly_data();
    void messageKeepsTextExactly();
    void intToStr_data();
    void intToStr();
};

void TestStrToInt::accepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "20" << 20;
    QTest::newRow("initial count") << "500" << 500;
    QTest::newRow("leading blanks") << "   20" << 20;
    QTest::newRow("plus sign") << "+20" << 20;
    QTest::newRow("minus sign") << "-5" << -5;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("leading zero is decimal") << "014" << 14;
    QTest::newRow("many leading zeros") << "0000000000000000000042" << 42;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("lowest") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("dollar prefix") << "$14" << 20;
    QTest::newRow("x prefix") << "x14" << 20;
    QTest::newRow("X prefix") << "X14" << 20;
    QTest::newRow("0x prefix") << "0x14" << 20;
    QTest::newRow("0X prefix") << "0X14" << 20;
    QTest::newRow("hex letters both cases") << "$aBcD" << 0xABCD;
    QTest::newRow("blanks before prefix") << "  0x1f" << 31;
    QTest::newRow("hex eight F is -1") << "$FFFFFFFF" << -1;
    QTest::newRow("hex largest positive") << "$7FFFFFFF" << 2147483647;
    QTest::newRow("hex lowest") << "$80000000" << std::numeric_limits<int>::min();
    QTest::newRow("hex leading zeros do not count") << "$0000000001" << 1;
    QTest::newRow("hex zeros before eight digits") << "0x00FFFFFFFF" << -1;
}

void TestStrToInt::accepted() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(rtl::StrToInt(u16(text)), value);
    QCOMPARE(rtl::TryStrToInt(u16(text)).value_or(-12345), value);
}

void TestStrToInt::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("trailing blank") << "20 ";
    QTest::newRow("tab before digits") << "\t20";
    QTest::newRow("no-break space before digits") << QString(QChar(0x00A0)) + "20";
    QTest::newRow("letters") << "abc";
    QTest::newRow("digits then letter") << "12a";
    QTest::newRow("above largest") << "2147483648";
    QTest::newRow("below lowest") << "-2147483649";
    QTest::newRow("far above largest") << "99999999999999999999999";
    QTest::newRow("full-width digits") << QString::fromUtf16(u"\uFF12\uFF10");
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf16(u"\u0662\u0660");
    QTest::newRow("minus before dollar") << "-$14";
    QTest::newRow("minus before 0x") << "-0x14";
    QTest::newRow("plus before x") << "+x14";
    QTest::newRow("sign after prefix") << "$-14";
    QTest::newRow("two signs") << "--5";
    QTest::newRow("blank after sign") << "- 5";
    QTest::newRow("hex nine significant digits") << "$100000000";
    QTest::newRow("hex non-digit") << "$1G";
    QTest::newRow("hex digit in decimal") << "1F";
    QTest::newRow("bare plus") << "+";
    QTest::newRow("bare minus") << "-";
    QTest::newRow("bare dollar") << "$";
    QTest::newRow("bare 0x") << "0x";
    QTest::newRow("bare X after blanks") << "  X";
    QTest::newRow("decimal point") << "20.0";
    QTest::newRow("digit grouping") << "1,000";
    QTest::newRow("embedded NUL") << QString("2") + QChar(0) + "0";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    QTest::newRow("Chinese text") << QString::fromUtf16(u"\u4E8C\u5341");
}

void TestStrToInt::refused() {
    QFETCH(QString, text);
    QVERIFY(!rtl::TryStrToInt(u16(text)).has_value());
    try {
        rtl::StrToInt(u16(text));
        QFAIL("no failure raised");
    } catch (const rtl::EConvertError& e) {
        QCOMPARE(QString::fromStdU16String(e.Message()), message(text));
        QCOMPARE(e.ClassName(), "EConvertError");
    }
}

void TestStrToInt::messageKeepsTextExactly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty box: four apostrophes") << ""
                                                 << "'''' is not a valid integer value";
    QTest::newRow("trailing blank kept") << "20 "
                                         << "''20 '' is not a valid integer value";
    QTest::newRow("leading blanks kept") << "  x"
                                         << "''  x'' is not a valid integer value";
    QTest::newRow("non-ASCII kept")
        << QString::fromUtf16(u"\uFF12\uFF10")
        << QString::fromUtf16(u"''\uFF12\uFF10'' is not a valid integer value");
}

void TestStrToInt::messageKeepsTextExactly() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    try {
        rtl::StrToInt(u16(text));
        QFAIL("no failure raised");
    } catch (const rtl::Exception& e) {
        QCOMPARE(QString::fromStdU16String(e.Message()), expected);
    }
}

void TestStrToInt::intToStr_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("nine") << 9 << "9";
    QTest::newRow("ten") << 10 << "10";
    QTest::newRow("largest") << 2147483647 << "2147483647";
    QTest::newRow("minus one") << -1 << "-1";
    QTest::newRow("lowest") << std::numeric_limits<int>::min() << "-2147483648";
}

void TestStrToInt::intToStr() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(rtl::IntToStr(value)), text);
}

QTEST_APPLESS_MAIN(TestStrToInt)
#include "tst_strtoint.moc"
