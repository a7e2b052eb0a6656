// The password batch: counts, refusals and the exact password lines.
#include <QTest>

#include "generator/PasswordBatch.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"
#include "support/ListBatch.h"

namespace {

// A run on plain data, between reading the counts and the end: check, draw,
// cut into lines.
struct Batch {
    support::CharList items;
    // Starts with a text that no run produces, so a refused run can be told from one that wrote an
    // empty result.
    std::string lines = "previous lines";

    // The check comes first because it throws on bad counts. A refused run then leaves items,
    // lines and rtl::RandSeed as they were, which refused() verifies. The letters must be drawn
    // before the lines are built, since BuildPasswordLines cuts them out of items.
    void run(std::int32_t nPSWD, std::int32_t nChr) {
        generator::CheckCounts(nPSWD, nChr);
        std::int32_t nCC = 0;
        support::DrawLetters(items, generator::RequestedNumber(nPSWD, nChr), nCC,
                             generator::LetterSet);
        lines = support::BuildPasswordLines(items, nPSWD, nChr);
    }
};

// Splitting an empty string gives a list with one empty string in it, not an empty list. A batch
// without lines would then count as one line, so empty text is answered apart.
QStringList splitLines(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    return QString::fromStdString(text).split(QLatin1Char('\n'));
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. The exact letters expected below follow
    // from a seed of 0, and counts() takes a seed that is still 0 as the sign that nothing was
    // drawn.
    void init() { rtl::RandSeed = 0; }

    void linesCutFromListByHand();
    void counts_data();
    void counts();
    void initialCountsGive500Lines();
    void singlePasswordHoldsAllLetters();
    void numberWidths_data();
    void numberWidths();
    void writerInPieces_data();
    void writerInPieces();
    void refused_data();
    void refused();
    void acceptedAtTheLimits_data();
    void acceptedAtTheLimits();
    void shortListIsRefusedNotRead();
};

// Cuts the same ten letters in three ways, with no random draw involved. A line is its number, a
// comma and two spaces, the letters, then a comma and a space. Line feeds stand between lines,
// with none after the last, so 2 by 5 gives one line feed and 5 by 2 gives four.
void TestBatch::linesCutFromListByHand() {
    support::CharList items;
    for (const char c : std::string("ABCDEFGHJK")) {
        items.Add(c);
    }
    QCOMPARE(support::BuildPasswordLines(items, 2, 5), std::string("0,  ABCDE, \n1,  FGHJK, "));
    QCOMPARE(support::BuildPasswordLines(items, 5, 2),
             std::string("0,  AB, \n1,  CD, \n2,  EF, \n3,  GH, \n4,  JK, "));
    QCOMPARE(support::BuildPasswordLines(items, 1, 10), std::string("0,  ABCDEFGHJK, "));
}

void TestBatch::counts_data() {
    QTest::addColumn<int>("nPSWD");
    QTest::addColumn<int>("nChr");
    QTest::addColumn<int>("letters");
    QTest::addColumn<QStringList>("lines");
    // What a line looks like without letters: the prefix "0,  " directly followed by the ending ",
    // ". A negative letter count gives the same lines as zero.
    const QStringList three = {"0,  , ", "1,  , ", "2,  , "};
    QTest::newRow("no letters per password") << 3 << 0 << 0 << three;
    QTest::newRow("negative letters per password") << 3 << -4 << 0 << three;
    QTest::newRow("no passwords") << 0 << 7 << 0 << QStringList();
    QTest::newRow("no passwords, negative letters") << 0 << -7 << 0 << QStringList();
    QTest::newRow("negative passwords") << -2 << 5 << 0 << QStringList();
    // The number of letters is the product, and -2 times -5 is 10, so ten letters are drawn and
    // the seed moves. No line is written, because the password count is negative.
    QTest::newRow("both negative draw but write nothing") << -2 << -5 << 10 << QStringList();
    QTest::newRow("negative passwords, no letters") << -2 << 0 << 0 << QStringList();
    // -65536 times 32768 is -2147483648, the lowest value of a 32-bit signed integer, so it is
    // still in range. Being negative, it draws nothing.
    QTest::newRow("lowest product is valid") << -65536 << 32768 << 0 << QStringList();
    QTest::newRow("one letter") << 1 << 1 << 1 << QStringList{"0,  N, "};
    // Both lines come from one run of 20 letters cut after the tenth. Its first letter is the N
    // that the row for one letter expects, as both rows start from seed 0.
    QTest::newRow("first 20 letters from start")
        << 2 << 10 << 20 << QStringList{"0,  NLSFLAKFXP, ", "1,  KFFVZFPVYF, "};
}

void TestBatch::counts() {
    QFETCH(int, nPSWD);
    QFETCH(int, nChr);
    QFETCH(int, letters);
    QFETCH(QStringList, lines);
    Batch batch;
    batch.run(nPSWD, nChr);
    QCOMPARE(batch.items.Count(), letters);
    QCOMPARE(splitLines(batch.lines), lines);
    if (letters == 0) {
        QCOMPARE(rtl::RandSeed, 0u); // no generator call
    } else {
        QVERIFY(rtl::RandSeed != 0u);
    }
}

// 500 passwords of 20 letters take 10000 draws from seed 0. The seed compared here is the state
// those draws leave, so a changed generator or a different number of calls shows up even when the
// lines are well formed.
void TestBatch::initialCountsGive500Lines() {
    Batch batch;
    batch.run(500, 20);
    QCOMPARE(rtl::RandSeed, 4178949945u);
    const QStringList lines = splitLines(batch.lines);
    QCOMPARE(lines.size(), 500);
    const QString letters = QString::fromLatin1(batch.items.Span(0, 10000));
    for (int i = 0; i < lines.size(); ++i) {
        const QString expected = QString::number(i) + ",  " + letters.mid(i * 20, 20) + ", ";
        QCOMPARE(lines[i], expected);
        // Beside the digits of its number a line has 3 characters of prefix, 20 letters and 2 of
        // ending. That is 25 plus one, two or three digits: 26, 27 or 28.
        QCOMPARE(lines[i].size(), i < 10 ? 26 : i < 100 ? 27 : 28);
    }
}

void TestBatch::singlePasswordHoldsAllLetters() {
    Batch batch;
    batch.run(1, 73);
    const QStringList lines = splitLines(batch.lines);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0], "0,  " + QString::fromLatin1(batch.items.Span(0, 73)) + ", ");
}

void TestBatch::numberWidths_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("9 has one digit") << 9 << "9,  ";
    QTest::newRow("10 has two digits") << 10 << "10,  ";
    QTest::newRow("99") << 99 << "99,  ";
    QTest::newRow("100") << 100 << "100,  ";
    QTest::newRow("999") << 999 << "999,  ";
    QTest::newRow("1000") << 1000 << "1000,  ";
    QTest::newRow("9999") << 9999 << "9999,  ";
    QTest::newRow("10000") << 10000 << "10000,  ";
    QTest::newRow("last") << 10999 << "10999,  ";
}

void TestBatch::numberWidths() {
    QFETCH(int, line);
    QFETCH(QString, prefix);
    support::CharList items;
    // No letters are asked for, so an empty list is enough for 11000 lines. Numbering starts at 0,
    // which makes 10999 the last number.
    const std::string text = support::BuildPasswordLines(items, 11000, 0);
    const QStringList lines = splitLines(text);
    QCOMPARE(lines.size(), 11000);
    QCOMPARE(lines[line], prefix + ", ");
}

void TestBatch::writerInPieces_data() {
    QTest::addColumn<int>("nPSWD");
    QTest::addColumn<int>("nChr");
    QTest::addColumn<int>("extraRoom");
    QTest::newRow("smallest room, short lines") << 120 << 3 << 0;
    // The longest line here is like "36,  ", 20 letters and ", ", 27 characters in all. 13 more
    // bytes are about half a line, so the writer has to stop before a line that would fit only in
    // part.
    QTest::newRow("room for a line and a half") << 37 << 20 << 13;
    QTest::newRow("empty passwords") << 1001 << 0 << 5;
    QTest::newRow("one long password") << 1 << 5000 << 0;
    QTest::newRow("ample room") << 250 << 7 << 100000;
}

// Runs the same batch through PasswordLineWriter in pieces of limited size and expects the joined
// pieces to equal the text built in one go.
void TestBatch::writerInPieces() {
    QFETCH(int, nPSWD);
    QFETCH(int, nChr);
    QFETCH(int, extraRoom);
    Batch batch;
    batch.run(nPSWD, nChr);
    generator::PasswordLineWriter writer(batch.items.Text(), nPSWD, nChr);
    QCOMPARE(writer.TotalSize(), batch.lines.size());
    const std::size_t room = writer.MaxLineSize() + std::size_t(extraRoom);
    std::string joined;
    std::string piece(room, '#');
    int pieces = 0;
    // Write returns the number of bytes it put into piece, and 0 once no lines are left, which
    // ends the loop.
    while (const std::size_t n = writer.Write(piece.data(), room)) {
        // A piece ends with ", " and not with a line feed, yet the joined text has line feeds
        // between lines. The line feed therefore opens the next piece.
        QVERIFY(n <= room);
        // Every piece ends at the end of a line.
        QVERIFY(std::string_view(piece.data(), n).substr(n - 2) == ", ");
        joined.append(piece.data(), n);
        ++pieces;
    }
    QCOMPARE(joined, batch.lines);
    QVERIFY(pieces >= 1);
    // A finished writer goes on returning 0 when it is asked again.
    QCOMPARE(writer.Write(piece.data(), room), std::size_t{0});
}

void TestBatch::refused_data() {
    QTest::addColumn<int>("nPSWD");
    QTest::addColumn<int>("nChr");
    QTest::addColumn<QString>("reason");
    // -2147483648 has no positive counterpart in 32 bits, so the accepted range begins one higher,
    // at -2147483647.
    const int lowest = std::numeric_limits<int>::min();
    QTest::newRow("lowest passwords") << lowest << 0 << "a count must lie from -2147483647";
    QTest::newRow("lowest letters") << 1 << lowest << "a count must lie from -2147483647";
    QTest::newRow("product above range") << 65536 << 32768 << "2147483648 letters, outside";
    QTest::newRow("product below range") << -65536 << 32769 << "-2147549184 letters, outside";
    // 2147483647 times 3 is 6442450941, which cut to 32 bits would be 2147483645, a positive
    // number within range. The message must show the full product.
    QTest::newRow("product wraps to positive") << 2147483647 << 3 << "6442450941 letters, outside";
    QTest::newRow("both negative, too many letters")
        << -20000 << -20000 << "400000000 letters, more than the largest batch";
    // These counts break the limit on lines as well. The expected reason shows that the number of
    // letters is reported first.
    QTest::newRow("letters over the limit")
        << 100000001 << 1 << "100000001 letters, more than the largest batch";
    QTest::newRow("too many empty lines") << 10000001 << 0 << "more than 10000000 password lines";
    QTest::newRow("too many lines, negative letters")
        << 2000000000 << -1 << "more than 10000000 password lines";
    QTest::newRow("line too long") << 1 << 5001 << "at most 5000 letters";
}

void TestBatch::refused() {
    QFETCH(int, nPSWD);
    QFETCH(int, nChr);
    QFETCH(QString, reason);
    // A seed and a list with known contents, so that the checks at the end can tell whether the
    // refused run touched either of them.
    rtl::RandSeed = 777;
    Batch batch;
    batch.items.Add('A');
    try {
        batch.run(nPSWD, nChr);
        QFAIL("counts were not refused");
    } catch (const rtl::Exception& e) {
        const QString message = QString::fromStdU16String(e.Message());
        QVERIFY2(message.startsWith("The counts " + QString::number(nPSWD) + " and " +
                                    QString::number(nChr) + " are refused: "),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(message.endsWith('.'));
    }
    QCOMPARE(rtl::RandSeed, 777u);
    QCOMPARE(batch.items.Count(), 1);
    QCOMPARE(batch.lines, std::string("previous lines"));
}

// Counts exactly at a limit. 20000 times 5000, 10000000 times 10 and -10000 times -10000 each make
// 100000000 letters, the largest batch. The limit on line length does not apply when no line is
// written, hence -1 with -100000000.
void TestBatch::acceptedAtTheLimits_data() {
    QTest::addColumn<int>("nPSWD");
    QTest::addColumn<int>("nChr");
    QTest::newRow("largest batch") << 20000 << 5000;
    QTest::newRow("most lines") << 10000000 << 10;
    QTest::newRow("most empty lines") << 10000000 << -7;
    QTest::newRow("longest line") << 1 << 5000;
    QTest::newRow("largest batch drawn without lines") << -10000 << -10000;
    QTest::newRow("long line but no lines written") << -1 << -100000000;
    QTest::newRow("lowest product") << -65536 << 32768;
    QTest::newRow("largest counts with nothing drawn") << 0 << 2147483647;
}

void TestBatch::acceptedAtTheLimits() {
    QFETCH(int, nPSWD);
    QFETCH(int, nChr);
    // Only the check runs here, so no row draws or stores its 100000000 letters.
    QVERIFY_THROWS_NO_EXCEPTION(generator::CheckCounts(nPSWD, nChr));
}

void TestBatch::shortListIsRefusedNotRead() {
    support::CharList items;
    items.Add('A');
    // Two passwords of one letter need two letters and the list has one. The builder must throw
    // instead of reading past the end of the list.
    QVERIFY_THROWS_EXCEPTION(rtl::Exception, support::BuildPasswordLines(items, 2, 1));
}

QTEST_APPLESS_MAIN(TestBatch)
#include "tst_batch.moc"
