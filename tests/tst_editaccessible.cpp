// What an edit box tells an assistive technology: words and sentences at
// every offset, without looping at the end of the text; one attribute run
// over the whole value, so that a screen reader reading the text run by run
// reads all of it; ranges clamped; each character's own place, and the
// caret's after the last; answers bounded as the memo's are, at any length;
// a masked text told as its mask, every answer agreeing with the count.
#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include "TextWindow.h"
#include "accessibility/AccessibleFactory.h"
#include "accessibility/EditAccessible.h"
#include "controls/StdCtrls.h"

namespace {
// Picks which of the three offset queries a table row of textAroundOffset makes: textBeforeOffset,
// textAtOffset or textAfterOffset.
enum class Side { Before, At, After };
} // namespace

// QFETCH and addColumn carry values through QVariant, so each type used as a column must be a
// known metatype. The macro has to stand at global scope, which is why it follows the closed
// namespace.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)
Q_DECLARE_METATYPE(QLineEdit::EchoMode)

class TestEditAccessible : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    // QtTest runs init and cleanup around each row of a data-driven test, so the window is shown
    // and closed once per row.
    void init();
    void cleanup();

    void isOurs();
    void textAroundOffset_data();
    void textAroundOffset();
    void textOfRange_data();
    void textOfRange();
    void attributesRunOverTheWholeValue_data();
    void attributesRunOverTheWholeValue();
    void selectionIsTheWholeValueAfterTabbingIn();
    void eachCharacterHasItsOwnPlace();
    void endOfTextIsTheCaretsPlace_data();
    void endOfTextIsTheCaretsPlace();
    void aMaskedTextIsToldAsItsMask_data();
    void aMaskedTextIsToldAsItsMask();
    void aPastedMegabyteIsAnsweredNearTheOffset();
    void aLongTextKeepsTheCaretStill_data();
    void aLongTextKeepsTheCaretStill();
    void editingIsClamped();

private:
    // Looks the interface up afresh on each call. The toolkit's accessibility cache owns the
    // result, so callers must not delete it.
    QAccessibleTextInterface* text() const;

    // Keeps both boxes. The two pointers below are borrowed from it and are set again by each
    // init, so they are meant for use between init and cleanup.
    TextWindow<TEdit> window;
    TEdit* edit = nullptr;
    TEdit* other = nullptr;
};

void TestEditAccessible::init() {
    // If this check fails, init returns before the pointers are set, and QtTest then skips the
    // test function, so no test works on unset boxes.
    QVERIFY(window.show({300, 100}, {{10, 10, 200, 24}, {10, 50, 200, 24}}));
    edit = window.control(0);
    other = window.control(1);
}

void TestEditAccessible::cleanup() {
    window.close();
}

QAccessibleTextInterface* TestEditAccessible::text() const {
    return QAccessible::queryAccessibleInterface(edit)->textInterface();
}

void TestEditAccessible::isOurs() {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    // The cast succeeds only for the program's own class, so it shows that the factory installed
    // in initTestCase answered and not the toolkit's built-in interface for line edits.
    QVERIFY(dynamic_cast<accessibility::EditAccessible*>(iface));
    QCOMPARE(iface->role(), QAccessible::EditableText);
    edit->setText(QStringLiteral("500"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("500"));
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
}

void TestEditAccessible::textAroundOffset_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<Side>("side");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // The short names keep the rows below to one line each. The last two columns are the expected
    // bounds, end exclusive, and -1 with -1 stands for no answer.
    const auto word = QAccessible::WordBoundary;
    const auto sentence = QAccessible::SentenceBoundary;
    const auto char_ = QAccessible::CharBoundary;
    const auto line = QAccessible::LineBoundary;
    const QString n = QStringLiteral("500");
    const QString two = QStringLiteral("12 345");

    // Where the caret sits after typing: the toolkit's interface never returned.
    QTest::newRow("word at the end") << n << word << Side::At << 3 << 0 << 3;
    // -1 stands for the end of the text. In "500" it becomes 3, so this row must give the same
    // answer as offset 3.
    QTest::newRow("word at -1, the end") << n << word << Side::At << -1 << 0 << 3;
    QTest::newRow("sentence at the end") << n << sentence << Side::At << 3 << 0 << 3;
    QTest::newRow("sentence at -1") << n << sentence << Side::At << -1 << 0 << 3;
    QTest::newRow("word after at the end: none") << n << word << Side::After << 3 << -1 << -1;
    QTest::newRow("word before at the end: none") << n << word << Side::Before << 3 << -1 << -1;
    QTest::newRow("word past the end: none") << n << word << Side::At << 4 << -1 << -1;
    QTest::newRow("word at -5: none") << n << word << Side::At << -5 << -1 << -1;
    QTest::newRow("word in an empty box: none") << QString() << word << Side::At << 0 << -1 << -1;
    // The end offset belongs to the last word. "12 345" has six characters, and offset 6 still
    // answers "345", from 3 to 6.
    QTest::newRow("second word at the end") << two << word << Side::At << 6 << 3 << 6;
    QTest::newRow("first word") << two << word << Side::At << 1 << 0 << 2;
    // The blank counts as a piece of its own. After "12" (0 to 2) comes the blank (2 to 3), not
    // "345".
    QTest::newRow("word after the first") << two << word << Side::After << 0 << 2 << 3;
    QTest::newRow("word before the second") << two << word << Side::Before << 4 << 2 << 3;

    // Characters differ from words here: no character begins at offset 3 of "500", so the end
    // gives none, while the character before it is the last one, from 2 to 3.
    QTest::newRow("char at the end: none") << n << char_ << Side::At << 3 << -1 << -1;
    QTest::newRow("char before the end") << n << char_ << Side::Before << 3 << 2 << 3;
    QTest::newRow("char after the first") << n << char_ << Side::After << 0 << 1 << 2;
    QTest::newRow("char after the last: none") << n << char_ << Side::After << 2 << -1 << -1;

    QTest::newRow("line at the end is the whole value") << n << line << Side::At << 3 << 0 << 3;
    // -2 stands for the caret. Wherever the caret is, the line is the whole value, because the box
    // has a single line.
    QTest::newRow("line at the caret (-2)") << n << line << Side::At << -2 << 0 << 3;
    QTest::newRow("no line after") << n << line << Side::After << 0 << -1 << -1;
    QTest::newRow("paragraph") << n << QAccessible::ParagraphBoundary << Side::At << 1 << 0 << 3;
}

void TestEditAccessible::textAroundOffset() {
    QFETCH(QString, value);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(Side, side);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    edit->setText(value);
    // 42 is no valid result in any row, so a query that leaves the bounds unwritten fails, also
    // where -1 is expected.
    int gotStart = 42;
    int gotEnd = 42;
    const QString got =
        side == Side::Before  ? text()->textBeforeOffset(offset, boundary, &gotStart, &gotEnd)
        : side == Side::After ? text()->textAfterOffset(offset, boundary, &gotStart, &gotEnd)
                              : text()->textAtOffset(offset, boundary, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    // The returned text must agree with the returned bounds. For "12 345" with 3 and 6 it is
    // "345"; with no answer it is empty.
    QCOMPARE(got, start < 0 ? QString() : value.mid(start, end - start));
}

void TestEditAccessible::textOfRange_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << 0 << 3 << "500";
    // A reversed range is not swapped here but gives nothing, unlike the deletion in
    // editingIsClamped.
    QTest::newRow("end before start") << 2 << 1 << QString();
    QTest::newRow("past the end") << 1 << 99 << "00";
    // A negative start is clamped to 0, so -3 to 1 becomes 0 to 1 and gives "5".
    QTest::newRow("from before the start") << -3 << 1 << "5";
    QTest::newRow("wholly outside") << 4 << 9 << QString();
}

void TestEditAccessible::textOfRange() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);
    edit->setText(QStringLiteral("500"));
    QCOMPARE(text()->text(start, end), expected);
}

void TestEditAccessible::attributesRunOverTheWholeValue_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("0") << 0 << 0 << 3;
    QTest::newRow("1") << 1 << 0 << 3;
    QTest::newRow("last") << 2 << 0 << 3;
    // The end offset still lies in the run, since a caret can stand there. One further, offset 4
    // of "500", is outside and gets -1 and -1.
    QTest::newRow("end") << 3 << 0 << 3;
    QTest::newRow("past the end") << 4 << -1 << -1;
    QTest::newRow("the caret (-2)") << -2 << 0 << 3;
    QTest::newRow("the end (-1)") << -1 << 0 << 3;
    // -1 and -2 have meanings of their own, the end and the caret. -3 is the first negative offset
    // without one, so it is refused and not clamped.
    QTest::newRow("before the start") << -3 << -1 << -1;
}

void TestEditAccessible::attributesRunOverTheWholeValue() {
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    edit->setText(QStringLiteral("500"));
    int gotStart = 42;
    int gotEnd = 42;
    text()->attributes(offset, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

void TestEditAccessible::selectionIsTheWholeValueAfterTabbingIn() {
    edit->setText(QStringLiteral("500"));
    // The focus starts in the second box, so that Tab wraps round to the first. Entering by Tab is
    // what selects the whole value; a plain setFocus on the first box would not do.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    QVERIFY(edit->hasFocus());
    QCOMPARE(text()->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text()->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 3);
    QCOMPARE(text()->cursorPosition(), 3);
    // There is one selection, with index 0. Asking for index 1 must overwrite the 0 left in start
    // by the query above with -1.
    text()->selection(1, &start, &end);
    QCOMPARE(start, -1);
    // The end is clamped to the length: 2 to 99 becomes 2 to 3, the last "0" of "500".
    text()->setSelection(0, 2, 99);
    QCOMPARE(edit->selectedText(), QStringLiteral("0"));
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);
}

void TestEditAccessible::eachCharacterHasItsOwnPlace() {
    // Wide and narrow letters are mixed so that an answer assuming equal widths would miss.
    const QString value = QStringLiteral("1Wi0");
    edit->setText(value);
    const QFontMetricsF metrics(edit->font());
    const QRect first = text()->characterRect(0);
    // Character places are in screen coordinates, so the box's own rectangle is mapped to the
    // screen before comparing.
    QVERIFY(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(first));
    for (int i = 0; i < value.size(); ++i) {
        const QRect r = text()->characterRect(i);
        // The distance from the first character must equal the advance of the text before it: for
        // i = 2, the width of "1W". One pixel is allowed because the rectangles hold whole numbers
        // while the metrics are fractional.
        QVERIFY(qAbs(r.x() - first.x() - metrics.horizontalAdvance(value.left(i))) <= 1.0);
        QVERIFY(qAbs(r.width() - metrics.horizontalAdvance(value.at(i))) <= 1.0);
        // The centre is used because an edge is shared with the neighbouring character, where
        // rounding could decide the offset.
        QCOMPARE(text()->offsetAtPoint(r.center()), i);
    }
    // Offset 4 is the length of the value: no character, but the caret can stand there, so it has
    // a place. Offset 5 has none.
    QVERIFY(!text()->characterRect(4).isNull());
    QVERIFY(text()->characterRect(5).isNull());
    QVERIFY(text()->characterRect(-3).isNull());
    QCOMPARE(text()->offsetAtPoint(first.topLeft() - QPoint(50, 50)), -1);
}

// The rows vary the caret as well as the text: the place after the last character must not depend
// on where the caret is, and an empty box must have one although there is no character to measure
// from.
void TestEditAccessible::endOfTextIsTheCaretsPlace_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("caret");
    QTest::newRow("caret at the end") << QStringLiteral("1Wi0") << 4;
    QTest::newRow("caret at the start") << QStringLiteral("1Wi0") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("a pasted megabyte, caret at the end") << QString(1'000'000, u'7') << 1'000'000;
}

void TestEditAccessible::endOfTextIsTheCaretsPlace() {
    QFETCH(QString, value);
    QFETCH(int, caret);
    edit->setText(value);
    edit->setCursorPosition(caret);
    QCoreApplication::processEvents();
    const int length = static_cast<int>(value.size());
    const QRect end = text()->characterRect(length);
    // QRect counts as null only when width and height are both zero. A caret's place has no width,
    // so its height is what tells it from no answer.
    QVERIFY(end.height() > 0);
    QCOMPARE(end.width(), 0);
    if (length > 0) {
        const QRect last = text()->characterRect(length - 1);
        // Written as x plus width because QRect::right() is one pixel less than that sum.
        QVERIFY(qAbs(end.x() - (last.x() + last.width())) <= 1);
        QCOMPARE(end.y(), last.y());
    }
    // With the caret elsewhere the box's caret rectangle says nothing about the end of the text,
    // so the comparison is made only here.
    if (caret == length) {
        // Where the box itself draws its caret.
        const QRect drawn = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The toolkit's caret rectangle can be wider than the caret, so its middle is compared,
        // mapped from the box to the screen.
        QVERIFY2(qAbs(end.x() - edit->mapToGlobal(drawn.center()).x()) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(end.x()).arg(drawn.center().x())));
        QVERIFY(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(end.topLeft()));
    }
    QVERIFY(text()->characterRect(length + 1).isNull());
}

void TestEditAccessible::aPastedMegabyteIsAnsweredNearTheOffset() {
    constexpr int Limit = accessibility::TextAnswerBounds::MaxTextCharacters;
    constexpr int Reach = accessibility::TextAnswerBounds::WordReach;
    // Longer than one answer may be, so the whole value takes two requests: the first is cut at
    // Limit, and the second, starting at Limit, brings the remaining 100,000 characters.
    const int length = Limit + 100'000;
    QString value(length, u'7');
    // One blank in the middle splits the value into two very long words and gives the word query a
    // short piece to find between them.
    value[length / 2] = u' ';
    edit->setText(value);
    QCoreApplication::processEvents();
    QCOMPARE(text()->characterCount(), length);
    QCOMPARE(text()->text(0, length), value.left(Limit));
    QCOMPARE(text()->text(Limit, length), value.mid(Limit));
    int start = 0;
    int end = 0;
    // One word of half a million digits: the part of it within reach.
    QCOMPARE(text()->textAtOffset(1000, QAccessible::WordBoundary, &start, &end),
             value.left(1000 + Reach));
    QCOMPARE(start, 0);
    // The reach is counted from the offset asked for, not from the start of the word. To the left
    // the text begins before the reach is used up, so the start is 0.
    QCOMPARE(end, 1000 + Reach);
    QCOMPARE(text()->textAtOffset(length / 2, QAccessible::WordBoundary, &start, &end),
             QStringLiteral(" "));
    QCOMPARE(start, length / 2);
    // -1 is the end, so the character before it is the last one, at length - 1.
    QCOMPARE(text()->textBeforeOffset(-1, QAccessible::CharBoundary, &start, &end),
             QStringLiteral("7"));
    QCOMPARE(start, length - 1);
    // The line is the whole value, so its bounds are cut to Limit just as its text is. The text
    // itself is not needed here.
    text()->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(end - start, Limit);

    // The caret is at the end: the last characters are in sight, the first
    // far to the left of the box.
    const QFontMetricsF metrics(edit->font());
    const QRect box(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QRect last = text()->characterRect(length - 1);
    QVERIFY(box.contains(last));
    QVERIFY(qAbs(last.width() - metrics.horizontalAdvance(u'7')) <= 1.0);
    const QRect before = text()->characterRect(length - 3);
    // Two characters apart near the end: their distance must be two digit widths, which an error
    // built up over the long text before them would spoil.
    QVERIFY(qAbs(last.x() - before.x() - 2 * metrics.horizontalAdvance(u'7')) <= 1.0);
    QCOMPARE(text()->offsetAtPoint(last.center()), length - 1);
    // Characters scrolled out of sight keep a place outside the box and are not pulled to its
    // edge. The one in the middle is checked as well.
    QVERIFY(text()->characterRect(0).right() < box.left());
    QVERIFY(text()->characterRect(length / 2).right() < box.left());
}

void TestEditAccessible::aMaskedTextIsToldAsItsMask_data() {
    QTest::addColumn<QLineEdit::EchoMode>("echo");
    QTest::addColumn<QString>("mask");
    // One '*' for each UTF-16 unit hidden, as the box's value gives it.
    QTest::newRow("password") << QLineEdit::Password << QStringLiteral("*******");
    QTest::newRow("password echo on edit")
        << QLineEdit::PasswordEchoOnEdit << QStringLiteral("*******");
    QTest::newRow("no echo: nothing") << QLineEdit::NoEcho << QString();
}

void TestEditAccessible::aMaskedTextIsToldAsItsMask() {
    QFETCH(QLineEdit::EchoMode, echo);
    QFETCH(QString, mask);
    // Seven UTF-16 units: four letters and digits, two for the emoji, and the final "t". That is
    // why the masks in the table have seven stars.
    const QString hidden = QString::fromUtf8("s3cr😀t");
    edit->setEchoMode(echo);
    edit->setText(hidden);
    // Just before the emoji. With no echo the count is 0, so the caret position told must then
    // come down from 4 to 0 to pass the check below.
    edit->setCursorPosition(4);
    QCoreApplication::processEvents();
    // Compares unit by unit, so half of the emoji's pair counts as a leak too.
    const auto leaks = [&hidden](const QString& told) {
        for (const QChar c : hidden) {
            if (told.contains(c)) {
                return true;
            }
        }
        return false;
    };
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface->state().passwordEdit);
    const int count = text()->characterCount();
    QCOMPARE(text()->text(0, -1), mask);
    QCOMPARE(count, mask.size());
    QVERIFY(text()->cursorPosition() <= count);
    QVERIFY(!leaks(iface->text(QAccessible::Value)));
    const auto boundaries = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                             QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                             QAccessible::NoBoundary};
    // From -2, the caret, and -1, the end, to one past the count: for seven stars that is -2 to 8,
    // and with no echo -2 to 1.
    for (int offset = -2; offset <= count + 1; ++offset) {
        const QByteArray where = QByteArray::number(offset);
        int start = 42;
        int end = 42;
        for (const auto boundary : boundaries) {
            // All three answers of one offset are checked alike. Their bounds are not looked at,
            // so it does no harm that each call overwrites start and end.
            for (const QString& told : {text()->textAtOffset(offset, boundary, &start, &end),
                                        text()->textBeforeOffset(offset, boundary, &start, &end),
                                        text()->textAfterOffset(offset, boundary, &start, &end)}) {
                QVERIFY2(!leaks(told), where.constData());
                QVERIFY2(told.size() <= count, where.constData());
            }
        }
        QVERIFY2(!leaks(text()->attributes(offset, &start, &end)), where.constData());
        // start and end hold what the attributes call just above wrote, so no other query may come
        // between. With no echo the run is 0 to 0.
        if (offset >= 0 && offset <= count) {
            QCOMPARE(start, 0);
            QCOMPARE(end, count);
        }
        // A place for each character given, and the end; none past it.
        QCOMPARE(text()->characterRect(offset).isNull(), offset > count);
        QCoreApplication::processEvents();
    }
    // With no echo there are no characters 0 and 1 to compare.
    if (count > 0) {
        // Each character of the mask as wide as the box draws it.
        QVERIFY(text()->characterRect(1).x() > text()->characterRect(0).x());
        QCOMPARE(text()->characterRect(count).width(), 0);
    }
}

namespace {
// Counts the paints of a widget.
class Paints : public QObject {
public:
    int count = 0;
    // Returning false lets each event go on to the box, so it paints as usual while being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
} // namespace

void TestEditAccessible::aLongTextKeepsTheCaretStill_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("blinks");
    QTest::newRow("short: blinks") << 20 << true;
    // The limit itself is still on the blinking side; one character more, in the next row, stops
    // the caret. The braces turn the constant into a plain int, the type of the column.
    QTest::newRow("at the limit: blinks") << int{TEdit::StillCaretLength} << true;
    QTest::newRow("past the limit: still") << TEdit::StillCaretLength + 1 << false;
    QTest::newRow("a pasted megabyte: still") << 1'000'000 << false;
}

void TestEditAccessible::aLongTextKeepsTheCaretStill() {
    // Every repaint of a long text costs the toolkit a measure of all of it.
    QFETCH(int, length);
    QFETCH(bool, blinks);
    // The flash time is a full cycle, on and off, in milliseconds, and zero or less means no
    // blinking. Without blinking the rows could not be told apart, so the test is skipped.
    if (QGuiApplication::styleHints()->cursorFlashTime() < 2) {
        QSKIP("the platform's caret does not blink");
    }
    // A caret blinks only in a focused box of an active window. Without both, the short rows would
    // see no paints.
    window.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.widget()));
    edit->setFocus();
    edit->setText(QString(length, u'7'));
    QTRY_VERIFY(edit->hasFocus());
    // Lets the paints caused by the new text and the focus pass before counting starts; otherwise
    // a still caret would seem to blink.
    QTest::qWait(100);
    Paints paints;
    edit->installEventFilter(&paints);
    // Three blink periods and more.
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime() * 2);
    // Counting stops here, so that the paints caused by the clicks below are not taken for
    // blinking.
    edit->removeEventFilter(&paints);
    QCOMPARE(paints.count > 0, blinks);
    // A triple click still selects everything: that timer goes on.
    QTest::mouseDClick(edit, Qt::LeftButton);
    // A press that follows a double click closely makes it a triple click, which selects the whole
    // line.
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edit->selectedText().size(), length);
    // And once the triple click's time is past, a click only moves the caret.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() * 2);
    // Had the wait been shorter than the triple click's time, this press would again select
    // everything.
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(!edit->hasSelectedText());
}

void TestEditAccessible::editingIsClamped() {
    auto* editable = QAccessible::queryAccessibleInterface(edit)->editableTextInterface();
    edit->setText(QStringLiteral("500"));
    // The position is clamped to the length, so 99 becomes 3 and the "0" is appended.
    editable->insertText(99, QStringLiteral("0"));
    QCOMPARE(edit->text(), QStringLiteral("5000"));
    // A reversed range is put in order: 3 and 1 delete from 1 to 3, which leaves "5" and the last
    // "0" of "5000".
    editable->deleteText(3, 1);
    QCOMPARE(edit->text(), QStringLiteral("50"));
    // -4 is clamped to 0, so the range 0 to 1, the "5", is replaced and "50" becomes "20".
    editable->replaceText(-4, 1, QStringLiteral("2"));
    QCOMPARE(edit->text(), QStringLiteral("20"));
    text()->setCursorPosition(77);
    QCOMPARE(edit->cursorPosition(), 2);
}

// The boxes are widgets, so the test needs the main function this macro writes, which creates a
// QApplication when the widgets module is in use.
QTEST_MAIN(TestEditAccessible)
#include "tst_editaccessible.moc"
