// What the memo tells an assistive technology: offsets in characters over
// text a user typed (outside the Basic Multilingual Plane too), boundaries,
// each character's own place on the screen, bounded answers, an empty memo,
// and the caret's moves.
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "TestWorld.h"
#include "TextWindow.h"
#include "accessibility/AccessibleFactory.h"
#include "accessibility/MemoAccessible.h"
#include "memo/Memo.h"

namespace {

using Sci = QsciScintillaBase;

// Typed by the user, line by line: an ASCII line like the program's, one
// with two- and three-byte characters and two sentences, and one with
// characters outside the Basic Multilingual Plane.
const QString Line0 = QStringLiteral("12,  ABCDEFGHJK, ");
// Offsets 18 to 39, after the 17 characters of Line0 and a line feed. Its 22 characters take 29
// bytes, so from the ü at offset 20 onwards byte positions run ahead of character offsets.
const QString Line1 = QString::fromUtf8("Grüße, 世界! Zwei Sätze.");
// Starts at offset 41. Both 😀 (offset 42) and 𝄞 (offset 45) take four bytes and two UTF-16 units
// but count as one character, so the nine characters here are 11 units and 15 bytes.
const QString Line2 = QString::fromUtf8("a😀b 𝄞 end");
// In all 17 + 1 + 22 + 1 + 9 = 50 characters, 52 UTF-16 units and 63 bytes. The three counts
// differ, so an answer given in the wrong unit fails the comparisons below. Changing a line shifts
// the literal distances used in the tests, such as the 5 of "Grüße" and the 11 of "Zwei Sätze.".
const QString Typed = Line0 + '\n' + Line1 + '\n' + Line2;

// Characters (code points) of a string, counted here.
int points(const QString& s) {
    // toUcs4 joins each surrogate pair into one value, which size() on the string itself would
    // count as two.
    return static_cast<int>(s.toUcs4().size());
}
// The character offset of the first needle in the typed text.
int at(const QString& needle) {
    // indexOf answers in UTF-16 units, so the text before the needle is recounted: "end" is found
    // at unit 49 and gives offset 47. A needle that is absent gives -1, for which left() returns
    // the whole string, so a mistyped needle quietly yields Count.
    return points(Typed.left(Typed.indexOf(needle)));
}
// Characters [from, to) of the typed text.
QString slice(int from, int to) {
    // Nothing is clamped here: callers must keep 0 <= from <= to <= Count. The list has to outlive
    // the call below, which reads straight from its storage.
    const QList<uint> all = Typed.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(all.constData()) + from, to - from);
}
// The byte position of a character offset, from the text's own UTF-8.
long bytesBefore(int offset) {
    // For example offset 42 is byte 49 and offset 43 is byte 53, because 😀 lies between them. Like
    // at() and slice() this measures the typed text and not the memo's present content, so it is
    // valid only while the memo still holds that text up to the offset.
    return slice(0, offset).toUtf8().size();
}
// Must stay below Typed: objects at namespace scope in one source file are initialised in the
// order they are written.
const int Count = points(Typed);

// Which of the three text...Offset methods a row of textAroundOffset calls.
enum class Side { Before, At, After };

// Works at the caret, and replaces a selection if there is one. A line feed in the text becomes a
// press of Return between two lines, so text without one presses no key at all.
void typeInto(QWidget* memo, const QString& text) {
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(memo, Qt::Key_Return);
        }
        // Two line feeds in a row, or one at either end, give an empty line, for which Return
        // alone is enough.
        if (!lines[i].isEmpty()) {
            QInputMethodEvent typed;
            // A commit string carries a whole line in one event, surrogate pairs included, where a
            // key click stands for a single key. sendEvent delivers it at once, so the text is in
            // the memo when this function returns.
            typed.setCommitString(lines[i]);
            QCoreApplication::sendEvent(memo, &typed);
        }
    }
}

} // namespace

// A change made in the memo, as a user makes it.
using Edit = std::function<void(TMemo*)>;
// What an assistive technology is told of one change of the text.
struct Told {
    // TextInserted or TextRemoved; other kinds of notice are left out when the heard list is
    // built.
    QAccessible::Event type;
    // A character offset: where inserted text begins, or where removed text began.
    int position;
    QString text;
};
using ToldList = std::vector<Told>;

// Qt Test keeps the values of a data table as meta types, so types of our own must be declared
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(ToldList)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestMemoAccessible : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    // Qt Test runs init and cleanup around each row of a data table too, so a row may change the
    // text without disturbing the next.
    void init();
    void cleanup();

    // Qt Test finds these by name: a slot ending in _data fills the table for the slot of the same
    // name without the ending, and is not run as a test itself. Renaming one of a pair means
    // renaming the other.
    void isOursAndCountsCharacters();
    void textOfRange_data();
    void textOfRange();
    void textAroundOffset_data();
    void textAroundOffset();
    void eachCharacterOfALineHasItsOwnPlace();
    void linesLieOneLineHeightApart();
    void charactersOutsideTheBmpHaveTheirOwnPlaces();
    void endOfTextHasAPlaceAndOutsideHasNone();
    void offsetAtPointFindsTheCharacterThere();
    void attributesAreOneRunOverTheWholeText_data();
    void attributesAreOneRunOverTheWholeText();
    void selectionAndCaretInCharacters();
    void caretMovesAreToldInCharacters();
    void editingThroughTheInterface();
    void changesAreToldInCharacters_data();
    void changesAreToldInCharacters();
    void wholeTextOfALargeMemoIsBounded();
    void emptyMemoAnswersEverything();
    void characterIndexIsNotKeptDuringAFill();
    void singleByteTextNeedsNoIndexUntilTypedOtherwise();

private:
    // The text interface of the present memo, asked for afresh at each use, or null if the memo
    // has no accessible interface.
    QAccessibleTextInterface* text() const;

    // One window object serves the whole run; init shows it and cleanup closes it.
    TextWindow<TMemo> window;
    // Taken from the window in init and not deleted here.
    TMemo* memo = nullptr;
};

// Leaves the state the tests build on: the typed text in the memo, the focus on it, and the caret
// at offset 0 with nothing selected.
void TestMemoAccessible::init() {
    QVERIFY(window.show({640, 300}, {{10, 10, 600, 260}}));
    memo = window.control();
    memo->setFocus();
    typeInto(memo, Typed);
    // Checks the typing itself first, because the expected offsets are computed from Typed and
    // would mean nothing over another text. A failure here keeps the test from running.
    QCOMPARE(QString::fromStdString(memo->Lines().Text()), Typed);
    // Typing leaves the caret at the end. The row "line at the caret (-2)" expects the first line
    // and so depends on this move. The UL suffix selects the overload that takes a number, since a
    // plain 0 could also convert to a pointer.
    memo->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    // repaint() paints at once, where update() would wait for the event loop, so the tests start
    // from a text already laid out on the screen.
    memo->viewport()->repaint();
}

void TestMemoAccessible::cleanup() {
    window.close();
}

QAccessibleTextInterface* TestMemoAccessible::text() const {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(memo);
    return iface ? iface->textInterface() : nullptr;
}

void TestMemoAccessible::isOursAndCountsCharacters() {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(memo);
    // Qt has a stock interface for widgets that would also answer queries; the cast shows that the
    // installed factory made this one.
    QVERIFY(dynamic_cast<accessibility::MemoAccessible*>(iface));
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->editableTextInterface());
    // Characters, not bytes, nor UTF-16 units.
    QCOMPARE(text()->characterCount(), Count);
    // Guards the check above: 50 against 52. Were the sample to lose its characters outside the
    // Basic Multilingual Plane, counting UTF-16 units would pass unnoticed.
    QVERIFY(Count < Typed.size());
}

// Ranges are half open and are cut to the text at both ends, so -4 to 2 gives the same as 0 to 2.
// A range with nothing left in it gives an empty string.
void TestMemoAccessible::textOfRange_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << 0 << Count << Typed;
    QTest::newRow("first line and its line feed") << 0 << points(Line0) + 1 << Line0 + '\n';
    QTest::newRow("end before start is empty") << 5 << 2 << QString();
    QTest::newRow("past the end stops at the end") << Count - 3 << Count + 100 << "end";
    QTest::newRow("far past the end") << 0 << 5000 << Typed;
    QTest::newRow("from before the start") << -4 << 2 << "12";
    QTest::newRow("wholly past the end") << Count + 1 << Count + 9 << QString();
    QTest::newRow("a character outside the BMP is one")
        << at("😀") << at("😀") + 3 << QString::fromUtf8("😀b ");
    QTest::newRow("three-byte characters") << at("世") << at("世") + 2 << QString::fromUtf8("世界");
}

void TestMemoAccessible::textOfRange() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);
    QCOMPARE(text()->text(start, end), expected);
}

// The expected start and end are character offsets, with -1 for both where there is no such piece
// of text. An offset of -1 asks about the end of the text and -2 about the caret; other negative
// offsets, and those above Count, find nothing.
void TestMemoAccessible::textAroundOffset_data() {
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<Side>("side");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto char_ = QAccessible::CharBoundary;
    const auto word = QAccessible::WordBoundary;
    const auto sentence = QAccessible::SentenceBoundary;
    const auto line = QAccessible::LineBoundary;
    const int line1 = at(Line1);
    const int line2 = at(Line2);
    const int emoji = at("😀");

    QTest::newRow("char at 0") << char_ << Side::At << 0 << 0 << 1;
    QTest::newRow("char outside the BMP") << char_ << Side::At << emoji << emoji << emoji + 1;
    QTest::newRow("char after one outside the BMP")
        << char_ << Side::After << emoji << emoji + 1 << emoji + 2;
    // Count is a valid offset although no character stands there: Before finds the last one, 49 to
    // 50, while At finds none.
    QTest::newRow("char before the end is the last")
        << char_ << Side::Before << Count << Count - 1 << Count;
    QTest::newRow("char at the end: none") << char_ << Side::At << Count << -1 << -1;
    QTest::newRow("char at -1, the end: none") << char_ << Side::At << -1 << -1 << -1;
    QTest::newRow("char after the last: none") << char_ << Side::After << Count - 1 << -1 << -1;
    QTest::newRow("char before the first: none") << char_ << Side::Before << 0 << -1 << -1;
    QTest::newRow("char past the end: none") << char_ << Side::At << Count + 1 << -1 << -1;
    QTest::newRow("char before -5: none") << char_ << Side::Before << -5 << -1 << -1;

    // Offset 20 lies inside "Grüße", which runs from 18 to 23. Counted in bytes the word would be
    // seven long.
    QTest::newRow("word with two-byte letters")
        << word << Side::At << at("üße") << line1 << line1 + 5;
    // Unlike a character, a word is found at the very end: offset 50 belongs to "end", 47 to 50.
    QTest::newRow("word at the end is the last word")
        << word << Side::At << Count << Count - 3 << Count;
    QTest::newRow("word at -1 is the last word") << word << Side::At << -1 << Count - 3 << Count;
    QTest::newRow("word past the end: none") << word << Side::At << Count + 1 << -1 << -1;
    QTest::newRow("word at -7: none") << word << Side::At << -7 << -1 << -1;
    QTest::newRow("word after the last: none") << word << Side::After << Count - 1 << -1 << -1;
    QTest::newRow("word before the first: none") << word << Side::Before << 0 << -1 << -1;
    // Words and the stretches between them take turns as pieces. Before offset 5, where the
    // letters begin, comes the comma with its two spaces, 2 to 5, and not the word "12".
    QTest::newRow("word before a word is what lies between")
        << word << Side::Before << at("ABC") << at(",  ABC") << at("ABC");
    // Offset 1 is in "12", 0 to 2, so the next piece is again the stretch from 2 to 5.
    QTest::newRow("word after a word") << word << Side::After << 1 << at(",  ABC") << at("ABC");

    // "Zwei Sätze." is 11 characters, 29 to 40, so the sentence stops before the line feed at 40.
    QTest::newRow("sentence at its middle")
        << sentence << Side::At << at("Sätze") << at("Zwei") << at("Zwei") + 11;
    // The earlier sentence keeps the space after its exclamation mark: 18 to 29, meeting the next
    // one without a gap.
    QTest::newRow("sentence before it")
        << sentence << Side::Before << at("Sätze") << line1 << at("Zwei");
    QTest::newRow("sentence at the end") << sentence << Side::At << Count << line2 << Count;

    // A line owns its line feed, so the first runs from 0 to 18, where the second begins. Offset
    // 17, the line feed itself, therefore still belongs to the first line in the next row.
    QTest::newRow("line at 0 with its line feed") << line << Side::At << 0 << 0 << line1;
    QTest::newRow("line at its line feed") << line << Side::At << line1 - 1 << 0 << line1;
    QTest::newRow("line at the end is the last") << line << Side::At << Count << line2 << Count;
    QTest::newRow("line at -1 is the last") << line << Side::At << -1 << line2 << Count;
    QTest::newRow("line before") << line << Side::Before << line1 + 3 << 0 << line1;
    QTest::newRow("line after") << line << Side::After << line1 + 3 << line2 << Count;
    QTest::newRow("line after the last: none") << line << Side::After << Count << -1 << -1;
    QTest::newRow("line before the first: none") << line << Side::Before << 2 << -1 << -1;
    QTest::newRow("line past the end: none") << line << Side::At << Count + 1 << -1 << -1;
    QTest::newRow("line at the caret (-2)") << line << Side::At << -2 << 0 << line1;
    QTest::newRow("paragraph is the line")
        << QAccessible::ParagraphBoundary << Side::At << line1 + 1 << line1 << line2;
    // Without a boundary the whole text is one piece, so At gives 0 to 50 and there is nothing
    // before it.
    QTest::newRow("no boundary: everything")
        << QAccessible::NoBoundary << Side::At << 4 << 0 << Count;
    QTest::newRow("no boundary: nothing before")
        << QAccessible::NoBoundary << Side::Before << 4 << -1 << -1;
}

void TestMemoAccessible::textAroundOffset() {
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(Side, side);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    // 42 is none of the answers expected for these two, so a call that leaves an output unwritten
    // is caught, also where -1 is expected.
    int gotStart = 42;
    int gotEnd = 42;
    const QString got =
        side == Side::Before  ? text()->textBeforeOffset(offset, boundary, &gotStart, &gotEnd)
        : side == Side::After ? text()->textAfterOffset(offset, boundary, &gotStart, &gotEnd)
                              : text()->textAtOffset(offset, boundary, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    // slice() must not be given -1, so the rows without an answer are compared with an empty
    // string instead.
    QCOMPARE(got, start < 0 ? QString() : slice(start, end));
}

void TestMemoAccessible::eachCharacterOfALineHasItsOwnPlace() {
    // Line0 is plain ASCII and begins the text, so here the index into the string, the character
    // offset and the UTF-16 unit are the same number.
    const QFontMetricsF metrics(memo->font());
    const QRect first = text()->characterRect(0);
    QVERIFY(first.height() > 0);
    for (int i = 0; i < Line0.size(); ++i) {
        const QRect r = text()->characterRect(i);
        // Where the toolkit's own measure of the text before it ends, and as
        // wide as the character, give or take the cutting to whole pixels
        // and the kerning of pairs.
        QVERIFY2(qAbs(r.x() - first.x() - metrics.horizontalAdvance(Line0.left(i))) <= 2.0,
                 qPrintable(QString::number(i)));
        QVERIFY2(qAbs(r.width() - metrics.horizontalAdvance(Line0.at(i))) <= 2.0,
                 qPrintable(QString::number(i)));
        QCOMPARE(r.y(), first.y());
        QCOMPARE(r.height(), first.height());
    }
    // Narrow and wide letters differ.
    QVERIFY(text()->characterRect(at("J")).width() < text()->characterRect(at("H")).width());
    // The first character lies in the memo's text area, at its top left.
    const QRect area(memo->viewport()->mapToGlobal(QPoint(0, 0)), memo->viewport()->size());
    // The rectangles are in screen coordinates, which is why the viewport's corner is mapped to
    // the screen before comparing.
    QVERIFY(area.contains(first));
    QVERIFY(first.x() - area.x() < 10);
}

void TestMemoAccessible::linesLieOneLineHeightApart() {
    const QRect a = text()->characterRect(0);
    const QRect b = text()->characterRect(at(Line1));
    const QRect c = text()->characterRect(at(Line2));
    QCOMPARE(b.x(), a.x());
    // Holds exactly, without tolerance: a character's rectangle is as tall as the line, and lines
    // follow one another with no gap.
    QCOMPARE(b.y() - a.y(), a.height());
    QCOMPARE(c.y() - b.y(), a.height());
    // The toolkit's height may be a fraction while the rectangle is whole pixels, hence the
    // tolerance.
    QVERIFY(qAbs(a.height() - QFontMetricsF(memo->font()).height()) <= 2.0);
}

void TestMemoAccessible::charactersOutsideTheBmpHaveTheirOwnPlaces() {
    // The right edge of the character before. Each rectangle must begin at or beyond it, so a
    // surrogate pair or a run of bytes cannot yield two characters in the same place.
    int right = -1;
    for (int i = at(Line2); i < Count; ++i) {
        const QRect r = text()->characterRect(i);
        QVERIFY2(r.width() > 0, qPrintable(QString::number(i)));
        QVERIFY2(r.x() >= right, qPrintable(QString::number(i)));
        right = r.x() + r.width();
    }
}

// The place after the last character is where a caret can stand, so offset 50 has a rectangle
// beginning at the right edge of character 49. Offset 51 and negative -3 give a null rectangle
// rather than the nearest place.
void TestMemoAccessible::endOfTextHasAPlaceAndOutsideHasNone() {
    const QRect last = text()->characterRect(Count - 1);
    const QRect end = text()->characterRect(Count);
    QCOMPARE(end.y(), last.y());
    QCOMPARE(end.x(), last.x() + last.width());
    QCOMPARE(end.height(), last.height());
    QVERIFY(text()->characterRect(Count + 1).isNull());
    QVERIFY(text()->characterRect(-3).isNull());
}

void TestMemoAccessible::offsetAtPointFindsTheCharacterThere() {
    const QFontMetricsF metrics(memo->font());
    const QPoint origin = text()->characterRect(0).topLeft();
    const int height = text()->characterRect(0).height();
    for (int i = 0; i < Line0.size(); ++i) {
        // Aims at the middle of the character, where the small differences between the toolkit's
        // measure and the memo's own layout do not reach a neighbour. A character 8 wide at 16
        // gives 19.5, rounded to 20, well inside 16 to 24.
        const qreal x = metrics.horizontalAdvance(Line0.left(i)) +
                        metrics.horizontalAdvance(Line0.at(i)) / 2 - 0.5;
        QCOMPARE(text()->offsetAtPoint(origin + QPoint(qRound(x), height / 2)), i);
    }
    // The third line's first character.
    QCOMPARE(text()->offsetAtPoint(origin + QPoint(2, 2 * height + height / 2)), at(Line2));
    // Outside the memo, and beside the end of a line: no character.
    QCOMPARE(text()->offsetAtPoint(origin - QPoint(30, 30)), -1);
    // The point is level with the first line but far to the right of its 17 characters. The answer
    // is no character, not the nearest one.
    QCOMPARE(text()->offsetAtPoint(origin + QPoint(500, height / 2)), -1);
}

void TestMemoAccessible::attributesAreOneRunOverTheWholeText_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("first") << 0 << 0 << Count;
    QTest::newRow("inside") << at("世") << 0 << Count;
    QTest::newRow("end") << Count << 0 << Count;
    QTest::newRow("-1, the end") << -1 << 0 << Count;
    // An offset outside the text gives -1 for both ends, while Count and -1 still count as inside
    // and report the run 0 to 50.
    QTest::newRow("past the end") << Count + 1 << -1 << -1;
    QTest::newRow("before the start") << -3 << -1 << -1;
}

void TestMemoAccessible::attributesAreOneRunOverTheWholeText() {
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    int gotStart = 42;
    int gotEnd = 42;
    const QString attributes = text()->attributes(offset, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    // Each a name and a value: the bridge reads them so and nothing else.
    for (const QString& item : attributes.split(';', Qt::SkipEmptyParts)) {
        QCOMPARE(item.split(':', Qt::SkipEmptyParts).size(), 2);
    }
    // The rows outside the text have no attributes to look at. The family is the one QFontInfo
    // reports, which is the font really used and may differ from the one asked for.
    if (start == 0) {
        QVERIFY(attributes.contains(
            QStringLiteral("font-family:\"%1\"").arg(QFontInfo(memo->font()).family())));
    }
}

void TestMemoAccessible::selectionAndCaretInCharacters() {
    const int from = at("😀");
    // The anchor goes to the first position and the caret to the second. Offsets 42 to 44, "😀b",
    // are bytes 49 to 54: two characters but five bytes.
    memo->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(bytesBefore(from)),
                        bytesBefore(from + 2));
    QCOMPARE(text()->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text()->selection(0, &start, &end);
    QCOMPARE(start, from);
    QCOMPARE(end, from + 2);
    // The caret stands at the end of the selection because SCI_SETSEL put it there.
    QCOMPARE(text()->cursorPosition(), from + 2);
    // There is a single selection, number 0; asking for another gives -1.
    text()->selection(1, &start, &end);
    QCOMPARE(start, -1);

    // The end is five past the text and is cut to it: the memo must report bytes 27 to 63, the
    // latter being the whole length.
    text()->setSelection(0, at("世"), Count + 5);
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONSTART), bytesBefore(at("世")));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONEND), bytesBefore(Count));
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);

    text()->setCursorPosition(at("end"));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS), bytesBefore(at("end")));
    QCOMPARE(text()->cursorPosition(), at("end"));
    // A caret position before the text is moved to 0, where characterRect refuses the same offset.
    text()->setCursorPosition(-3);
    QCOMPARE(text()->cursorPosition(), 0);
}

void TestMemoAccessible::caretMovesAreToldInCharacters() {
    // Made after init has typed the text; the counts below expect notices from the two moves of
    // this test alone.
    TestWorld world;
    world.screenReader = true;
    memo->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(bytesBefore(at("b 𝄞"))));
    // Painted after each of the two moves, and one caret notice is expected for each of them.
    memo->viewport()->repaint();
    memo->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(bytesBefore(at(Line1))),
                        bytesBefore(at("世")));
    memo->viewport()->repaint();
    std::vector<AccessibleNotice> caret;
    std::vector<AccessibleNotice> selection;
    for (const AccessibleNotice& notice : world.notices) {
        if (notice.object == memo && notice.type == QAccessible::TextCaretMoved) {
            caret.push_back(notice);
        }
        if (notice.object == memo && notice.type == QAccessible::TextSelectionChanged) {
            selection.push_back(notice);
        }
    }
    QCOMPARE(caret.size(), std::size_t{2});
    QCOMPARE(caret[0].position, at("b 𝄞"));
    QCOMPARE(caret[1].position, at("世"));
    // The first move selected nothing, so only the second, 18 to 25, is told as a change of
    // selection.
    QCOMPARE(selection.size(), std::size_t{1});
    QCOMPARE(selection[0].selectionStart, at(Line1));
    QCOMPARE(selection[0].selectionEnd, at("世"));
}

// The steps build on each other. at() and Count describe the typed text, so the deletion has to
// take out just what the insertion put in before the replacement can use Count again.
void TestMemoAccessible::editingThroughTheInterface() {
    QAccessibleEditableTextInterface* edit =
        QAccessible::queryAccessibleInterface(memo)->editableTextInterface();
    // Goes in at 43, between 😀 and b, so three characters from 42 now read "😀→b".
    edit->insertText(at("b 𝄞"), QString::fromUtf8("→"));
    QCOMPARE(text()->text(at("😀"), at("😀") + 3), QString::fromUtf8("😀→b"));
    // The bounds 44 and 43 are taken as the range 43 to 44, which removes the arrow and brings the
    // text back to 50 characters.
    edit->deleteText(at("😀") + 2, at("😀") + 1); // backwards
    QCOMPARE(text()->text(at("a😀"), at("a😀") + 3), QString::fromUtf8("a😀b"));
    // From 47 to 100, cut at the end of the text, so just "end" is replaced.
    edit->replaceText(Count - 3, Count + 50, QStringLiteral("END"));
    QVERIFY(QString::fromStdString(memo->Lines().Text()).endsWith(QStringLiteral("𝄞 END")));
}

// Each row holds an edit to be run later and the notices expected from it, in order. Positions
// refer to the text as it stands at that moment of the edit.
void TestMemoAccessible::changesAreToldInCharacters_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<ToldList>("told");
    const auto caretAt = [](int offset) -> Edit {
        // Captures by value because the edit runs after this function has returned; a reference to
        // a local would no longer be valid.
        return [offset](TMemo* memo) {
            memo->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(bytesBefore(offset)));
        };
    };
    const auto select = [](int from, int to) -> Edit {
        return [from, to](TMemo* memo) {
            memo->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(bytesBefore(from)),
                                bytesBefore(to));
        };
    };
    // Nests for longer edits, as in the row with undo: move, then type, then press Ctrl+Z.
    const auto then = [](Edit first, Edit second) -> Edit {
        return [first, second](TMemo* memo) {
            first(memo);
            second(memo);
        };
    };
    const auto type = [](const char* text) -> Edit {
        // Keeps the bare pointer, so it must be given a string literal, which lives as long as the
        // program.
        return [text](TMemo* memo) { typeInto(memo, QString::fromUtf8(text)); };
    };
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers held = Qt::NoModifier) -> Edit {
        return [pressed, held](TMemo* memo) { QTest::keyClick(memo, pressed, held); };
    };
    constexpr auto Inserted = QAccessible::TextInserted;
    constexpr auto Removed = QAccessible::TextRemoved;
    const int ss = at("ße");
    const int emoji = at("😀");
    QTest::newRow("a letter typed at the end")
        << then(caretAt(Count), type("x")) << ToldList{{Inserted, Count, "x"}};
    QTest::newRow("a character outside the BMP typed after ü")
        << then(caretAt(ss), type("😀")) << ToldList{{Inserted, ss, QString::fromUtf8("😀")}};
    // Offset 17 is the end of the first line. A single "\n" is expected, so the line end is told
    // as one character.
    QTest::newRow("Enter at the end of the first line")
        << then(caretAt(at(Line1) - 1), key(Qt::Key_Return))
        << ToldList{{Inserted, at(Line1) - 1, "\n"}};
    // The caret is at 43 and the character goes as a whole from 42, not as half a surrogate pair
    // or one byte of four.
    QTest::newRow("Backspace after a character outside the BMP")
        << then(caretAt(emoji + 1), key(Qt::Key_Backspace))
        << ToldList{{Removed, emoji, QString::fromUtf8("😀")}};
    QTest::newRow("Delete of a selection of three-byte characters")
        << then(select(at("世"), at("!")), key(Qt::Key_Delete))
        << ToldList{{Removed, at("世"), QString::fromUtf8("世界")}};
    // The control puts a typed text in one character at a time.
    const int zwei = at("Zwei");
    // The removal of "Zwei" at 29 comes first, then D, r, ë and i at 29, 30, 31 and 32. The i
    // follows the two-byte ë by one, which a count in bytes would put at 33.
    QTest::newRow("typing over a selection")
        << then(select(zwei, at(" Sätze")), type("Drëi"))
        << ToldList{{Removed, zwei, "Zwei"},
                    {Inserted, zwei, "D"},
                    {Inserted, zwei + 1, "r"},
                    {Inserted, zwei + 2, QString::fromUtf8("ë")},
                    {Inserted, zwei + 3, "i"}};
    QTest::newRow("a typed letter undone")
        << then(then(caretAt(at("end")), type("é")), key(Qt::Key_Z, Qt::ControlModifier))
        << ToldList{{Inserted, at("end"), QString::fromUtf8("é")},
                    {Removed, at("end"), QString::fromUtf8("é")}};
}

void TestMemoAccessible::changesAreToldInCharacters() {
    QFETCH(Edit, edit);
    QFETCH(ToldList, told);
    // Has to exist before the edit runs, as it collects the notices, and screenReader is switched
    // on first as well.
    TestWorld world;
    world.screenReader = true;
    edit(memo);
    // Told without anything asked of the memo in between.
    QCoreApplication::processEvents();
    ToldList heard;
    for (const AccessibleNotice& notice : world.notices) {
        if (notice.object == memo && notice.type == QAccessible::TextInserted) {
            heard.push_back({notice.type, notice.position, notice.inserted});
        } else if (notice.object == memo && notice.type == QAccessible::TextRemoved) {
            heard.push_back({notice.type, notice.position, notice.removed});
        }
    }
    // Compared first, since a failure returns from the test and the loop may then index both
    // lists.
    QCOMPARE(heard.size(), told.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
        QCOMPARE(heard[i].type, told[i].type);
        QCOMPARE(heard[i].position, told[i].position);
        QCOMPARE(heard[i].text, told[i].text);
    }
}

void TestMemoAccessible::wholeTextOfALargeMemoIsBounded() {
    // The most characters one call of text() returns. A caller wanting more asks again from where
    // the answer stopped.
    constexpr int Limit = accessibility::MemoAccessible::MaxTextCharacters;
    // Lines of 31 characters, as many as go past the bound.
    const std::string line = "1234567,  ABCDEFGHJKLMNPQRSTUV,";
    // With its line feed a line is 32 characters. The division drops at most 31, and the last line
    // has no line feed, so the hundred extra lines leave the text between 3168 and 3199 characters
    // longer than the bound.
    const std::size_t lines = Limit / (line.size() + 1) + 100;
    std::string all;
    for (std::size_t i = 0; i < lines; ++i) {
        all += line + (i + 1 < lines ? "\n" : "");
    }
    memo->Lines().Clear();
    std::size_t written = 0;
    // Copies the next part, no more than there is room for, and returns its length. Once the whole
    // text has been handed over, n is 0.
    memo->Lines().AddLines(all.size(), line.size() + 1, [&](char* out, std::size_t room) {
        const std::size_t n = std::min(room, all.size() - written);
        std::copy_n(all.data() + written, n, out);
        written += n;
        return n;
    });
    // The count itself is not bounded. The text is ASCII, so bytes, characters and UTF-16 units
    // agree and the string can be cut with substr.
    QCOMPARE(text()->characterCount(), static_cast<int>(all.size()));
    const QString whole = text()->text(0, text()->characterCount());
    QCOMPARE(whole.size(), Limit);
    QCOMPARE(whole, QString::fromStdString(all.substr(0, Limit)));
    // The rest is read from where the answer ended.
    QCOMPARE(text()->text(Limit, text()->characterCount()),
             QString::fromStdString(all.substr(Limit)));
}

void TestMemoAccessible::emptyMemoAnswersEverything() {
    memo->Lines().Clear();
    QCOMPARE(text()->characterCount(), 0);
    QCOMPARE(text()->text(0, 0), QString());
    QCOMPARE(text()->text(-1, 10), QString());
    for (const auto boundary :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        // The caret, the end, the beginning and one past it. No offset holds a piece of text here,
        // whichever boundary is asked for.
        for (const int offset : {-2, -1, 0, 1}) {
            int start = 42;
            int end = 42;
            QCOMPARE(text()->textAtOffset(offset, boundary, &start, &end), QString());
            QCOMPARE(start, -1);
            QCOMPARE(text()->textBeforeOffset(offset, boundary, &start, &end), QString());
            QCOMPARE(text()->textAfterOffset(offset, boundary, &start, &end), QString());
            QCOMPARE(end, -1);
        }
    }
    // Offset 0 is also the end of the text, so it keeps a place as tall as a line and without
    // width, while offset 1 is outside.
    const QRect caret = text()->characterRect(0);
    QVERIFY(caret.height() > 0);
    QCOMPARE(caret.width(), 0);
    QVERIFY(text()->characterRect(1).isNull());
    int start = 42;
    int end = 42;
    text()->attributes(0, &start, &end);
    // An empty run from 0 to 0, not the -1 of an offset outside the text.
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);
    QCOMPARE(text()->selectionCount(), 0);
    QCOMPARE(text()->cursorPosition(), 0);
}

// The index that maps lines to character offsets is made when a question needs it. Kept during a
// fill it would have to be brought up to date with every line added, so the test expects it gone
// by then and made again afterwards.
void TestMemoAccessible::characterIndexIsNotKeptDuringAFill() {
    QCOMPARE(text()->characterCount(), Count); // an assistive technology asked
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETLINECHARACTERINDEX),
             long{Sci::SC_LINECHARACTERINDEX_UTF32});
    const QByteArray batch = QString::fromUtf8("0,  ÄBC, \n1,  DÉF, ").toUtf8();
    // Not a value the index can have, so the test also fails if the filling function is never
    // called.
    long indexDuringFill = -1;
    bool done = false;
    memo->Lines().BeginUpdate();
    memo->Lines().Clear();
    memo->Lines().AddLines(batch.size(), batch.size(), [&](char* out, std::size_t) {
        // Asked from inside the fill, the only moment at which it can be seen whether the index
        // was dropped.
        indexDuringFill = memo->SendScintilla(Sci::SCI_GETLINECHARACTERINDEX);
        if (done) {
            return std::size_t{0};
        }
        // The batch is handed over once; a further call returns 0 to say that there is no more.
        done = true;
        std::copy(batch.begin(), batch.end(), out);
        return static_cast<std::size_t>(batch.size());
    });
    memo->Lines().EndUpdate();
    QCOMPARE(indexDuringFill, long{Sci::SC_LINECHARACTERINDEX_NONE});
    // Made again by the next question, over the new text.
    int start = 0;
    int end = 0;
    // The first line is nine characters and a line feed, so the second runs from 10 to 19 and
    // holds offset 12. In bytes it would begin at 11, because of the Ä.
    QCOMPARE(text()->textAtOffset(12, QAccessible::LineBoundary, &start, &end),
             QString::fromUtf8("1,  DÉF, "));
    QCOMPARE(start, 10);
    QCOMPARE(end, 19);
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETLINECHARACTERINDEX),
             long{Sci::SC_LINECHARACTERINDEX_UTF32});
}

void TestMemoAccessible::singleByteTextNeedsNoIndexUntilTypedOtherwise() {
    memo->Lines().BeginUpdate();
    memo->Lines().Clear();
    memo->Lines().Add("0,  ABC, ");
    memo->Lines().Add("1,  DEF, ");
    memo->Lines().EndUpdate();
    int start = 0;
    int end = 0;
    QCOMPARE(text()->textAtOffset(12, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("1,  DEF, "));
    // Nine, a line feed and nine. With one byte to a character, offsets and byte positions are the
    // same, and the questions are answered without an index.
    QCOMPARE(text()->characterCount(), 19);
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETLINECHARACTERINDEX),
             long{Sci::SC_LINECHARACTERINDEX_NONE});
    // A character of more than one byte typed at the start moves every offset.
    memo->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    // One character but three bytes: the text becomes 20 characters and 22 bytes. Had the memo
    // still been taken for single-byte text, the count below would be 22.
    typeInto(memo, QString::fromUtf8("€"));
    QCOMPARE(text()->characterCount(), 20);
    QCOMPARE(text()->textAtOffset(13, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("1,  DEF, "));
    // The second line moves by one, from 10 to 11, and not by the three bytes typed.
    QCOMPARE(start, 11);
    QCOMPARE(end, 20);
    QCOMPARE(text()->text(0, 2), QString::fromUtf8("€0"));
}

QTEST_MAIN(TestMemoAccessible)
#include "tst_memoaccessible.moc"
