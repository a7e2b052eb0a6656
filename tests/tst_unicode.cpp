// The conversions between UTF-16 and UTF-8 of the run-time layer: malformed
// input becomes U+FFFD the way the Unicode Standard recommends (one for each
// maximal start of a well-formed sequence), and every character survives.
// The expected values of the tables were produced by Python's codecs (UTF-8
// and UTF-16 decoding with errors='replace').
#include <QTest>

#include <initializer_list>
#include <string>

#include "rtl/Unicode.h"

namespace {

// Bytes written as hexadecimal pairs; blanks between them are skipped.
QByteArray bytes(const char* hex) {
    // A NUL is written as the digits 00, so it does not end the C string: "61 00 62" gives three
    // bytes.
    return QByteArray::fromHex(hex);
}

// UTF-16 code units as they are, unpaired surrogates included.
QString units(std::initializer_list<char16_t> list) {
    // The list carries its own length, so a 0x00 inside it is kept, and fromStdU16String() copies
    // the units without checking that surrogates pair up.
    return QString::fromStdU16String(std::u16string(list));
}

// The length goes along with the pointer, so a NUL inside the bytes does not end the input.
QString decoded(const QByteArray& utf8) {
    return QString::fromStdU16String(rtl::FromUtf8({utf8.constData(), std::size_t(utf8.size())}));
}

QByteArray encoded(const QString& utf16) {
    return QByteArray::fromStdString(rtl::ToUtf8(utf16.toStdU16String()));
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the table for the
// slot without that ending, so the two names of a pair must change together.
class TestUnicode : public QObject {
    Q_OBJECT
private slots:
    void fromUtf8_data();
    void fromUtf8();
    void toUtf8_data();
    void toUtf8();
    void everyCharacterBothWays();
};

// A row must stream its values in the order of the addColumn() calls: the bytes come first here,
// the UTF-16 text first in toUtf8_data(). QFETCH finds a column by its name.
void TestUnicode::fromUtf8_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("utf16");
    // Well formed.
    QTest::newRow("ASCII") << bytes("61 62 63") << units({0x61, 0x62, 0x63});
    QTest::newRow("NUL kept") << bytes("61 00 62") << units({0x61, 0x00, 0x62});
    QTest::newRow("two-byte character") << bytes("c3 a7") << units({0xE7});
    QTest::newRow("three-byte character") << bytes("e2 82 ac") << units({0x20AC});
    // U+1F600 needs a pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits, 0x3D, give 0xD83D
    // and whose lower ten, 0x200, give 0xDE00.
    QTest::newRow("four-byte character") << bytes("f0 9f 98 80") << units({0xD83D, 0xDE00});
    QTest::newRow("largest code point") << bytes("f4 8f bf bf") << units({0xDBFF, 0xDFFF});
    QTest::newRow("last before the surrogates") << bytes("ed 9f bf") << units({0xD7FF});
    QTest::newRow("first after the surrogates") << bytes("ee 80 80") << units({0xE000});
    QTest::newRow("the replacement character itself") << bytes("ef bf bd") << units({0xFFFD});
    // Bytes that never start a character: one U+FFFD each.
    QTest::newRow("lone continuation byte") << bytes("80") << units({0xFFFD});
    QTest::newRow("continuation bytes between letters")
        << bytes("61 80 bf 62") << units({0x61, 0xFFFD, 0xFFFD, 0x62});
    QTest::newRow("lead bytes F8 to FF")
        << bytes("f8 fc fe ff") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("five-byte form")
        << bytes("f8 88 80 80 80") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("six-byte form")
        << bytes("fc 84 80 80 80 80") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    // Overlong forms: their second byte is already out of range.
    QTest::newRow("overlong two-byte NUL") << bytes("c0 80") << units({0xFFFD, 0xFFFD});
    QTest::newRow("overlong two-byte slash") << bytes("c1 af") << units({0xFFFD, 0xFFFD});
    QTest::newRow("overlong three-byte") << bytes("e0 80 af") << units({0xFFFD, 0xFFFD, 0xFFFD});
    // After E0 the second byte must be A0 to BF. The sequence therefore ends at E0 alone, and 9F
    // and BF count as stray continuation bytes: three U+FFFD.
    QTest::newRow("overlong three-byte, largest")
        << bytes("e0 9f bf") << units({0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("overlong four-byte")
        << bytes("f0 80 80 af") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("overlong four-byte, largest")
        << bytes("f0 8f bf bf") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("second byte too low after F0") << bytes("f0 8f") << units({0xFFFD, 0xFFFD});
    // Surrogates written as UTF-8, and values beyond U+10FFFF.
    QTest::newRow("encoded high surrogate") << bytes("ed a0 80") << units({0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("encoded low surrogate") << bytes("ed bf bf") << units({0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("encoded surrogate pair")
        << bytes("ed a0 bd ed b8 80") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    // These bytes would spell U+110000. F4 admits a second byte up to 8F, so F4 stands alone and
    // the three bytes after it are stray.
    QTest::newRow("above U+10FFFF")
        << bytes("f4 90 80 80") << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    QTest::newRow("second byte too high after F4") << bytes("f4 90") << units({0xFFFD, 0xFFFD});
    QTest::newRow("lead byte F5") << bytes("f5 80 80 80")
                                  << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
    // Truncated sequences: one U+FFFD for all the bytes they have.
    QTest::newRow("truncated two-byte at the end") << bytes("61 c3") << units({0x61, 0xFFFD});
    QTest::newRow("truncated three-byte at the end") << bytes("61 e2 82") << units({0x61, 0xFFFD});
    // F0 9F 98 could still have become a character, so the three bytes share one U+FFFD, unlike
    // the overlong F0 8F BF BF, where each byte gets its own.
    QTest::newRow("truncated four-byte at the end")
        << bytes("61 f0 9f 98") << units({0x61, 0xFFFD});
    // The byte that breaks a sequence is not part of it: 41 must be decoded afresh, or the letter
    // would be lost.
    QTest::newRow("lead byte before ASCII") << bytes("c3 41") << units({0xFFFD, 0x41});
    QTest::newRow("truncated three-byte before a letter")
        << bytes("e2 82 61") << units({0xFFFD, 0x61});
    QTest::newRow("truncated four-byte before a letter")
        << bytes("f0 9f 98 61") << units({0xFFFD, 0x61});
    // The second E2 breaks the first sequence and must itself be taken as a lead byte, so that the
    // character after the damage stays whole.
    QTest::newRow("truncated before a whole character")
        << bytes("e2 82 e2 82 ac") << units({0xFFFD, 0x20AC});
    QTest::newRow("valid, invalid, valid")
        << bytes("c3 a7 ff e2 82 ac") << units({0xE7, 0xFFFD, 0x20AC});
}

void TestUnicode::fromUtf8() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, utf16);
    QCOMPARE(decoded(utf8), utf16);
}

void TestUnicode::toUtf8_data() {
    QTest::addColumn<QString>("utf16");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ASCII") << units({0x61, 0x62}) << bytes("61 62");
    QTest::newRow("NUL kept") << units({0x61, 0x00, 0x62}) << bytes("61 00 62");
    // 0x7FF is the last value that fits the 11 bits of two bytes, and 0x800 the first that needs
    // three.
    QTest::newRow("edges of the two- and three-byte forms")
        << units({0x80, 0x7FF, 0x800}) << bytes("c2 80 df bf e0 a0 80");
    QTest::newRow("three-byte character") << units({0x20AC}) << bytes("e2 82 ac");
    QTest::newRow("U+FFFF") << units({0xFFFF}) << bytes("ef bf bf");
    QTest::newRow("surrogate pair") << units({0xD83D, 0xDE00}) << bytes("f0 9f 98 80");
    QTest::newRow("smallest pair") << units({0xD800, 0xDC00}) << bytes("f0 90 80 80");
    QTest::newRow("largest pair") << units({0xDBFF, 0xDFFF}) << bytes("f4 8f bf bf");
    QTest::newRow("lone high surrogate") << units({0xD800}) << bytes("ef bf bd");
    QTest::newRow("lone low surrogate") << units({0xDC00}) << bytes("ef bf bd");
    QTest::newRow("high surrogate before a letter")
        << units({0xD83D, 0x61}) << bytes("ef bf bd 61");
    QTest::newRow("high surrogate at the end") << units({0x61, 0xD83D}) << bytes("61 ef bf bd");
    QTest::newRow("swapped pair") << units({0xDE00, 0xD83D}) << bytes("ef bf bd ef bf bd");
    // The first D83D has no low surrogate behind it and is replaced; the second must still be free
    // to pair with DE00.
    QTest::newRow("two high surrogates, then a low one")
        << units({0xD83D, 0xD83D, 0xDE00}) << bytes("ef bf bd f0 9f 98 80");
    QTest::newRow("a pair, then a low surrogate")
        << units({0xD83D, 0xDE00, 0xDE00}) << bytes("f0 9f 98 80 ef bf bd");
}

void TestUnicode::toUtf8() {
    QFETCH(QString, utf16);
    QFETCH(QByteArray, utf8);
    QCOMPARE(encoded(utf16), utf8);
}

// Every Unicode scalar value, U+0000 to U+10FFFF without the surrogates, in
// one text, against the toolkit's own encoder.
void TestUnicode::everyCharacterBothWays() {
    QList<char32_t> all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // A lone surrogate comes back as U+FFFD, so it could not survive the round trip.
        if (c < 0xD800 || c > 0xDFFF) {
            all.append(c);
        }
    }
    const QString utf16 = QString::fromUcs4(all.constData(), all.size());
    // Checks the test data itself: 63,488 characters take one unit and 1,048,576 take two, which
    // makes 2,160,640 units.
    QCOMPARE(utf16.size(), qsizetype{0x10000 - 0x800 + 2 * 0x100000});
    const QByteArray utf8 = utf16.toUtf8();
    // Both directions start from the toolkit's results, so an error in one conversion cannot be
    // cancelled by a matching error in the other.
    QVERIFY(encoded(utf16) == utf8);
    QVERIFY(decoded(utf8) == utf16);
}

QTEST_APPLESS_MAIN(TestUnicode)
#include "tst_unicode.moc"
